#pragma once
// File systems for tests, in front of the real one: one that makes an operation
// fail at a chosen moment (a full disk, a refused create, rename or remove, a
// failing read or write), and one that records what a program did to its files.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/run_error.h"

namespace velgate::testing {

class FaultyFileSystem final : public FileSystemWrapper {
 public:
  explicit FaultyFileSystem(FileSystem& target) : FileSystemWrapper(target) {}

  // Names are matched on their last component without regard to letter case;
  // an empty name means every file.

  // Writes go on until `bytes` more have been written through this file system
  // (all files together); the write that crosses the limit writes what still
  // fits and fails with run-time error 101, as DOS reports a full disk, and so
  // does every write after it.
  // With a name, only writes to that file count and fail (the rest of the disk is
  // left to the other files of the test).
  void diskFullAfter(std::int64_t bytes, std::string name = {}) {
    diskRoom_ = bytes;
    diskFullName_ = std::move(name);
  }
  void refuseCreate(std::string name = {}, int dosError = dos::kAccessDenied) {
    refusals_.push_back({Op::Create, std::move(name), dosError});
  }
  void refuseOpen(std::string name = {}, int dosError = dos::kAccessDenied) {
    refusals_.push_back({Op::Open, std::move(name), dosError});
  }
  void refuseRename(std::string fromName = {}, int dosError = dos::kAccessDenied) {
    refusals_.push_back({Op::Rename, std::move(fromName), dosError});
  }
  void refuseRemove(std::string name = {}, int dosError = dos::kAccessDenied) {
    refusals_.push_back({Op::Remove, std::move(name), dosError});
  }
  // The nth read or write call (from 1, over all files) fails: run-time error 100 or 101.
  void failReadAt(int nthCall) { failRead_ = nthCall; }
  void failWriteAt(int nthCall) { failWrite_ = nthCall; }
  // The nth write call puts only its first `bytes` bytes on the disk and then
  // fails with run-time error 101 (an I/O error part way); later writes go on.
  void tearWriteAt(int nthCall, std::size_t bytes) {
    tearWrite_ = nthCall;
    tearBytes_ = bytes;
  }
  // Truncating fails too (so that a program's repair of a torn file can be seen to fail).
  void refuseTruncate() { refuseTruncate_ = true; }
  // Putting a file of that name on the disk fails (run-time error 101), as does
  // its close (the file is closed all the same), taking or giving back a lock
  // on it (`dosError`, 101 for an unlock), linking it under a new name, or
  // syncing a directory.
  void failSyncOf(std::string name = {}) { handleFaults_.push_back({HandleOp::Sync, std::move(name), dos::kDiskWrite}); }
  void failCloseOf(std::string name = {}) { handleFaults_.push_back({HandleOp::Close, std::move(name), dos::kDiskWrite}); }
  void failLockOf(std::string name = {}, int dosError = 36) {
    handleFaults_.push_back({HandleOp::Lock, std::move(name), dosError});
  }
  // Taking a lock on a file of that name fails as the system call fails with
  // `osError` (ENOLCK: no lock service answered), which turns into its DOS
  // number where the platform maps every errno.
  void failLockWithErrno(std::string name, int osError) {
    handleFaults_.push_back({HandleOp::Lock, std::move(name), dosErrorFromErrno(osError), osError});
  }
  void failUnlockOf(std::string name = {}) { handleFaults_.push_back({HandleOp::Unlock, std::move(name), dos::kDiskWrite}); }
  void refuseLink(std::string newName = {}, int dosError = dos::kAccessDenied) {
    refusals_.push_back({Op::Link, std::move(newName), dosError});
  }
  void failDirectorySync() { failDirectorySync_ = true; }

  int readCalls() const { return reads_; }
  int writeCalls() const { return writes_; }
  std::int64_t bytesWritten() const { return written_; }

  int remove(std::string_view dosPath) override;
  int rename(std::string_view fromDosPath, std::string_view toDosPath) override;
  int link(std::string_view existingDosPath, std::string_view newDosPath) override;
  int syncDirectoryOf(std::string_view dosPath) override;

 protected:
  std::optional<File> openFile(std::string_view dosPath, OpenMode mode, int* dosError) override;
  std::optional<File> createFile(std::string_view dosPath, const CreateOptions& options, int* dosError) override;

 private:
  class Handle;
  enum class Op { Open, Create, Rename, Remove, Link };
  enum class HandleOp { Sync, Close, Lock, Unlock };
  struct HandleFault {
    HandleOp op;
    std::string name;
    int dosError;
    int osError = 0;
  };
  // The fault set for this operation on this file; null for none.
  const HandleFault* handleFault(HandleOp op, std::string_view hostPath) const;
  std::vector<HandleFault> handleFaults_;
  bool failDirectorySync_ = false;
  struct Refusal {
    Op op;
    std::string name;
    int dosError;
  };
  std::optional<int> refused(Op op, std::string_view dosPath) const;
  File wrap(File file);

  std::vector<Refusal> refusals_;
  std::optional<std::int64_t> diskRoom_;
  std::string diskFullName_;
  int failRead_ = 0, failWrite_ = 0, tearWrite_ = 0;
  std::size_t tearBytes_ = 0;
  bool refuseTruncate_ = false;
  int reads_ = 0, writes_ = 0;
  std::int64_t written_ = 0;
};

struct FileEvent {
  enum class Kind { Open, Create, Read, Write, Truncate, Lock, Unlock, Close, Rename, Remove };
  Kind kind;
  std::string hostPath;  // for Rename, the source; `target` holds where it went
  std::int64_t offset = 0;
  std::int64_t length = 0;
  std::string target;
};

class RecordingFileSystem final : public FileSystemWrapper {
 public:
  explicit RecordingFileSystem(FileSystem& target) : FileSystemWrapper(target) {}

  const std::vector<FileEvent>& events() const { return events_; }
  void clear() { events_.clear(); }
  // Events of one kind on files whose last path component is `name` (any letter case).
  std::vector<FileEvent> eventsOf(FileEvent::Kind kind, std::string_view name) const;

  int remove(std::string_view dosPath) override;
  int rename(std::string_view fromDosPath, std::string_view toDosPath) override;

 protected:
  std::optional<File> openFile(std::string_view dosPath, OpenMode mode, int* dosError) override;
  std::optional<File> createFile(std::string_view dosPath, const CreateOptions& options, int* dosError) override;

 private:
  class Handle;
  void record(FileEvent event) { events_.push_back(std::move(event)); }
  std::vector<FileEvent> events_;
};

}  // namespace velgate::testing
