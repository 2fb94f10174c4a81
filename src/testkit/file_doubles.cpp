#include "testkit/file_doubles.h"

#include <algorithm>

#include "platform/dos_path.h"

namespace velgate::testing {

namespace {
// An empty `wanted` matches whatever the path is. Otherwise only the last component counts, so
// "doors.lck" matches a file of that name in whichever directory it lies.
bool nameMatches(std::string_view wanted, std::string_view path) {
  return wanted.empty() || sameNameIgnoringCase(wanted, dosNameOf(path));
}
}  // namespace

// ---------------------------------------------------------------- FaultyFileSystem

class FaultyFileSystem::Handle final : public FileHandleWrapper {
 public:
  Handle(FaultyFileSystem& owner, std::shared_ptr<FileHandle> target)
      : FileHandleWrapper(std::move(target)), owner_(owner) {}

  // The count goes up before the comparison, so the first read is number 1 and the default
  // failRead_ of 0 never matches. Calls are counted over all files from the creation of the file
  // system, and only the one call fails; the read after it goes through.
  std::size_t readSomeAt(std::int64_t offset, Bytes out) override {
    if (++owner_.reads_ == owner_.failRead_) throw RunError(dos::kReadPastEnd, hostPath());
    return FileHandleWrapper::readSomeAt(offset, out);
  }

  // The planned faults are tried in a fixed order: outright failure, torn write, full disk. One
  // call increments writes_ once, so failWriteAt and tearWriteAt number the same sequence of
  // calls, and if both name the same call the outright failure wins and no byte reaches the
  // target.
  void writeAt(std::int64_t offset, ConstBytes data) override {
    if (++owner_.writes_ == owner_.failWrite_) throw RunError(dos::kDiskWrite, hostPath());
    if (owner_.writes_ == owner_.tearWrite_) {
      // A tear longer than the data is cut to the data's size: all of it is then written, and the
      // call still fails.
      std::size_t part = std::min(owner_.tearBytes_, data.size());
      if (part > 0) FileHandleWrapper::writeAt(offset, data.first(part));
      owner_.written_ += static_cast<std::int64_t>(part);
      throw RunError(dos::kDiskWrite, hostPath());
    }
    if (owner_.diskRoom_ && nameMatches(owner_.diskFullName_, hostPath())) {
      // The difference is held at 0 before the cast, because a negative number turned into size_t
      // would look like enormous room.
      auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, *owner_.diskRoom_ - owner_.written_));
      // On a fresh file system with diskFullAfter(10), a write of 8 bytes passes; one of 5 then
      // finds room for 2, puts those 2 down, brings written_ to 10 and fails. A write that fits
      // exactly passes.
      if (data.size() > room) {
        if (room > 0) FileHandleWrapper::writeAt(offset, data.first(room));
        owner_.written_ += static_cast<std::int64_t>(room);
        throw RunError(dos::kDiskWrite, hostPath());
      }
    }
    FileHandleWrapper::writeAt(offset, data);
    // Counted only after the target has taken the data, so a write that throws in the target adds
    // nothing to written_.
    owner_.written_ += static_cast<std::int64_t>(data.size());
  }

  void truncate(std::int64_t length) override {
    if (owner_.refuseTruncate_) throw RunError(dos::kDiskWrite, hostPath());
    FileHandleWrapper::truncate(length);
  }
  // The fault comes before the target's sync, so a failing sync never reaches the target.
  void sync() override {
    if (auto fault = owner_.handleFault(HandleOp::Sync, hostPath())) throw RunError(fault->dosError, hostPath(), fault->osError);
    FileHandleWrapper::sync();
  }
  void close() override {
    // Whether the file was open has to be noted before the target closes it. The fault is thrown
    // only after that close, so the handle is not left open, and closing it a second time raises
    // no fault here.
    const bool wasOpen = isOpen();
    FileHandleWrapper::close();
    if (wasOpen)
      if (auto fault = owner_.handleFault(HandleOp::Close, hostPath())) throw RunError(fault->dosError, hostPath(), fault->osError);
  }
  // A planned fault is thrown, not returned as false, so a false result can only come from the
  // target.
  bool lock(LockKind kind, std::int64_t start, std::int64_t length, bool wait) override {
    if (auto fault = owner_.handleFault(HandleOp::Lock, hostPath())) throw RunError(fault->dosError, hostPath(), fault->osError);
    return FileHandleWrapper::lock(kind, start, length, wait);
  }
  // The target gives the lock back first and the fault follows, so the caller sees an error
  // although the range has already been passed on for unlocking.
  void unlock(std::int64_t start, std::int64_t length) override {
    FileHandleWrapper::unlock(start, length);
    if (auto fault = owner_.handleFault(HandleOp::Unlock, hostPath())) throw RunError(fault->dosError, hostPath(), fault->osError);
  }

 private:
  FaultyFileSystem& owner_;
};

