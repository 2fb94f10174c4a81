#include "shared/door_database.h"

#include "platform/run_error.h"

namespace velgate {

std::optional<FoundDoor> findDoorRecord(const File& database, std::string_view name) {
  RecordScanner scan(database, DoorRecord::kSize);
  ConstBytes record;
  while (scan.nextView(record)) {
    auto whole = exactSpan<DoorRecord::kSize>(record);
    if (recordNameEquals(whole, name)) return FoundDoor{scan.index(), DoorRecord::decode(whole)};
  }
  return std::nullopt;
}

std::optional<DoorDatabase> DoorDatabase::open(FileSystem& files, std::string_view dosPath, OpenMode mode,
                                               int* dosError) {
  auto file = files.tryOpen(dosPath, mode, dosError);
  if (!file) return std::nullopt;
  return DoorDatabase(files, std::string(dosPath), mode, std::move(*file));
}

std::optional<DoorDatabase> DoorDatabase::openOrCreate(FileSystem& files, std::string_view dosPath,
                                                       int* dosError) {
  auto file = files.tryOpenOrCreate(dosPath, 0666, dosError);
  if (!file) return std::nullopt;
  return DoorDatabase(files, std::string(dosPath), OpenMode::ReadWrite, std::move(*file));
}

std::optional<FileLock> DoorDatabase::recordLock(std::int64_t k, LockKind kind) const {
  if (wholeFileHeld_) return std::nullopt;
  return FileLock::acquire(file_, kind, k * kRecordSize, kRecordSize);
}

void DoorDatabase::readRaw(std::int64_t k, std::span<std::uint8_t, DoorRecord::kSize> out) const {
  auto lock = recordLock(k, LockKind::Shared);
  file_.readAt(k * kRecordSize, out);
}

DoorRecord DoorDatabase::read(std::int64_t k) const {
  DoorRecord::Bytes1365 raw{};
  readRaw(k, raw);
  return DoorRecord::decode(raw);
}

void DoorDatabase::writeRaw(std::int64_t k, std::span<const std::uint8_t, DoorRecord::kSize> record) {
  auto lock = recordLock(k, LockKind::Exclusive);
  file_.writeAt(k * kRecordSize, record);
  // Released here, not by the destructor, so that a write a network file
  // system did not take is reported.
  if (lock) lock->release();
}

void DoorDatabase::write(std::int64_t k, const DoorRecord& record) { writeRaw(k, record.encode()); }

std::int64_t DoorDatabase::append(const DoorRecord& record) {
  auto bytes = record.encode();
  std::optional<FileLock> lock;
  // Everything from the end on, so that two programs appending at once take
  // two record numbers; the end is read again once the lock is held.
  if (!wholeFileHeld_) lock = FileLock::acquire(file_, LockKind::Exclusive, count() * kRecordSize, 0);
  std::int64_t k = count();
  appendWhole(file_, k * kRecordSize, bytes);
  if (lock) lock->release();
  return k;
}

std::optional<FoundDoor> DoorDatabase::find(std::string_view name) const {
  std::optional<FileLock> lock;
  if (!wholeFileHeld_) lock = FileLock::acquire(file_, LockKind::Shared);
  return findDoorRecord(file_, name);
}

bool DoorDatabase::reopenIfReplaced() {
  auto now = files_->identityOf(dosPath_);
  if (now && *now == file_.identity()) return false;
  // The file at the path is another one (renamed over ours) or none at all.
  int err = 0;
  auto file = files_->tryOpen(dosPath_, mode_, &err);
  if (!file) throw RunError(err, dosPath_);
  file_.close();
  file_ = std::move(*file);
  return true;
}

std::optional<FoundDoor> DoorDatabase::countEntry(std::string_view name, std::int64_t expectedIndex, int delta) {
  std::int64_t index = expectedIndex;
  DoorRecord::Bytes1365 raw{};
  // Every turn either counts or follows a change another program made; a bound
  // keeps a database rewritten without end from holding the runner for ever.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (index >= 0) {
      FileLock lock = FileLock::acquire(file_, LockKind::Exclusive, index * kRecordSize, kRecordSize);
      if (reopenIfReplaced()) continue;
      if ((index + 1) * kRecordSize <= file_.size()) {
        file_.readAt(index * kRecordSize, raw);
        if (recordNameEquals(raw, name)) {
          const DoorRecord::Bytes1365 before = raw;
          putI16(raw, DoorRecord::kTimesOpened, static_cast<std::int16_t>(getI16(raw, DoorRecord::kTimesOpened) + delta));
          overwriteWhole(file_, index * kRecordSize, raw, before);
          lock.release();
          return FoundDoor{index, DoorRecord::decode(raw)};
        }
      }
    }
    // The door is not where it was: look for it again, in the file at the path.
    std::optional<FoundDoor> found;
    {
      FileLock shared = FileLock::acquire(file_, LockKind::Shared);
      if (reopenIfReplaced()) continue;
      found = findDoorRecord(file_, name);
    }
    if (!found) return std::nullopt;
    index = found->index;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- Replacement

DoorDatabase::Replacement DoorDatabase::beginReplace(std::string_view tempDosPath) {
  FileLock lock = FileLock::acquire(file_, LockKind::Exclusive);
  // Waiting for the lock may have taken long enough for another program to
  // replace the file: the one to lock is the one at the path.
  while (reopenIfReplaced()) lock = FileLock::acquire(file_, LockKind::Exclusive);
  CreateOptions options;
  options.truncate = true;
  File temp = files_->create(tempDosPath, options);
  return Replacement(*this, std::string(tempDosPath), std::move(temp), std::move(lock));
}

DoorDatabase::Replacement::Replacement(DoorDatabase& database, std::string tempDosPath, File temp, FileLock lock)
    : database_(&database), tempDosPath_(std::move(tempDosPath)), temp_(std::move(temp)), lock_(std::move(lock)) {
  database_->wholeFileHeld_ = true;
}

DoorDatabase::Replacement::~Replacement() {
  if (done_ || database_ == nullptr) return;
  database_->wholeFileHeld_ = false;
  try {
    temp_.close();
  } catch (...) {
  }
  database_->files_->remove(tempDosPath_);
}

void DoorDatabase::Replacement::appendRaw(std::span<const std::uint8_t, DoorRecord::kSize> record) {
  temp_.writeAt(written_ * kRecordSize, record);
  ++written_;
}

void DoorDatabase::Replacement::append(const DoorRecord& record) { appendRaw(record.encode()); }

void DoorDatabase::Replacement::commit() {
  // On the disk before the name points at it: after a crash the path holds
  // either the old file or the whole new one.
  temp_.sync();
  temp_.close();
  if (int err = database_->files_->rename(tempDosPath_, database_->dosPath_); err != 0)
    throw RunError(err, tempDosPath_);
  done_ = true;
  database_->wholeFileHeld_ = false;
  // The old file's lock goes with the old file; runners waiting on it find
  // that it was replaced and go on in the new one.
  int err = 0;
  auto file = database_->files_->tryOpen(database_->dosPath_, database_->mode_, &err);
  if (!file) throw RunError(err, database_->dosPath_);
  database_->file_.close();
  database_->file_ = std::move(*file);
  lock_.release();
}

}  // namespace velgate
