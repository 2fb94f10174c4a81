#include "shared/door_database.h"

#include <algorithm>

#include "platform/run_error.h"

namespace velgate {

std::optional<FoundDoor> findDoorRecord(const File& database, std::string_view name) {
  RecordScanner scan(database, DoorRecord::kSize);
  scan.stopAtTornTail();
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

FileLock DoorDatabase::lockCurrent(LockKind kind, std::int64_t start, std::int64_t length) {
  // Waiting for the lock may have taken long enough for another program to
  // rename a new file over the one this program opened: the one to lock (and
  // write) is the one at the path.
  FileLock lock = FileLock::acquire(file_, kind, start, length);
  while (reopenIfReplaced()) lock = FileLock::acquire(file_, kind, start, length);
  return lock;
}

void DoorDatabase::writeRaw(std::int64_t k, std::span<const std::uint8_t, DoorRecord::kSize> record) {
  if (wholeFileHeld_) {
    file_.writeAt(k * kRecordSize, record);
    return;
  }
  FileLock lock = lockCurrent(LockKind::Exclusive, k * kRecordSize, kRecordSize);
  file_.writeAt(k * kRecordSize, record);
  // Released here, not by the destructor, so that a write a network file
  // system did not take is reported.
  lock.release();
}

void DoorDatabase::write(std::int64_t k, const DoorRecord& record) { writeRaw(k, record.encode()); }

namespace {

// The fields of a record as byte ranges: what the sysop edits field by field.
struct FieldRange {
  std::size_t begin, end;
};
constexpr FieldRange kFixedFields[] = {
    {DoorRecord::kName, DoorRecord::kMinWait},
    {DoorRecord::kMinWait, DoorRecord::kPlayLength},
    {DoorRecord::kPlayLength, DoorRecord::kPlaysPerDay},
    {DoorRecord::kPlaysPerDay, DoorRecord::kTimesOpened},
    {DoorRecord::kTimesOpened, DoorRecord::kStatisticsName},
    {DoorRecord::kStatisticsName, DoorRecord::kReserved1},
    {DoorRecord::kDirectExec, DoorRecord::kReserved2},
    {DoorRecord::kDoorMode, DoorRecord::kOutputFile},
    {DoorRecord::kOutputFile, DoorRecord::kCommands},
};

}  // namespace

std::optional<std::int64_t> DoorDatabase::writeEdits(std::int64_t k, const DoorRecord& original,
                                                     const DoorRecord& edited) {
  const DoorRecord::Bytes1365 before = original.encode(), after = edited.encode();
  // The merge into record `at` as it stands on the disk now.
  auto merge = [&](std::int64_t at, DoorRecord::Bytes1365 raw) {
    const DoorRecord::Bytes1365 onDisk = raw;
    auto take = [&](std::size_t begin, std::size_t end) {
      if (!std::equal(before.begin() + begin, before.begin() + end, after.begin() + begin))
        std::copy(after.begin() + begin, after.begin() + end, raw.begin() + begin);
    };
    for (const FieldRange& f : kFixedFields) take(f.begin, f.end);
    for (std::size_t i = 0; i < DoorRecord::kCommandCount; ++i)
      take(DoorRecord::kCommands + i * DoorRecord::kCommandWidth,
           DoorRecord::kCommands + (i + 1) * DoorRecord::kCommandWidth);
    if (raw != onDisk) overwriteWhole(file_, at * kRecordSize, raw, onDisk);
  };
  DoorRecord::Bytes1365 raw{};
  if (wholeFileHeld_) {
    file_.readAt(k * kRecordSize, raw);
    merge(k, raw);
    return k;
  }
  // Another program may have renamed a new database over this one while the
  // form was open, with the door elsewhere in it or gone: the edits go to the
  // door of that name, never into whichever door stands at its old place.
  const std::string_view name(reinterpret_cast<const char*>(before.data()) + DoorRecord::kName + 1,
                              std::min<std::size_t>(before[DoorRecord::kName], DoorRecord::Name::kWidth));
  std::int64_t index = k;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    {
      FileLock lock = FileLock::acquire(file_, LockKind::Exclusive, index * kRecordSize, kRecordSize);
      if (reopenIfReplaced()) continue;
      if ((index + 1) * kRecordSize <= file_.size()) {
        file_.readAt(index * kRecordSize, raw);
        if (recordNameEquals(raw, name)) {
          merge(index, raw);
          lock.release();
          return index;
        }
      }
    }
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

bool DoorDatabase::cutTornTail() {
  const std::int64_t size = file_.size();
  const std::int64_t torn = size % kRecordSize;
  if (torn == 0) return false;
  file_.truncate(size - torn);
  file_.sync();
  if (repairNote_)
    repairNote_("a torn last record of " + std::to_string(torn) + " bytes (a writer ended part way) was cut from " +
                file_.hostPath() + "; its " + std::to_string(size / kRecordSize) + " whole records are kept");
  return true;
}

bool DoorDatabase::repairTornTail(std::string_view leftoverTemporary) {
  if (wholeFileHeld_) return cutTornTail();
  FileLock lock = lockCurrent(LockKind::Exclusive, 0, 0);
  const bool cut = cutTornTail();
  if (!leftoverTemporary.empty() && files_->exists(leftoverTemporary) && files_->remove(leftoverTemporary) == 0 &&
      repairNote_)
    repairNote_("a replacement of " + file_.hostPath() + " left by a program that ended part way was removed");
  lock.release();
  return cut;
}

std::int64_t DoorDatabase::append(const DoorRecord& record) {
  auto bytes = record.encode();
  std::optional<FileLock> lock;
  // The whole file, so that two programs appending at once (on one machine or
  // two) take two record numbers and a torn tail can be cut back; the size is
  // read once the lock is held.
  if (!wholeFileHeld_) lock = lockCurrent(LockKind::Exclusive, 0, 0);
  cutTornTail();
  std::int64_t k = count();
  appendWhole(file_, k * kRecordSize, bytes);
  if (lock) lock->release();
  return k;
}

void DoorDatabase::forEachRecord(const std::function<void(ConstBytes record)>& visit) {
  std::optional<FileLock> lock;
  if (!wholeFileHeld_) lock = lockCurrent(LockKind::Shared, 0, 0);
  RecordScanner scan(file_, DoorRecord::kSize);
  scan.stopAtTornTail();
  ConstBytes record;
  while (scan.nextView(record)) visit(record);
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
  FileLock lock = lockCurrent(LockKind::Exclusive, 0, 0);
  int err = 0;
  auto temp = FileReplacement::begin(*files_, dosPath_, std::string(tempDosPath), {}, &err);
  if (!temp) throw RunError(err, std::string(tempDosPath));
  return Replacement(*this, std::move(*temp), std::move(lock));
}

DoorDatabase::Replacement::Replacement(DoorDatabase& database, FileReplacement temp, FileLock lock)
    : database_(&database), temp_(std::move(temp)), lock_(std::move(lock)) {
  database_->wholeFileHeld_ = true;
}

DoorDatabase::Replacement::~Replacement() {
  if (done_ || database_ == nullptr) return;
  database_->wholeFileHeld_ = false;
  temp_.abandon();
}

void DoorDatabase::Replacement::appendRaw(std::span<const std::uint8_t, DoorRecord::kSize> record) {
  temp_.write(record);
  ++written_;
}

void DoorDatabase::Replacement::append(const DoorRecord& record) { appendRaw(record.encode()); }

void DoorDatabase::Replacement::commit() {
  // On the disk before the name points at it: after a crash the path holds
  // either the old file or the whole new one.
  const std::string temp = temp_.temporaryPath();
  if (int err = temp_.commit(); err != 0) throw RunError(err, temp);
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
