/*
 * Buffers text over a File in both directions, with a byte offset of its own on each side. The
 * reader fetches up to 8192 bytes at a time and deals them out through get(), on which atEnd() and
 * readLine() are built; the end of the data or a 0x1A byte ends the text for good. The writer
 * gathers text and passes it on once 16384 bytes are waiting, or on sync(), finish(), close() or
 * destruction.
 */
#include "platform/files.h"

#include "platform/run_error.h"

namespace velgate {

// ---------------------------------------------------------------- TextReader

TextReader::TextReader(File file) : file_(std::move(file)), buffer_(8192) {}

int TextReader::get() {
  if (!file_.isOpen()) throw RunError(dos::kNotOpenForInput, file_.hostPath());
  if (ended_) return -1;
  if (pos_ == len_) {
    len_ = file_.readSomeAt(offset_, Bytes(buffer_.data(), buffer_.size()));
    offset_ += static_cast<std::int64_t>(len_);
    pos_ = 0;
    if (len_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  int c = buffer_[pos_++];
  if (c == 0x1A) {
    ended_ = true;
    return -1;
  }
  return c;
}

bool TextReader::atEnd() {
  if (!file_.isOpen()) throw RunError(dos::kNotOpenForInput, file_.hostPath());
  if (ended_) return true;
  int c = get();
  if (c < 0) return true;
  // Takes back the byte get() just consumed; it is still in the buffer, even after a refill, which
  // leaves pos_ at 1.
  --pos_;
  return false;
}

// Characters past `keep` are read and dropped, so the next call still starts on the next line. A
// last line without a line end counts as a line.
bool TextReader::readLine(std::string& line, std::size_t keep) {
  line.clear();
  int c = get();
  if (c < 0) return false;
  while (c >= 0 && c != '\n') {
    if (c == '\r') {
      int d = get();
      if (d == '\n' || d < 0) break;
      // A lone CR inside a line is kept as a character.
      if (line.size() < keep) line.push_back('\r');
      // The byte after the CR goes round the loop again, so "a\r\r\n" gives "a\r".
      c = d;
      continue;
    }
    if (line.size() < keep) line.push_back(static_cast<char>(c));
    c = get();
  }
  return true;
}

// ---------------------------------------------------------------- TextWriter

TextWriter::TextWriter(File file) : file_(std::move(file)) {}

TextWriter::~TextWriter() {
  try {
    if (!closed_ && file_.isOpen()) close();
  } catch (...) {
  }
}

void TextWriter::checkOpen() const {
  if (closed_ || !file_.isOpen()) throw RunError(dos::kNotOpenForOutput, file_.hostPath());
}

void TextWriter::write(std::string_view text) {
  checkOpen();
  buffer_.append(text);
  if (buffer_.size() >= 16384) flush();
}

void TextWriter::writeLine(std::string_view text) {
  checkOpen();
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() >= 16384) flush();
}

void TextWriter::flush() {
  if (buffer_.empty()) return;
  file_.writeAt(offset_, asBytes(buffer_));
  // Moves only after writeAt returns: if that throws, text and offset still belong together.
  offset_ += static_cast<std::int64_t>(buffer_.size());
  buffer_.clear();
}

void TextWriter::sync() {
  checkOpen();
  flush();
  file_.sync();
}

void TextWriter::finish() {
  checkOpen();
  flush();
  // Ends the writer but leaves the file open; a later close() does nothing.
  closed_ = true;
}

void TextWriter::close() {
  if (closed_) return;
  // Text still in the buffer of a file closed behind the writer's back would be
  // lost without a word: that is a write to a file not open for output.
  if (!file_.isOpen()) {
    closed_ = true;
    if (!buffer_.empty()) throw RunError(dos::kNotOpenForOutput, file_.hostPath());
    return;
  }
  // Set before the flush, so the destructor does not try a failed one again.
  closed_ = true;
  flush();
  file_.close();
}

}  // namespace velgate
