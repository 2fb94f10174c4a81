#pragma once
// doors.lck as the editor uses it: whole records read and written by number.
// A record is read under a shared lock and written whole under an exclusive
// lock of its 1365 bytes, so a runner counting an entry on another node never
// sees half of an edited door, nor the editor half of a counted one.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "shared/door_record.h"

namespace velgate {

class DoorDatabase {
 public:
  // nullopt (with the DOS error number) when the file cannot be opened.
  static std::optional<DoorDatabase> open(FileSystem& files, std::string_view dosPath, OpenMode mode,
                                          int* dosError = nullptr);

  // Whole records; a partial last record is not counted.
  std::int64_t count() const { return file_.count(); }
  // Record k (from 0); past the end is run-time error 100.
  DoorRecord read(std::int64_t k) const;
  void write(std::int64_t k, const DoorRecord& record);
  // Writes the record after the last whole one; returns its number.
  std::int64_t append(const DoorRecord& record);
  void close() { file_.close(); }

 private:
  explicit DoorDatabase(File file) : file_(std::move(file), DoorRecord::kSize) {}
  RecordFile file_;
};

}  // namespace velgate
