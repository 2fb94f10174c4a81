#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/posix_files.h"
#include "platform/run_error.h"

namespace velgate {

namespace {

std::string dirOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return O_RDONLY;
    case OpenMode::Write: return O_WRONLY;
    case OpenMode::ReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

// DOS tells a missing file (2) from a missing directory on the way to it (3).
// `paths`: where the directories found on the way are known (one found a moment
// ago is not asked about again).
int dosErrorFor(int err, const std::string& hostPath, const DosPaths* paths = nullptr) {
  if (err == ENOENT) {
    struct stat st{};
    std::string dir = dirOf(hostPath);
    if (paths && paths->isKnownDirectory(dir)) return dos::kFileNotFound;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos::kPathNotFound;
  }
  return dosErrorFromErrno(err);
}

// Most names exist as spelt (an installation made on this system, a name the
// sysop typed, a file a runner made): `attempt` (0 or an errno) is tried there
// first, and only when nothing is found there is the name looked for in
// another spelling, the walk from the drive's root down, with directory reads
// where a name in capitals is stored in small letters. Where a name exists as
// spelt that is also what the walk finds. `host`: where the last attempt was made.
template <class Attempt>
int atName(const DosPaths& paths, std::string_view dosPath, std::string& host, Attempt attempt) {
  DosPaths::SpeltPath spelt = paths.speltPath(dosPath);
  if (spelt.host.empty()) {
    host = paths.resolve(dosPath);
    return attempt(host);
  }
  const int err = attempt(spelt.host);
  if (err != ENOENT && err != ENOTDIR) {
    if (err == 0) paths.rememberSpelt(spelt);
    host = std::move(spelt.host);
    return err;
  }
  host = paths.resolveAfterMiss(dosPath, spelt.host);
  return host == spelt.host ? err : attempt(host);
}

int lstatAt(const std::string& host, struct stat& st) { return ::lstat(host.c_str(), &st) == 0 ? 0 : errno; }
int statAt(const std::string& host, struct stat& st) { return ::stat(host.c_str(), &st) == 0 ? 0 : errno; }

}  // namespace

// ---------------------------------------------------------------- File

File::File(std::shared_ptr<FileHandle> handle) : handle_(std::move(handle)) {
  if (handle_) path_ = handle_->hostPath();
}

FileHandle& File::open() const {
  if (!handle_) throw RunError(dos::kFileNotOpen, path_);
  return *handle_;
}

std::int64_t File::size() const { return open().size(); }

std::size_t File::readSomeAt(std::int64_t offset, Bytes out) const { return open().readSomeAt(offset, out); }

void File::readAt(std::int64_t offset, Bytes out) const {
  if (readSomeAt(offset, out) != out.size()) throw RunError(dos::kReadPastEnd, path_);
}

void File::writeAt(std::int64_t offset, ConstBytes data) { open().writeAt(offset, data); }

void File::truncate(std::int64_t length) { open().truncate(length); }

void File::sync() { open().sync(); }

bool File::setPermissions(mode_t mode) { return handle_ && handle_->setPermissions(mode); }

FileIdentity File::identity() const { return open().identity(); }

void File::close() {
  if (handle_) handle_->close();
}

// ---------------------------------------------------------------- FileLock

FileLock FileLock::acquire(const File& file, Kind kind, std::int64_t start, std::int64_t length) {
  if (!file.handle()) throw RunError(dos::kFileNotOpen, file.hostPath());
  file.handle()->lock(kind, start, length, true);
  return FileLock(file.handle(), start, length);
}

std::optional<FileLock> FileLock::tryAcquire(const File& file, Kind kind, std::int64_t start, std::int64_t length) {
  if (!file.handle()) throw RunError(dos::kFileNotOpen, file.hostPath());
  if (!file.handle()->lock(kind, start, length, false)) return std::nullopt;
  return FileLock(file.handle(), start, length);
}

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::move(other.handle_)), start_(other.start_), length_(other.length_) {
  other.handle_.reset();
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    try {
      release();
    } catch (...) {
    }
    handle_ = std::move(other.handle_);
    start_ = other.start_;
    length_ = other.length_;
    other.handle_.reset();
  }
  return *this;
}

void FileLock::release() {
  if (!handle_) return;
  auto handle = std::move(handle_);
  handle_.reset();
  // Another machine may read the range the moment the lock is gone: what was
  // written under it must have left this machine's caches by then. Should this
  // machine die right after the unlock, writes still in its caches would be
  // lost while the next holder had already gone on without them.
  bool synced = true;
  if (handle->isOpen() && handle->sharedWithOtherMachines() && handle->hasUnsyncedWrites()) {
    try {
      handle->sync();
    } catch (const RunError&) {
      synced = false;
    }
  }
  handle->unlock(start_, length_);
  if (!synced) throw RunError(dos::kDiskWrite, handle->hostPath());
}

