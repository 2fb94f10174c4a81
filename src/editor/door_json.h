#pragma once
// Door files: the door database as JSON, an array of one object per door, for
// scripts, configuration management and git. The fields go by their names in
// velgate(5), the commands are an array, and texts are the stored code-page
// bytes as characters (see door_fields.h), so that a file written from a
// database and read back gives the same records byte for byte.
//
// A door file is read as it streams in: one door object at a time, never the
// whole file at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/door_fields.h"
#include "platform/files.h"
#include "shared/door_record.h"

namespace velgate {

// The door as a JSON object, indented by `indent` blanks, without a line end.
void appendDoorJson(std::string& out, const DoorRecord& record, int indent);

// Bytes one at a time, with the position for messages.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, or -1 at the end.
  int peek();
  int get();
  int line() const { return line_; }
  int column() const { return column_; }

 protected:
  // Up to `size` bytes into `out`; 0 at the end.
  virtual std::size_t fill(std::uint8_t* out, std::size_t size) = 0;

 private:
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(64 * 1024);
  std::size_t begin_ = 0, end_ = 0;
  bool ended_ = false;
  int line_ = 1, column_ = 1;
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string text) : text_(std::move(text)) {}

 protected:
  std::size_t fill(std::uint8_t* out, std::size_t size) override;

 private:
  std::string text_;
  std::size_t at_ = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(File& file) : file_(file) {}

 protected:
  std::size_t fill(std::uint8_t* out, std::size_t size) override;

 private:
  File& file_;
  std::int64_t offset_ = 0;
};

// A door file that is not JSON, or not an array of door objects.
class DoorFileError : public std::runtime_error {
 public:
  DoorFileError(int line, int column, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what) {}
};

// A door of the file whose value breaks a field's rule.
class DoorEntryError : public std::runtime_error {
 public:
  DoorEntryError(std::size_t number, std::string door, const DoorValueError& error)
      : std::runtime_error("door " + std::to_string(number) + (door.empty() ? "" : " (" + door + ")") + ": " +
                           error.what()),
        number_(number),
        door_(std::move(door)),
        field_(error.field()) {}
  std::size_t number() const { return number_; }
  const std::string& door() const { return door_; }
  const std::string& field() const { return field_; }

 private:
  std::size_t number_;
  std::string door_, field_;
};

// Reads the door objects of a door file in order and hands each one over, its
// values checked, with its number in the file (from 1). Every door names
// itself; every other field may be left out.
void readDoorFile(ByteSource& source, const std::function<void(DoorChanges&&, std::size_t)>& eachDoor);

}  // namespace velgate