// The first match in the order the refusals were added decides. After a refuseOpen for every file,
// a later one for a single name with another error number has no effect.
std::optional<int> FaultyFileSystem::refused(Op op, std::string_view dosPath) const {
  for (const Refusal& r : refusals_)
    if (r.op == op && nameMatches(r.name, dosPath)) return r.dosError;
  return std::nullopt;
}

// The pointer leads into handleFaults_, and adding another fault may move the elements, so use it
// at once and don't keep it.
const FaultyFileSystem::HandleFault* FaultyFileSystem::handleFault(HandleOp op, std::string_view hostPath) const {
  for (const HandleFault& f : handleFaults_)
    if (f.op == op && nameMatches(f.name, hostPath)) return &f;
  return nullptr;
}

// The refusal is looked up by the new name, whereas rename looks it up by the name the file has
// before the move.
int FaultyFileSystem::link(std::string_view existingDosPath, std::string_view newDosPath) {
  if (auto err = refused(Op::Link, newDosPath)) return *err;
  return FileSystemWrapper::link(existingDosPath, newDosPath);
}

int FaultyFileSystem::syncDirectoryOf(std::string_view dosPath) {
  if (failDirectorySync_) return dos::kDiskWrite;
  return FileSystemWrapper::syncDirectoryOf(dosPath);
}

File FaultyFileSystem::wrap(File file) { return File(std::make_shared<Handle>(*this, file.handle())); }

// A refusal is decided before the target is asked. The caller may pass null for dosError, hence
// the check before storing the number.
std::optional<File> FaultyFileSystem::openFile(std::string_view dosPath, OpenMode mode, int* dosError) {
  if (auto err = refused(Op::Open, dosPath)) {
    if (dosError) *dosError = *err;
    return std::nullopt;
  }
  auto file = FileSystemWrapper::openFile(dosPath, mode, dosError);
  if (!file) return file;
  return wrap(std::move(*file));
}

// Because the refusal comes first, a refused create neither makes the file nor empties one that is
// already there.
std::optional<File> FaultyFileSystem::createFile(std::string_view dosPath, const CreateOptions& options,
                                                 int* dosError) {
  if (auto err = refused(Op::Create, dosPath)) {
    if (dosError) *dosError = *err;
    return std::nullopt;
  }
  auto file = FileSystemWrapper::createFile(dosPath, options, dosError);
  if (!file) return file;
  return wrap(std::move(*file));
}

int FaultyFileSystem::remove(std::string_view dosPath) {
  if (auto err = refused(Op::Remove, dosPath)) return *err;
  return FileSystemWrapper::remove(dosPath);
}

int FaultyFileSystem::rename(std::string_view fromDosPath, std::string_view toDosPath) {
  if (auto err = refused(Op::Rename, fromDosPath)) return *err;
  return FileSystemWrapper::rename(fromDosPath, toDosPath);
}

// ---------------------------------------------------------------- RecordingFileSystem

