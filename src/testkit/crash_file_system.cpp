/*
 * Counts the changes made through a wrapped file system, stops the program at a chosen one, and
 * can put the files back to what was last synced. Files opened or created here come back inside a
 * Handle, whose calls pass alive() or change() before they reach the target. Undo draws on two
 * records: unsynced_ holds old content by device and inode, nameChanges_ lists name changes in the
 * order they happened. Syncing a file or a directory drops entries; loseUnsyncedWork plays back
 * the rest, and dieAtEveryChange repeats a run with a new death point each time.
 */
#include "testkit/crash_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "testkit/testkit.h"

namespace velgate::testing {

namespace {

std::string directoryOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.find_last_of('/');
  return slash == std::string::npos ? "." : hostPath.substr(0, slash);
}

// lstat, not stat: a symbolic link whose target is gone still occupies the name.
bool nameExists(const std::string& hostPath) {
  struct stat st{};
  return ::lstat(hostPath.c_str(), &st) == 0;
}

// Device and inode stay the same through a rename, and two handles on one file share one entry.
std::pair<std::uint64_t, std::uint64_t> keyOf(const FileIdentity& id) { return {id.device, id.inode}; }

}  // namespace

// Reading, asking the size and locking need only a living program; writing, truncating, syncing
// and closing count as changes. It refers to its owner, so it must not be used once the
// CrashFileSystem is gone.
class CrashFileSystem::Handle final : public FileHandleWrapper {
 public:
  Handle(CrashFileSystem& owner, std::shared_ptr<FileHandle> target)
      : FileHandleWrapper(std::move(target)), owner_(owner) {}

  std::int64_t size() override {
    owner_.alive();
    return FileHandleWrapper::size();
  }
  std::size_t readSomeAt(std::int64_t offset, Bytes out) override {
    owner_.alive();
    return FileHandleWrapper::readSomeAt(offset, out);
  }
  void writeAt(std::int64_t offset, ConstBytes data) override {
    owner_.change();
    // Comes before the write, so that the content kept is the old one, and after change(), so that
    // a write the program dies at keeps nothing.
    owner_.rememberSynced(target(), hostPath());
    FileHandleWrapper::writeAt(offset, data);
  }
  void truncate(std::int64_t length) override {
    owner_.change();
    owner_.rememberSynced(target(), hostPath());
    FileHandleWrapper::truncate(length);
  }
  void sync() override {
    owner_.change();
    FileHandleWrapper::sync();
    // Only after the target's sync has returned: a death or failure before this leaves the old
    // content to be restored.
    owner_.synced(target());
  }
  bool lock(LockKind kind, std::int64_t start, std::int64_t length, bool wait) override {
    owner_.alive();
    return FileHandleWrapper::lock(kind, start, length, wait);
  }
  void unlock(std::int64_t start, std::int64_t length) override {
    owner_.alive();
    FileHandleWrapper::unlock(start, length);
  }
  void close() override {
    if (!isOpen()) return;
    // Closing is no sync: the entry in unsynced_ stays, and a power cut still drops the writes of
    // a closed file.
    owner_.change();
    FileHandleWrapper::close();
  }

 private:
  CrashFileSystem& owner_;
};

CrashFileSystem::CrashFileSystem(FileSystem& target, std::string stashHostDirectory)
    : FileSystemWrapper(target), stashDir_(std::move(stashHostDirectory)) {
  // What an earlier double kept is of no use to this one.
  std::filesystem::remove_all(stashDir_);
  // Each double numbers its stash links from 1, and link() refuses a name that exists, so
  // leftovers would make stash() throw.
  makeDirs(stashDir_);
}

void CrashFileSystem::alive() const {
  if (dead_) throw ProgramKilled{};
}

void CrashFileSystem::change() {
  alive();
  // With dieAt_ 3 two changes go through and the third throws before its caller touches the
  // target. Later calls stop in alive(), so the count stays at 3.
  if (++changes_ == dieAt_) {
    dead_ = true;
    throw ProgramKilled{};
  }
}

