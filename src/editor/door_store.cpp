#include "editor/door_store.h"

namespace velgate {

namespace {
constexpr auto kRecordBytes = static_cast<std::int64_t>(DoorRecord::kSize);
}

std::optional<DoorDatabase> DoorDatabase::open(FileSystem& files, std::string_view dosPath, OpenMode mode,
                                               int* dosError) {
  auto file = files.tryOpen(dosPath, mode, dosError);
  if (!file) return std::nullopt;
  return DoorDatabase(std::move(*file));
}

DoorRecord DoorDatabase::read(std::int64_t k) const {
  DoorRecord::Bytes1365 raw{};
  FileLock lock = FileLock::acquire(file_.file(), FileLock::Kind::Shared, k * kRecordBytes, kRecordBytes);
  file_.read(k, raw);
  return DoorRecord::decode(raw);
}

void DoorDatabase::write(std::int64_t k, const DoorRecord& record) {
  const auto raw = record.encode();
  FileLock lock = FileLock::acquire(file_.file(), FileLock::Kind::Exclusive, k * kRecordBytes, kRecordBytes);
  file_.write(k, raw);
}

std::int64_t DoorDatabase::append(const DoorRecord& record) {
  const auto raw = record.encode();
  // The new record's place is only known under the lock: two writers appending
  // at once must not take the same number.
  FileLock lock = FileLock::acquire(file_.file(), FileLock::Kind::Exclusive);
  return file_.append(raw);
}

}  // namespace velgate