FileLock::~FileLock() {
  try {
    release();
  } catch (...) {
    // Nothing is left to do here: the lock is gone (or goes with the file's close).
  }
}

// ---------------------------------------------------------------- FileSystem

File FileSystem::open(std::string_view dosPath, OpenMode mode) {
  int err = 0;
  auto f = tryOpen(dosPath, mode, &err);
  if (!f) throw RunError(err, std::string(dosPath));
  return std::move(*f);
}

File FileSystem::create(std::string_view dosPath, const CreateOptions& options) {
  int err = 0;
  auto f = tryCreate(dosPath, options, &err);
  if (!f) throw RunError(err, std::string(dosPath));
  return std::move(*f);
}

std::optional<File> FileSystem::tryOpenOrCreate(std::string_view dosPath, mode_t permissions, int* dosError) {
  CreateOptions o;
  o.permissions = permissions;
  o.truncate = false;
  return tryCreate(dosPath, o, dosError);
}

// ---------------------------------------------------------------- PosixFileSystem

int PosixFileSystem::failed(std::string_view dosPath, const std::string& hostPath, int err) {
  lastFailure_ = FileFailure{std::string(dosPath), hostPath, err};
  return dosErrorFor(err, hostPath, &paths_);
}

std::optional<File> PosixFileSystem::openFile(std::string_view dosPath, OpenMode mode, int* dosError) {
  std::string host;
  int fd = -1;
  if (int err = atName(paths_, dosPath, host, [&](const std::string& h) {
        fd = ::open(h.c_str(), openFlags(mode) | O_CLOEXEC);
        return fd < 0 ? errno : 0;
      });
      err != 0) {
    int dos = failed(dosPath, host, err);
    if (dosError) *dosError = dos;
    return std::nullopt;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) return openedFile(fd, host);
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    failed(dosPath, host, EISDIR);
    if (dosError) *dosError = dos::kAccessDenied;
    return std::nullopt;
  }
  const OpenedStatus status{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_mode};
  return openedFile(fd, host, &status);
}

std::optional<File> PosixFileSystem::createFile(std::string_view dosPath, const CreateOptions& options,
                                                int* dosError) {
  std::string host;
  auto fail = [&](int err) -> std::optional<File> {
    int dos = failed(dosPath, host, err);
    if (dosError) *dosError = dos;
    return std::nullopt;
  };
  int base = O_RDWR | O_CLOEXEC | (options.noFollow ? O_NOFOLLOW : 0);
  if (options.ownName && options.exclusive) {
    // No other process makes this name, in this spelling or another: the
    // directory's listing need not be read before or after.
    host = paths_.resolveDirectories(dosPath);
    if (!host.empty() && host.back() == '/') return fail(EISDIR);
    int fd = ::open(host.c_str(), base | O_CREAT | O_EXCL, options.permissions);
    if (fd < 0) return fail(errno);
    return openedFile(fd, host);
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat st{};
    const bool there = atName(paths_, dosPath, host, [&](const std::string& h) { return lstatAt(h, st); }) == 0;
    if (!host.empty() && host.back() == '/') return fail(EISDIR);
    if (there) {
      if (options.exclusive) return fail(EEXIST);
      int fd = ::open(host.c_str(), base | (options.truncate ? O_TRUNC : 0));
      if (fd < 0) {
        if (errno == ENOENT) continue;  // removed meanwhile: create it anew
        return fail(errno);
      }
      return openedFile(fd, host);
    }
    int fd = ::open(host.c_str(), base | O_CREAT | O_EXCL, options.permissions);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // someone else created it first: use theirs
      return fail(errno);
    }
    // Another process may have created the same name in another letter case at
    // the same moment. All agree on the twin that sorts first; the others give way.
    std::string dir = dirOf(host), name = baseOf(host);
    auto twins = caseTwins(dir, name);
    std::string winner = name;
    for (const auto& t : twins)
      if (t < winner) winner = t;
    if (winner != name) {
      ::unlink(host.c_str());
      ::close(fd);
      if (options.exclusive) return fail(EEXIST);
      continue;
    }
    return openedFile(fd, host);
  }
  return fail(EEXIST);
}

bool PosixFileSystem::exists(std::string_view dosPath) {
  std::string host;
  struct stat st{};
  return atName(paths_, dosPath, host, [&](const std::string& h) { return lstatAt(h, st); }) == 0;
}

bool PosixFileSystem::isDirectory(std::string_view dosPath) {
  std::string host;
  struct stat st{};
  return atName(paths_, dosPath, host, [&](const std::string& h) { return statAt(h, st); }) == 0 &&
         S_ISDIR(st.st_mode);
}