// The hard link keeps the file reachable after its name is gone, but shows later writes too; old
// content therefore needs a copy of its own.
std::string CrashFileSystem::stash(const std::string& hostPath) {
  const std::string path = stashDir_ + "/" + std::to_string(++stashed_);
  if (::link(hostPath.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot stash " + hostPath);
  return path;
}

void CrashFileSystem::rememberSynced(FileHandle& handle, const std::string& hostPath) {
  const auto key = keyOf(handle.identity());
  // Only the first change since a sync counts: with "A" synced, then "B" and "C" written, the
  // entry goes on holding "A".
  if (unsynced_.count(key)) return;
  struct stat st{};
  // The stash link is made through the name, so the name must still lead to the handle's inode, or
  // another file's content would be kept.
  if (::stat(hostPath.c_str(), &st) != 0 || st.st_ino != key.second)
    throw std::logic_error("a file written under a name it no longer has: " + hostPath);
  Unsynced u;
  u.stashPath = stash(hostPath);
  u.content = readFile(u.stashPath);
  unsynced_.emplace(key, std::move(u));
}

void CrashFileSystem::synced(FileHandle& handle) {
  auto it = unsynced_.find(keyOf(handle.identity()));
  if (it == unsynced_.end()) return;
  ::unlink(it->second.stashPath.c_str());
  unsynced_.erase(it);
}

std::optional<File> CrashFileSystem::openFile(std::string_view dosPath, OpenMode mode, int* dosError) {
  alive();
  auto file = FileSystemWrapper::openFile(dosPath, mode, dosError);
  if (!file) return file;
  return File(std::make_shared<Handle>(*this, file->handle()));
}

std::optional<File> CrashFileSystem::createFile(std::string_view dosPath, const CreateOptions& options,
                                                int* dosError) {
  change();
  const std::string host = resolve(dosPath);
  // Asked before the create, since afterwards the name exists either way. A file that was already
  // there gets no Created entry, so undo does not unlink it.
  const bool existed = nameExists(host);
  if (existed && options.truncate && !options.exclusive) {
    // The truncation of the open is a write like any other until it is synced.
    struct stat st{};
    if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // No handle exists yet, so the key comes from stat, in the same order as keyOf. Later writes
      // find this entry and leave the content from before the truncation in place.
      const auto key = std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
      if (!unsynced_.count(key)) {
        Unsynced u;
        u.stashPath = stash(host);
        u.content = readFile(u.stashPath);
        unsynced_.emplace(key, std::move(u));
      }
    }
  }
  auto file = FileSystemWrapper::createFile(dosPath, options, dosError);
  if (!file) return file;
  if (!existed) nameChanges_.push_back({NameChange::Kind::Created, file->hostPath(), {}, {}});
  return File(std::make_shared<Handle>(*this, file->handle()));
}

int CrashFileSystem::remove(std::string_view dosPath) {
  change();
  const std::string host = resolve(dosPath);
  // Stashed while the name still exists; if the removal fails, the extra link is dropped again.
  const std::string kept = nameExists(host) ? stash(host) : std::string();
  const int rc = FileSystemWrapper::remove(dosPath);
  if (rc == 0) nameChanges_.push_back({NameChange::Kind::Removed, host, {}, kept});
  else if (!kept.empty()) ::unlink(kept.c_str());
  return rc;
}

int CrashFileSystem::rename(std::string_view fromDosPath, std::string_view toDosPath) {
  change();
  const std::string from = resolve(fromDosPath), to = resolve(toDosPath);
  // What stands at the target name is about to lose it, so it is stashed first; empty when the
  // name is free.
  const std::string kept = nameExists(to) ? stash(to) : std::string();
  const int rc = FileSystemWrapper::rename(fromDosPath, toDosPath);
  if (rc == 0) nameChanges_.push_back({NameChange::Kind::Renamed, from, to, kept});
  else if (!kept.empty()) ::unlink(kept.c_str());
  return rc;
}

int CrashFileSystem::link(std::string_view existingDosPath, std::string_view newDosPath) {
  change();
  const int rc = FileSystemWrapper::link(existingDosPath, newDosPath);
  if (rc == 0) nameChanges_.push_back({NameChange::Kind::Linked, resolve(newDosPath), {}, {}});
  return rc;
}

// A point of death like the others, but with no NameChange recorded: loseUnsyncedWork leaves the
// directory standing.
int CrashFileSystem::makeDirectory(std::string_view dosPath) {
  change();
  return FileSystemWrapper::makeDirectory(dosPath);
}

int CrashFileSystem::syncDirectoryOf(std::string_view dosPath) {
  change();
  const int rc = FileSystemWrapper::syncDirectoryOf(dosPath);
  if (rc != 0) return rc;
  const std::string dir = directoryOf(resolve(dosPath));
  std::vector<NameChange> kept;
  for (NameChange& c : nameChanges_) {
    // A rename between two directories fails this test whichever of them is synced, and so remains
    // open to undo.
    const bool durable = directoryOf(c.path) == dir && (c.target.empty() || directoryOf(c.target) == dir);
    if (!durable) kept.push_back(std::move(c));
    else if (!c.replaced.empty()) ::unlink(c.replaced.c_str());
  }
  nameChanges_ = std::move(kept);
  return rc;
}

void CrashFileSystem::loseUnsyncedWork() {
  for (auto& [key, u] : unsynced_) {
    // Written through the stash link, which reaches the file even where it was renamed or removed
    // since.
    writeFile(u.stashPath, u.content);
    ::unlink(u.stashPath.c_str());
  }
  unsynced_.clear();
  // Last change first: after creating new.tmp and renaming it over doors.lck, the rename is
  // undone, the old doors.lck returns from the stash, and then new.tmp is unlinked. In forward
  // order new.tmp would be left behind.
  for (auto it = nameChanges_.rbegin(); it != nameChanges_.rend(); ++it) {
    switch (it->kind) {
      case NameChange::Kind::Created:
      case NameChange::Kind::Linked: ::unlink(it->path.c_str()); break;
      case NameChange::Kind::Renamed:
        ::rename(it->target.c_str(), it->path.c_str());
        if (!it->replaced.empty()) ::rename(it->replaced.c_str(), it->target.c_str());
        break;
      case NameChange::Kind::Removed:
        if (!it->replaced.empty()) ::rename(it->replaced.c_str(), it->path.c_str());
        break;
    }
  }
  nameChanges_.clear();
}

int dieAtEveryChange(const std::string& stashHostDirectory, bool powerCut,
                     const std::function<FileSystem&()>& setUp, const std::function<void(FileSystem&)>& run,
                     const std::function<void(int change)>& check) {
  // A run of 3 changes dies at n = 1, 2 and 3, with a check after each, then lives at n = 4 and 3
  // is returned without a check.
  for (int n = 1; n < 10000; ++n) {
    CrashFileSystem crash(setUp(), stashHostDirectory);
    crash.dieAt(n);
    try {
      run(crash);
    } catch (const ProgramKilled&) {
    }
    // died() decides, not the catch above: the run may have swallowed ProgramKilled in a catch
    // (...) of its own.
    if (!crash.died()) return crash.changes();
    if (powerCut) crash.loseUnsyncedWork();
    check(n);
  }
  throw std::logic_error("a run that never ends its changes");
}

}  // namespace velgate::testing
