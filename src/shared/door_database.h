#pragma once
// doors.lck, the one door database of every program: DoorRecords of 1365 bytes
// one after another, no header. Every change writes whole records, under a lock
// on the record it writes, so no reader ever sees half a door; a change of the
// whole file (a deletion, an undo) writes the new file beside the old one and
// renames it over, so the file at the path is at every moment whole.
//
// Locks are byte ranges of the open file: a record lock for a record's write, a
// shared lock over the file for a lookup, an exclusive lock over the file while
// the whole file is being replaced. Runners on several nodes, the editor and the
// menu installer may use the database at the same time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "shared/door_record.h"

namespace velgate {

// A door found in the database: its record number and the record as read.
struct FoundDoor {
  std::int64_t index = -1;
  DoorRecord record;
};

// The first record, from record 0 upwards, whose name equals `name` byte for
// byte; no lock taken. A partial last record (what a writer killed in the
// middle of an append leaves) is never taken for a door, nor read past.
std::optional<FoundDoor> findDoorRecord(const File& database, std::string_view name);

class DoorDatabase {
 public:
  static constexpr auto kRecordSize = static_cast<std::int64_t>(DoorRecord::kSize);

  // An existing database; nullopt with the DOS error number when it cannot be opened.
  static std::optional<DoorDatabase> open(FileSystem& files, std::string_view dosPath, OpenMode mode,
                                          int* dosError = nullptr);
  // Opens the database, creating it empty when it is missing.
  static std::optional<DoorDatabase> openOrCreate(FileSystem& files, std::string_view dosPath,
                                                  int* dosError = nullptr);

  DoorDatabase(DoorDatabase&&) noexcept = default;
  DoorDatabase& operator=(DoorDatabase&&) noexcept = default;

  const std::string& dosPath() const { return dosPath_; }
  // Where a repair of the file is told (the run log); nothing is told without it.
  void reportRepairsTo(std::function<void(const std::string&)> note) { repairNote_ = std::move(note); }
  File& file() { return file_; }
  const File& file() const { return file_; }

  // Whole records only; a partial last record is not counted.
  std::int64_t count() const { return file_.size() / kRecordSize; }
  bool hasPartialRecord() const { return file_.size() % kRecordSize != 0; }

  // Record k, read under a shared lock on it. Past the end is run-time error 100.
  DoorRecord read(std::int64_t k) const;
  void readRaw(std::int64_t k, std::span<std::uint8_t, DoorRecord::kSize> out) const;
  // The whole record k, written under an exclusive lock on it, into the file
  // that stands at the path then (another program may have renamed a new one
  // over the one opened).
  void write(std::int64_t k, const DoorRecord& record);
  void writeRaw(std::int64_t k, std::span<const std::uint8_t, DoorRecord::kSize> record);
  // What the sysop changed in record k: the fields in which `edited` differs
  // from `original` (the record as it was read) are written, every other field
  // keeps what the record holds on the disk at the moment of writing, under
  // the record's lock: a runner's count made meanwhile stays. The record is the
  // door of `original`'s name: where another program moved it (a new database
  // renamed over this one) the edits follow it; where it is gone nothing is
  // written. Returns the record's number then, or nullopt.
  std::optional<std::int64_t> writeEdits(std::int64_t k, const DoorRecord& original, const DoorRecord& edited);
  // A new record after the last whole one; returns its number. Under an
  // exclusive lock over the file, in the file at the path, with the size asked
  // past any cache. A torn last record (left by a writer killed during its
  // append) is cut back first, and reported; a write that fails part way is
  // cut back, so the file keeps only whole records.
  std::int64_t append(const DoorRecord& record);
  // Cuts a torn last record back under an exclusive lock over the file, and
  // reports it. True when there was one. Under the same lock a temporary file
  // of a replacement (`leftoverTemporary`) is removed: it can only be left by
  // a program that died while replacing the database, since a living one
  // holds that lock from its start to the rename.
  bool repairTornTail(std::string_view leftoverTemporary = {});

  // Every whole record from record 0 on, under a shared lock over the file
  // at the path (followed when it was replaced); a torn last record is not read.
  void forEachRecord(const std::function<void(ConstBytes record)>& visit);

  // The door named `name` (see findDoorRecord), looked up under a shared lock
  // over the file.
  std::optional<FoundDoor> find(std::string_view name) const;

  // Adds `delta` (1 for an entry, -1 to give one back) to the Times Open count
  // of the door `name`, expected as record `expectedIndex`. Under the record's
  // lock it makes sure that the record is still that door and the file still
  // the one at the path; when the file was replaced meanwhile it counts in the
  // new one, when the door moved it counts where the door stands now. The door
  // as counted, or nullopt when it is gone.
  std::optional<FoundDoor> countEntry(std::string_view name, std::int64_t expectedIndex, int delta = 1);

  // The whole file anew: from begin until commit the old file is locked
  // exclusively (no runner reads or counts in it meanwhile), the new content is
  // written to `tempDosPath` beside it and, on commit, put on the disk and
  // renamed over the database. Without commit the temporary file is removed
  // and the database stays as it was.
  class Replacement {
   public:
    Replacement(Replacement&& other) noexcept
        : database_(std::exchange(other.database_, nullptr)), temp_(std::move(other.temp_)),
          lock_(std::move(other.lock_)), written_(other.written_), done_(other.done_) {}
    Replacement& operator=(Replacement&&) = delete;
    ~Replacement();
    void append(const DoorRecord& record);
    void appendRaw(std::span<const std::uint8_t, DoorRecord::kSize> record);
    std::int64_t count() const { return written_; }
    // The database then holds the new file, open in the mode it was opened in.
    void commit();

   private:
    friend class DoorDatabase;
    Replacement(DoorDatabase& database, FileReplacement temp, FileLock lock);
    DoorDatabase* database_;
    FileReplacement temp_;
    FileLock lock_;
    std::int64_t written_ = 0;
    bool done_ = false;
  };
  Replacement beginReplace(std::string_view tempDosPath);

  void close() { file_.close(); }

 private:
  DoorDatabase(FileSystem& files, std::string dosPath, OpenMode mode, File file)
      : files_(&files), dosPath_(std::move(dosPath)), mode_(mode), file_(std::move(file)) {}
  // Locks taken while the whole file is held for a replacement would give back
  // part of that lock on their release, so none is taken then.
  std::optional<FileLock> recordLock(std::int64_t k, LockKind kind) const;
  bool reopenIfReplaced();
  // Takes the lock in the file at the path, following replacements.
  FileLock lockCurrent(LockKind kind, std::int64_t start, std::int64_t length);
  bool cutTornTail();

  FileSystem* files_;
  std::string dosPath_;
  OpenMode mode_;
  File file_;
  bool wholeFileHeld_ = false;
  std::function<void(const std::string&)> repairNote_;
};

}  // namespace velgate
