/*
 * Handles files made of equal-sized records, where record k starts at byte k times the record
 * size, counted from 0. RecordFile checks each buffer's length before it touches the file;
 * appendWhole and overwriteWhole try to undo a write that failed. RecordScanner reads forward
 * through a buffer of whole records: fill() tops it up, nextViewAfterFill() hands out views into
 * it, and next() copies a record out.
 */
#include "platform/files.h"

#include <algorithm>
#include <cstring>

#include "platform/run_error.h"

namespace velgate {

// ---------------------------------------------------------------- RecordFile

void RecordFile::checkSize(std::size_t size) const {
  if (size != recordSize_)
    throw std::length_error("record of " + std::to_string(size) + " bytes for a file of " +
                            std::to_string(recordSize_) + "-byte records: " + file_.hostPath());
}

void RecordFile::read(std::int64_t k, Bytes out) const {
  checkSize(out.size());
  file_.readAt(k * static_cast<std::int64_t>(recordSize_), out);
}

void RecordFile::write(std::int64_t k, ConstBytes data) {
  checkSize(data.size());
  file_.writeAt(k * static_cast<std::int64_t>(recordSize_), data);
}

std::int64_t RecordFile::append(ConstBytes data) {
  checkSize(data.size());
  // Taken before the write, the count is the new record's index: with 10 records of 128 bytes the
  // data goes to byte 1280 and 10 is returned.
  std::int64_t k = count();
  appendWhole(file_, k * static_cast<std::int64_t>(recordSize_), data);
  return k;
}

void RecordFile::truncate(std::int64_t records) { file_.truncate(records * static_cast<std::int64_t>(recordSize_)); }

// The offset has to be the old end of the file, because a failed write cuts off everything from
// there on.
void appendWhole(File& file, std::int64_t offset, ConstBytes data) {
  try {
    file.writeAt(offset, data);
  } catch (const RunError&) {
    // A torn record at the end would make every later reader of the file fail.
    try {
      file.truncate(offset);
    } catch (const RunError&) {
    }
    // Rethrows the write's error, not the truncation's: the inner handler has ended, so the outer
    // exception is the current one again.
    throw;
  }
}

// The caller passes in previous the bytes that stood at the offset, as many as data has; a shorter
// one would leave part of the new data in place.
void overwriteWhole(File& file, std::int64_t offset, ConstBytes data, ConstBytes previous) {
  try {
    file.writeAt(offset, data);
  } catch (const RunError&) {
    try {
      file.writeAt(offset, previous);
    } catch (const RunError&) {
    }
    throw;
  }
}

// ---------------------------------------------------------------- RecordScanner

RecordScanner::RecordScanner(const File& file, std::size_t recordSize, std::int64_t firstRecord)
    : file_(file), recordSize_(recordSize), offset_(firstRecord * static_cast<std::int64_t>(recordSize)),
      index_(firstRecord - 1) {
  // Whole records per read, about 64 KiB at a time.
  std::size_t per = std::max<std::size_t>(1, (64 * 1024) / recordSize_);
  // Records of 1000 bytes give 65 per read and a buffer of 65000; a record larger than 64 KiB
  // still gets room for one.
  bufferSize_ = per * recordSize_;
  buffer_.reset(new std::uint8_t[bufferSize_]);
}

bool RecordScanner::fill() {
  if (eof_) return false;
  std::size_t keep = end_ - begin_;
  // Moves the started record to the front so that its remainder lands right behind it. This
  // overwrites the buffer, so views handed out earlier no longer hold after a fill.
  if (keep && begin_) std::memmove(buffer_.get(), buffer_.get() + begin_, keep);
  begin_ = 0;
  end_ = keep;
  const std::size_t wanted = bufferSize_ - end_;
  std::size_t n = file_.readSomeAt(offset_, Bytes(buffer_.get() + end_, wanted));
  offset_ += static_cast<std::int64_t>(n);
  end_ += n;
  // A read stops short only at the end of the file: no read more to hear it.
  if (n < wanted) eof_ = true;
  return n > 0;
}

bool RecordScanner::next(Bytes out) {
  if (out.size() != recordSize_)
    throw std::length_error("record buffer of " + std::to_string(out.size()) + " bytes for " +
                            std::to_string(recordSize_) + "-byte records");
  ConstBytes view;
  if (!nextView(view)) return false;
  std::memcpy(out.data(), view.data(), recordSize_);
  return true;
}

bool RecordScanner::nextViewAfterFill(ConstBytes& out) {
  while (end_ - begin_ < recordSize_) {
    if (!fill()) {
      // Bytes left over at the end are part of a record: a 300-byte file of 128-byte records gives
      // two views and leaves 44 bytes, an error unless stopAtTorn_ is set.
      if (end_ != begin_ && !stopAtTorn_) throw RunError(dos::kReadPastEnd, file_.hostPath());
      return false;
    }
  }
  out = ConstBytes(buffer_.get() + begin_, recordSize_);
  begin_ += recordSize_;
  // Started at one below the first record, so it now names the record just handed out.
  ++index_;
  return true;
}

}  // namespace velgate
