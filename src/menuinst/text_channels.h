#pragma once
// velhook's two text-file channels: one for reading (control files, the menu
// file, batch files, files being backed up) and one for writing, each open for
// one file at a time. Lines are read up to 255 characters (the rest of a longer
// line is skipped) and written with CR LF; a file that is written back is read
// raw instead, every line with its own line end and all its bytes, so that
// what velhook does not change it copies exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace velgate {

inline constexpr std::size_t kTextLineLimit = 255;

// One line of a text file exactly as it stands: its characters, whatever their
// number, and the line end the file gave it ("\r\n", "\n", a "\r" just before
// the end of the file, or nothing for a last line without one).
struct RawLine {
  std::string text;
  std::string end;
  bool cut = false;  // the line had more characters than were asked for
};

class ReadChannel {
 public:
  // Closes whatever the channel held; false when the file cannot be opened,
  // and the channel then stays closed. `raw`: the file is read with
  // readRawLine and copyRestTo, for a copy that keeps every byte.
  bool open(FileSystem& files, std::string_view path, bool raw = false);
  bool isOpen() const { return reader_.has_value() || raw_.has_value(); }
  // A channel that was never opened, or whose file could not be, is run-time
  // error 104 on the first test or read, as a DOS text file not open for input is.
  bool atEnd();
  // Past the end a read gives an empty line, as DOS's line read does.
  std::string readLine();
  // The next line, for a file that is written back: the lines are the ones
  // readLine counts (a Ctrl-Z ends them), but nothing is cut unless `keep` is
  // given, and then `cut` tells. Past the last line it is an empty line
  // without an end.
  RawLine readRawLine(std::size_t keep = std::string::npos);
  // The next `count` lines onto `out` as they are, however long, without
  // holding a whole line.
  void copyRawLines(int count, class WriteChannel& out);
  // Everything from the current place to the file's real end, the bytes after
  // a Ctrl-Z included, onto `out`.
  void copyRestTo(class WriteChannel& out);
  void close();
  const std::string& path() const { return path_; }

 private:
  // Raw reading keeps its own place in the file; a channel is read one way
  // or the other, never both.
  int rawByte();
  std::optional<TextReader> reader_;
  std::optional<File> raw_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0, len_ = 0;
  std::int64_t offset_ = 0;
  bool rawEnded_ = false;  // a Ctrl-Z or the end of the file was met
  std::string path_;
};

class WriteChannel {
 public:
  bool create(FileSystem& files, std::string_view path, const CreateOptions& options = {});
  bool isOpen() const { return writer_.has_value(); }
  // Writing to a closed channel is run-time error 105.
  void writeLine(std::string_view line);
  // Bytes as they are, without a line end.
  void writeText(std::string_view text);
  void writeRaw(const RawLine& line) {
    writeText(line.text);
    writeText(line.end);
  }
  void close();
  // Closes the file once what was written is on the disk itself.
  void closeOnDisk();
  // Lets go of the file after a failure, without another write.
  void abandon();
  // The file open on the channel; only while it is open.
  File& file() { return writer_->file(); }
  const std::string& path() const { return path_; }

 private:
  std::optional<TextWriter> writer_;
  std::string path_;
};

}  // namespace velgate