std::optional<FileIdentity> PosixFileSystem::identityOf(std::string_view dosPath) {
  std::string host;
  struct stat st{};
  if (atName(paths_, dosPath, host, [&](const std::string& h) { return statAt(h, st); }) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int PosixFileSystem::remove(std::string_view dosPath) {
  std::string host;
  if (int err = atName(paths_, dosPath, host,
                       [](const std::string& h) { return ::unlink(h.c_str()) == 0 ? 0 : errno; });
      err != 0)
    return failed(dosPath, host, err);
  return 0;
}

int PosixFileSystem::link(std::string_view existingDosPath, std::string_view newDosPath) {
  std::string from = resolve(existingDosPath);
  std::string to = resolve(newDosPath);
  if (::link(from.c_str(), to.c_str()) != 0) return dosErrorFor(errno, to);
  return 0;
}

int PosixFileSystem::symbolicLink(std::string_view targetDosPath, std::string_view newDosPath) {
  std::string target = resolve(targetDosPath);
  if (target.empty() || target.front() != '/') {
    // Not through realpath: a link to /usr/bin/velgate should stay one when
    // the file there is replaced by an upgrade.
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return dosErrorFor(errno, target);
    cwd.resize(std::strlen(cwd.c_str()));
    target = cwd + (cwd.back() == '/' ? "" : "/") + target;
  }
  std::string at = resolve(newDosPath);
  if (::symlink(target.c_str(), at.c_str()) != 0) return dosErrorFor(errno, at);
  return 0;
}

int PosixFileSystem::rename(std::string_view fromDosPath, std::string_view toDosPath) {
  std::string from = resolve(fromDosPath);
  std::string to = resolve(toDosPath);
  if (::rename(from.c_str(), to.c_str()) != 0) return failed(fromDosPath, from, errno);
  paths_.forgetDirectoriesAt(from);  // it may have been a directory that was moved
  return 0;
}

int PosixFileSystem::removeOwn(std::string_view dosPath) {
  const std::string host = paths_.resolveDirectories(dosPath);
  if (::unlink(host.c_str()) != 0) return failed(dosPath, host, errno);
  return 0;
}

int PosixFileSystem::renameOver(std::string_view fromDosPath, std::string_view toDosPath, bool fromOwnName) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  const std::string from = fromOwnName ? paths_.resolveDirectories(fromDosPath) : resolve(fromDosPath);
  std::string to;
  struct stat st{};
  if (atName(paths_, toDosPath, to, [&](const std::string& h) { return lstatAt(h, st); }) == 0 &&
      S_ISREG(st.st_mode) && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    // The target's name never stood empty. Should the old file stay (this
    // program dying now), it is a leftover at a name of this program's own.
    ::unlink(from.c_str());
    return 0;
  }
  // No file there to swap with (or a file system that swaps none): a rename
  // over nothing costs nothing more.
  if (::rename(from.c_str(), to.c_str()) != 0) return failed(fromDosPath, from, errno);
  return 0;
#else
  (void)fromOwnName;
  return rename(fromDosPath, toDosPath);
#endif
}

int PosixFileSystem::makeDirectory(std::string_view dosPath) {
  // The name is resolved first, so a twin in another letter case (a file or a
  // directory) is the name that exists and is refused.
  std::string host = resolve(dosPath);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (::mkdir(host.c_str(), 0777) != 0) return dosErrorFor(errno, host);
  return 0;
}

int PosixFileSystem::syncDirectoryOf(std::string_view dosPath) {
  // Only the directory is looked up: the name in it may be gone already.
  const std::size_t cut = dosPath.find_last_of("\\/");
  const std::string dir = cut == std::string_view::npos || cut == 0 || dosPath[cut - 1] == ':'
                              ? dirOf(resolve(dosPath))
                              : resolve(dosPath.substr(0, cut));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed(dosPath, dir, errno);
  int rc = 0;
  // Some file systems keep no directory of their own to sync (EINVAL): nothing to wait for there.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    failed(dosPath, dir, errno);
    rc = dos::kDiskWrite;
  }
  ::close(fd);
  return rc;
}

bool PosixFileSystem::isSymbolicLink(std::string_view dosPath) {
  std::string host;
  struct stat st{};
  return atName(paths_, dosPath, host, [&](const std::string& h) { return lstatAt(h, st); }) == 0 &&
         S_ISLNK(st.st_mode);
}

std::optional<mode_t> PosixFileSystem::permissionsOf(std::string_view dosPath) {
  std::string host;
  struct stat st{};
  if (atName(paths_, dosPath, host, [&](const std::string& h) { return statAt(h, st); }) != 0) return std::nullopt;
  return st.st_mode & 07777;
}

}  // namespace velgate
