#pragma once
// velhook's two text-file channels: one for reading (control files, the menu
// file, batch files, files being backed up) and one for writing, each open for
// one file at a time. Lines are read up to 255 characters (the rest of a longer
// line is skipped) and written with CR LF.
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace velgate {

inline constexpr std::size_t kTextLineLimit = 255;

class ReadChannel {
 public:
  // Closes whatever the channel held; false when the file cannot be opened,
  // and the channel then stays closed.
  bool open(FileSystem& files, std::string_view path);
  bool isOpen() const { return reader_.has_value(); }
  // A channel that was never opened, or whose file could not be, is run-time
  // error 104 on the first test or read, as a DOS text file not open for input is.
  bool atEnd();
  // Past the end a read gives an empty line, as DOS's line read does.
  std::string readLine();
  void close();
  const std::string& path() const { return path_; }

 private:
  std::optional<TextReader> reader_;
  std::string path_;
};

class WriteChannel {
 public:
  bool create(FileSystem& files, std::string_view path);
  bool isOpen() const { return writer_.has_value(); }
  // Writing to a closed channel is run-time error 105.
  void writeLine(std::string_view line);
  void close();
  const std::string& path() const { return path_; }

 private:
  std::optional<TextWriter> writer_;
  std::string path_;
};

}  // namespace velgate
