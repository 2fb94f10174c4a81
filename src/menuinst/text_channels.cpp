/*
 * Reads and writes text files through two channels that hold one open file each. Reading goes
 * either through a TextReader, line by line with a length limit, or through a private block buffer
 * that hands out raw bytes, so line ends and long lines survive a copy. The raw calls share one
 * position, so lines can be read, copied or passed over first and the remainder then sent to a
 * WriteChannel. Using a channel that is not open raises a RunError carrying the last path given.
 */
#include "menuinst/text_channels.h"

#include "platform/run_error.h"

namespace velgate {

bool ReadChannel::open(FileSystem& files, std::string_view path, bool raw) {
  close();
  path_ = std::string(path);
  auto file = files.tryOpen(path, OpenMode::Read);
  if (!file) return false;
  if (raw) {
    raw_.emplace(std::move(*file));
    buffer_.resize(8192);
    // An empty buffer makes the first rawByte load from offset 0; leftover counts would serve
    // bytes of the previous file.
    pos_ = len_ = 0;
    offset_ = 0;
    rawEnded_ = false;
  } else {
    reader_.emplace(std::move(*file));
  }
  return true;
}

bool ReadChannel::atEnd() {
  if (raw_) {
    if (rawEnded_) return true;
    if (rawByte() < 0) return true;
    // The peeked byte is put back. This holds even after a refill, since a successful rawByte
    // leaves pos_ at 1 or more.
    --pos_;
    return false;
  }
  if (!reader_) throw RunError(dos::kNotOpenForInput, path_);
  return reader_->atEnd();
}

// The next byte of the lines; -1 at the end of the file or at a Ctrl-Z, which
// stays unread for copyRestTo.
int ReadChannel::rawByte() {
  if (rawEnded_) return -1;
  if (pos_ == len_) {
    len_ = raw_->readSomeAt(offset_, Bytes(buffer_.data(), buffer_.size()));
    offset_ += static_cast<std::int64_t>(len_);
    pos_ = 0;
    if (len_ == 0) {
      rawEnded_ = true;
      return -1;
    }
  }
  const int c = buffer_[pos_];
  if (c == 0x1A) {
    rawEnded_ = true;
    return -1;
  }
  ++pos_;
  return c;
}

RawLine ReadChannel::readRawLine(std::size_t keep) {
  if (!raw_) throw RunError(dos::kNotOpenForInput, path_);
  RawLine line;
  std::size_t length = 0;
  int c, last = -1;
  while ((c = rawByte()) >= 0 && c != '\n') {
    // One character beyond `keep` is stored because it may be the CR of the line end. With keep 3,
    // "abc\r\n" stores four and drops the CR below, uncut; "abcd\n" also stores four, but is cut
    // to "abc".
    if (length <= keep) line.text.push_back(static_cast<char>(c));
    ++length;
    last = c;
  }
  // A CR before the LF, or before the end of the lines, is the line's end, as
  // readLine takes it; any other CR is a character of the line.
  const bool cr = last == '\r';
  if (cr) --length;
  if (length > keep) {
    line.cut = true;
    line.text.resize(keep);
  } else if (cr) {
    line.text.pop_back();
  }
  if (c == '\n') line.end = cr ? "\r\n" : "\n";
  else if (cr) line.end = "\r";
  return line;
}

void ReadChannel::copyRawLines(int count, WriteChannel& out) {
  if (!raw_) throw RunError(dos::kNotOpenForInput, path_);
  std::string chunk;
  for (int lines = 0; lines < count;) {
    const int c = rawByte();
    // A file with fewer lines than `count` ends the copy early without an error.
    if (c < 0) break;
    chunk.push_back(static_cast<char>(c));
    if (c == '\n') ++lines;
    if (chunk.size() >= 16384) {
      out.writeText(chunk);
      chunk.clear();
    }
  }
  out.writeText(chunk);
}

void ReadChannel::copyRestTo(WriteChannel& out) {
  if (!raw_) throw RunError(dos::kNotOpenForInput, path_);
  for (;;) {
    // What rawByte loaded but did not hand out goes first, a Ctrl-Z included; later blocks come
    // straight from the file, so no further Ctrl-Z stops them.
    if (pos_ < len_) {
      out.writeText(std::string_view(reinterpret_cast<const char*>(buffer_.data()) + pos_, len_ - pos_));
      pos_ = len_;
    }
    len_ = raw_->readSomeAt(offset_, Bytes(buffer_.data(), buffer_.size()));
    offset_ += static_cast<std::int64_t>(len_);
    pos_ = 0;
    if (len_ == 0) break;
  }
  rawEnded_ = true;
}

std::string ReadChannel::readLine() {
  if (!reader_) throw RunError(dos::kNotOpenForInput, path_);
  std::string line;
  reader_->readLine(line, kTextLineLimit);
  return line;
}

void ReadChannel::close() {
  if (raw_) {
    // The member is emptied before the file is closed, so the channel already counts as closed if
    // that close throws.
    std::optional<File> raw = std::move(raw_);
    raw_.reset();
    raw->close();
  }
  if (!reader_) return;
  std::optional<TextReader> reader = std::move(reader_);
  reader_.reset();
  reader->close();
}

bool WriteChannel::create(FileSystem& files, std::string_view path, const CreateOptions& options) {
  close();
  path_ = std::string(path);
  auto file = files.tryCreate(path, options);
  if (!file) return false;
  writer_.emplace(std::move(*file));
  return true;
}

void WriteChannel::writeLine(std::string_view line) {
  if (!writer_) throw RunError(dos::kNotOpenForOutput, path_);
  writer_->writeLine(line);
}

void WriteChannel::writeText(std::string_view text) {
  if (!writer_) throw RunError(dos::kNotOpenForOutput, path_);
  writer_->write(text);
}

void WriteChannel::close() {
  if (!writer_) return;
  std::optional<TextWriter> writer = std::move(writer_);
  writer_.reset();
  // A write error that surfaces only now is still the program's end.
  writer->close();
}

void WriteChannel::closeOnDisk() {
  if (!writer_) throw RunError(dos::kNotOpenForOutput, path_);
  // When sync throws, the writer is still held and abandon can let go of it.
  writer_->sync();
  close();
}

void WriteChannel::abandon() {
  if (!writer_) return;
  std::optional<TextWriter> writer = std::move(writer_);
  writer_.reset();
  try {
    writer->file().close();
  } catch (const RunError&) {
    // The file is given up; what its close says no longer matters.
  }
}

}  // namespace velgate
