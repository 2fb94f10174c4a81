#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/client_cache.h"
#include "platform/run_error.h"

namespace velgate {

namespace {

// OFD locks belong to the open file, not to the process, so closing a second
// descriptor of the same file never drops the locks of the first.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK, kSetLockWait = F_OFD_SETLKW;
#else
constexpr int kSetLock = F_SETLK, kSetLockWait = F_SETLKW;
#endif

// Locks of a file on a network or distributed file system are honoured across
// machines, but each machine keeps caches of its own: the kernel's pages and
// attributes, and a client's own caches (GlusterFS's write-behind). So a lock is
// only worth its name when, after it is granted, what this machine cached of
// the range is dropped before it is read, and when, before it goes, what was
// written under it has reached the file system. On a local disk neither is done.
class PosixFileHandle final : public FileHandle {
 public:
  PosixFileHandle(int fd, std::string hostPath, const OpenedStatus* status) : fd_(fd), path_(std::move(hostPath)) {
    if (status) status_ = *status;
  }
  ~PosixFileHandle() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFileHandle(const PosixFileHandle&) = delete;
  PosixFileHandle& operator=(const PosixFileHandle&) = delete;

  const std::string& hostPath() const override { return path_; }
  bool isOpen() const override { return fd_ >= 0; }

  std::int64_t size() override {
#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
    // Another machine may have grown the file a moment ago: its size as the
    // file system has it, not as this machine last heard of it. (Known once
    // the file was locked, as it is before any size that matters is taken.)
    if (shared_ == 1) {
      struct statx stx{};
      if (::statx(openFd(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &stx) == 0)
        return static_cast<std::int64_t>(stx.stx_size);
    }
#endif
    struct stat st{};
    if (fstat(openFd(), &st) != 0) throwErrno(errno, path_);
    return st.st_size;
  }

  std::size_t readSomeAt(std::int64_t offset, Bytes out) override {
    int fd = openFd();
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = pread(fd, out.data() + done, out.size() - done,
                        static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      if (n < 0) {
        if (errno == EINTR || (errno == EINVAL && leaveDirect())) continue;
        throw RunError(dosReadErrorFromErrno(errno), path_, errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      // A short read of a file on this machine's own disk is its end: no
      // second read to hear it again (elsewhere a read may stop short).
      if (done < out.size() && endsAtShortRead()) break;
    }
    return done;
  }

  void writeAt(std::int64_t offset, ConstBytes data) override {
    int fd = openFd();
    unsynced_ = true;
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = pwrite(fd, data.data() + done, data.size() - done,
                         static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      if (n < 0) {
        if (errno == EINTR || (errno == EINVAL && leaveDirect())) continue;
        throw RunError(dosWriteErrorFromErrno(errno), path_, errno);
      }
      if (n == 0) throw RunError(dos::kDiskWrite, path_);
      done += static_cast<std::size_t>(n);
    }
  }

  void truncate(std::int64_t length) override {
    unsynced_ = true;
    if (ftruncate(openFd(), static_cast<off_t>(length)) != 0) throw RunError(dosWriteErrorFromErrno(errno), path_, errno);
  }

  // The data and what is needed to read it back (the size): enough for a
  // rename to find the whole file after a power cut, and for another machine.
  void sync() override {
    if (fdatasync(openFd()) != 0 && errno != EINVAL && errno != EROFS) throw RunError(dos::kDiskWrite, path_, errno);
    unsynced_ = false;
  }

  bool sharedWithOtherMachines() override {
    if (shared_ < 0) {
      const int fd = openFd();
      shared_ = onSharedFileSystem(fd, fuse_, status_ ? &status_->device : nullptr) ? 1 : 0;
    }
    return shared_ == 1;
  }
  bool hasUnsyncedWrites() override { return unsynced_; }

  bool setPermissions(mode_t mode) override { return fd_ >= 0 && ::fchmod(fd_, mode) == 0; }

  FileIdentity identity() override {
    if (status_) return FileIdentity{status_->device, status_->inode};
    struct stat st{};
    if (fstat(openFd(), &st) != 0) throwErrno(errno, path_);
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }

  bool lock(LockKind kind, std::int64_t start, std::int64_t length, bool wait) override {
    struct flock fl = range(kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK, start, length);
    int fd = openFd();
    for (;;) {
      if (fcntl(fd, wait ? kSetLockWait : kSetLock, &fl) == 0) break;
      if (errno == EINTR) continue;
      // Busy: another holder. Anything else (ENOLCK above all) is a real failure.
      if (!wait && (errno == EACCES || errno == EAGAIN)) return false;
      throwErrno(errno, path_);
    }
    if (sharedWithOtherMachines()) forgetCached(start, length);
    return true;
  }

  void unlock(std::int64_t start, std::int64_t length) override {
    if (fd_ < 0) return;  // closing the file let go of its locks
    struct flock fl = range(F_UNLCK, start, length);
    while (fcntl(fd_, kSetLock, &fl) != 0) {
      if (errno == EINTR) continue;
      // The lock may still be held (a network lock service that did not
      // answer): the program must not go on as if it were free.
      throwErrno(errno, path_);
    }
  }

  void close() override {
    if (fd_ < 0) return;
    // The close lets go of the locks still held.
    bool synced = syncForOtherMachines();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw RunError(dos::kDiskWrite, path_, errno);
    if (!synced) throw RunError(dos::kDiskWrite, path_);
  }

 private:
  bool endsAtShortRead() { return status_ && S_ISREG(status_->mode) && !sharedWithOtherMachines(); }

  int openFd() const {
    if (fd_ < 0) throw RunError(dos::kFileNotOpen, path_);
    return fd_;
  }
  static struct flock range(short type, std::int64_t start, std::int64_t length) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;  // required of OFD locks
    return fl;
  }

  // What this machine holds of the range may be older than what another
  // machine wrote under its lock: its pages of the file and its idea of the
  // file's size (a cached read stops at that size, so records another machine
  // appended would be missed and written over). Reads that bypass this
  // machine's cache (O_DIRECT, kept from then on) see both as the file system
  // has them; where a file system refuses that, the cached pages of the range
  // are dropped instead (whole pages only, so the range is widened to them).
  void forgetCached(std::int64_t start, std::int64_t length) {
    // A FUSE client may keep a copy of its own, past both (GlusterFS's quick-read).
    if (fuse_) dropClientCopy(fd_);
#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
    struct statx stx{};
    ::statx(fd_, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &stx);
#endif
#ifdef O_DIRECT
    if (!direct_ && !directRefused_) {
      int flags = fcntl(fd_, F_GETFL);
      direct_ = flags >= 0 && fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
      directRefused_ = !direct_;
    }
    if (direct_) return;
#endif
#ifdef POSIX_FADV_DONTNEED
    static const std::int64_t page = std::max<long>(sysconf(_SC_PAGESIZE), 4096);
    std::int64_t from = start / page * page;
    std::int64_t len = length == 0 ? 0 : (start + length - from + page - 1) / page * page;
    posix_fadvise(fd_, static_cast<off_t>(from), static_cast<off_t>(len), POSIX_FADV_DONTNEED);
#else
    (void)start;
    (void)length;
#endif
  }

  // Some file systems take O_DIRECT but then refuse I/O that is not aligned to
  // their blocks (EINVAL), as record files never are: such a file goes back to
  // cached I/O, with its cached pages dropped instead. False when not in direct mode.
  bool leaveDirect() {
#ifdef O_DIRECT
    if (!direct_) return false;
    int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_DIRECT) != 0) return false;
    direct_ = false;
    directRefused_ = true;
    forgetCached(0, 0);
    return true;
#else
    return false;
#endif
  }

  // False when what was written did not reach the file system.
  bool syncForOtherMachines() {
    if (!unsynced_ || !sharedWithOtherMachines()) return true;
    unsynced_ = false;
    return fdatasync(fd_) == 0 || errno == EINVAL || errno == EROFS;
  }

  int fd_;
  std::string path_;
  std::optional<OpenedStatus> status_;
  int shared_ = -1;        // -1: not asked yet
  bool fuse_ = false;      // on a FUSE client's mount (known once shared_ is)
  bool direct_ = false;    // reads and writes bypass this machine's page cache
  bool directRefused_ = false;
  bool unsynced_ = false;  // written since the last sync
};

}  // namespace

File openedFile(int fd, std::string hostPath, const OpenedStatus* status) {
  return File(std::make_shared<PosixFileHandle>(fd, std::move(hostPath), status));
}

}  // namespace velgate