class RecordingFileSystem::Handle final : public FileHandleWrapper {
 public:
  Handle(RecordingFileSystem& owner, std::shared_ptr<FileHandle> target)
      : FileHandleWrapper(std::move(target)), owner_(owner) {}

  // Events are recorded before the call is passed on, so an attempt that then throws is in the
  // list too. The length is the size asked for, which may be more than the bytes actually read.
  std::size_t readSomeAt(std::int64_t offset, Bytes out) override {
    owner_.record({FileEvent::Kind::Read, hostPath(), offset, static_cast<std::int64_t>(out.size()), {}});
    return FileHandleWrapper::readSomeAt(offset, out);
  }
  void writeAt(std::int64_t offset, ConstBytes data) override {
    owner_.record({FileEvent::Kind::Write, hostPath(), offset, static_cast<std::int64_t>(data.size()), {}});
    FileHandleWrapper::writeAt(offset, data);
  }
  // The new length goes into the event's offset field; its length field stays 0.
  void truncate(std::int64_t length) override {
    owner_.record({FileEvent::Kind::Truncate, hostPath(), length, 0, {}});
    FileHandleWrapper::truncate(length);
  }
  // The request is recorded whether or not the lock is granted; the event does not hold the
  // result.
  bool lock(LockKind kind, std::int64_t start, std::int64_t length, bool wait) override {
    owner_.record({FileEvent::Kind::Lock, hostPath(), start, length, kind == LockKind::Exclusive ? "exclusive" : "shared"});
    return FileHandleWrapper::lock(kind, start, length, wait);
  }
  void unlock(std::int64_t start, std::int64_t length) override {
    owner_.record({FileEvent::Kind::Unlock, hostPath(), start, length, {}});
    FileHandleWrapper::unlock(start, length);
  }
  void close() override {
    // Only a close of an open handle is recorded, so repeated closes leave one event.
    if (isOpen()) owner_.record({FileEvent::Kind::Close, hostPath(), 0, 0, {}});
    FileHandleWrapper::close();
  }

 private:
  RecordingFileSystem& owner_;
};

// Gives copies in the order they happened. A Rename is found by its source name, since the name is
// compared with hostPath and not with target.
std::vector<FileEvent> RecordingFileSystem::eventsOf(FileEvent::Kind kind, std::string_view name) const {
  std::vector<FileEvent> out;
  for (const FileEvent& e : events_)
    if (e.kind == kind && nameMatches(name, e.hostPath)) out.push_back(e);
  return out;
}

// Unlike the events of a handle, Open is recorded only after success, so a failed open leaves no
// trace.
std::optional<File> RecordingFileSystem::openFile(std::string_view dosPath, OpenMode mode, int* dosError) {
  auto file = FileSystemWrapper::openFile(dosPath, mode, dosError);
  if (!file) return file;
  record({FileEvent::Kind::Open, file->hostPath(), 0, 0, {}});
  return File(std::make_shared<Handle>(*this, file->handle()));
}

std::optional<File> RecordingFileSystem::createFile(std::string_view dosPath, const CreateOptions& options,
                                                    int* dosError) {
  auto file = FileSystemWrapper::createFile(dosPath, options, dosError);
  if (!file) return file;
  record({FileEvent::Kind::Create, file->hostPath(), 0, 0, {}});
  return File(std::make_shared<Handle>(*this, file->handle()));
}

int RecordingFileSystem::remove(std::string_view dosPath) {
  int rc = FileSystemWrapper::remove(dosPath);
  if (rc == 0) record({FileEvent::Kind::Remove, resolve(dosPath), 0, 0, {}});
  return rc;
}

int RecordingFileSystem::rename(std::string_view fromDosPath, std::string_view toDosPath) {
  // Both paths are resolved before the rename, while the source still exists under its old name.
  std::string from = resolve(fromDosPath), to = resolve(toDosPath);
  int rc = FileSystemWrapper::rename(fromDosPath, toDosPath);
  if (rc == 0) record({FileEvent::Kind::Rename, from, 0, 0, to});
  return rc;
}

}  // namespace velgate::testing
