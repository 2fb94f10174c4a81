/*
 * Each channel keeps its open file in an optional, so an empty optional means closed, and reads or
 * writes in that state throw a RunError with the last path given.
 */
#include "menuinst/text_channels.h"

#include "platform/run_error.h"

namespace velgate {

bool ReadChannel::open(FileSystem& files, std::string_view path) {
  close();
  // Stored before the attempt, so that after a failed open the error 104 of the next read names
  // this file.
  path_ = std::string(path);
  auto file = files.tryOpen(path, OpenMode::Read);
  if (!file) return false;
  reader_.emplace(std::move(*file));
  return true;
}

bool ReadChannel::atEnd() {
  if (!reader_) throw RunError(dos::kNotOpenForInput, path_);
  return reader_->atEnd();
}

std::string ReadChannel::readLine() {
  if (!reader_) throw RunError(dos::kNotOpenForInput, path_);
  std::string line;
  reader_->readLine(line, kTextLineLimit);
  return line;
}

void ReadChannel::close() {
  if (!reader_) return;
  // The channel is emptied before the file is closed, so it already counts as closed if that close
  // throws. A moved-from optional still holds a value, hence the reset.
  std::optional<TextReader> reader = std::move(reader_);
  reader_.reset();
  reader->close();
}

bool WriteChannel::create(FileSystem& files, std::string_view path) {
  close();
  path_ = std::string(path);
  auto file = files.tryCreate(path);
  if (!file) return false;
  writer_.emplace(std::move(*file));
  return true;
}

void WriteChannel::writeLine(std::string_view line) {
  if (!writer_) throw RunError(dos::kNotOpenForOutput, path_);
  writer_->writeLine(line);
}

void WriteChannel::close() {
  if (!writer_) return;
  std::optional<TextWriter> writer = std::move(writer_);
  writer_.reset();
  // A write error that surfaces only now is still the program's end.
  writer->close();
}

}  // namespace velgate
