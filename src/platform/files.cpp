#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/statfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "platform/client_cache.h"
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

bool pathExists(const std::string& p) {
  struct stat st{};
  return lstat(p.c_str(), &st) == 0;
}

// DOS tells a missing file (2) from a missing directory on the way to it (3).
int dosErrorFor(int err, const std::string& hostPath) {
  if (err == ENOENT) {
    struct stat st{};
    std::string dir = dirOf(hostPath);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos::kPathNotFound;
  }
  return dosErrorFromErrno(err);
}

}  // namespace

// ---------------------------------------------------------------- PosixFileHandle

namespace {

// OFD locks belong to the open file, not to the process, so closing a second
// descriptor of the same file never drops the locks of the first.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK, kSetLockWait = F_OFD_SETLKW;
#else
constexpr int kSetLock = F_SETLK, kSetLockWait = F_SETLKW;
#endif

// Whether other machines may change the file behind this machine's caches: a
// network or distributed file system (NFS, SMB, a FUSE client such as
// GlusterFS's, Ceph...). On the local file systems named here every process
// sees one page cache, so the discipline below would only cost: dropping the
// cache of a whole doors.lck makes the next lookup read it from the disk.
std::atomic<int> sharedDisciplineForced{-1};  // -1: not decided yet

bool sharedDisciplineIsForced() {
  int forced = sharedDisciplineForced.load(std::memory_order_relaxed);
  if (forced < 0) {
    const char* value = std::getenv("VELGATE_SHARED_FILES");
    forced = value != nullptr && std::strcmp(value, "1") == 0 ? 1 : 0;
    sharedDisciplineForced.store(forced, std::memory_order_relaxed);
  }
  return forced == 1;
}

// `fuse`: set for a FUSE client's mount (GlusterFS's among them).
bool onSharedFileSystem(int fd, bool& fuse) {
#ifdef __linux__
  struct statfs st{};
  if (fstatfs(fd, &st) != 0) return true;
  fuse = static_cast<unsigned long>(st.f_type) == 0x65735546;
  if (sharedDisciplineIsForced()) return true;
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlayfs
    case 0x2FC12FC1:  // zfs
    case 0xCA451A4E:  // bcachefs
    case 0x52654973:  // reiserfs
    case 0x3153464A:  // jfs
    case 0x4D44:      // vfat
    case 0x2011BAB0:  // exfat
    case 0x7366746E:  // ntfs3
      return false;
    default:
      return true;
  }
#else
  (void)fd;
  (void)fuse;
  return true;
#endif
}

// Locks of a file on a network or distributed file system are honoured across
// machines, but each machine keeps caches of its own: the kernel's pages and
// attributes, and a client's own caches (GlusterFS's write-behind). So a lock is
// only worth its name when, after it is granted, what this machine cached of
// the range is dropped before it is read, and when, before it goes, what was
// written under it has reached the file system. On a local disk neither is done.
class PosixFileHandle final : public FileHandle {
 public:
  PosixFileHandle(int fd, std::string hostPath) : fd_(fd), path_(std::move(hostPath)) {}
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
    if (shared_ < 0) shared_ = onSharedFileSystem(openFd(), fuse_) ? 1 : 0;
    return shared_ == 1;
  }
  bool hasUnsyncedWrites() override { return unsynced_; }

  bool setPermissions(mode_t mode) override { return fd_ >= 0 && ::fchmod(fd_, mode) == 0; }

  FileIdentity identity() override {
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
  int shared_ = -1;        // -1: not asked yet
  bool fuse_ = false;      // on a FUSE client's mount (known once shared_ is)
  bool direct_ = false;    // reads and writes bypass this machine's page cache
  bool directRefused_ = false;
  bool unsynced_ = false;  // written since the last sync
};

File openedFile(int fd, std::string hostPath) {
  return File(std::make_shared<PosixFileHandle>(fd, std::move(hostPath)));
}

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

// ---------------------------------------------------------------- RecordFile

void RecordFile::checkSize(std::size_t size) const {
  if (size != recordSize_)
    throw std::length_error("record of " + std::to_string(size) + " bytes for a file of " +
                            std::to_string(recordSize_) + "-byte records: " + file_.hostPath());
}

void RecordFile::read(std::int64_t k, Bytes out) const {
  checkSize(out.size());
  file_.readAt(k * static_cast<std::int64_t>(recordSize_), out);
}

void RecordFile::write(std::int64_t k, ConstBytes data) {
  checkSize(data.size());
  file_.writeAt(k * static_cast<std::int64_t>(recordSize_), data);
}

std::int64_t RecordFile::append(ConstBytes data) {
  checkSize(data.size());
  std::int64_t k = count();
  appendWhole(file_, k * static_cast<std::int64_t>(recordSize_), data);
  return k;
}

void RecordFile::truncate(std::int64_t records) { file_.truncate(records * static_cast<std::int64_t>(recordSize_)); }

void appendWhole(File& file, std::int64_t offset, ConstBytes data) {
  try {
    file.writeAt(offset, data);
  } catch (const RunError&) {
    // A torn record at the end would make every later reader of the file fail.
    try {
      file.truncate(offset);
    } catch (const RunError&) {
    }
    throw;
  }
}

void overwriteWhole(File& file, std::int64_t offset, ConstBytes data, ConstBytes previous) {
  try {
    file.writeAt(offset, data);
  } catch (const RunError&) {
    try {
      file.writeAt(offset, previous);
    } catch (const RunError&) {
    }
    throw;
  }
}

// ---------------------------------------------------------------- RecordScanner

RecordScanner::RecordScanner(const File& file, std::size_t recordSize, std::int64_t firstRecord)
    : file_(file), recordSize_(recordSize), offset_(firstRecord * static_cast<std::int64_t>(recordSize)),
      index_(firstRecord - 1) {
  // Whole records per read, about 64 KiB at a time.
  std::size_t per = std::max<std::size_t>(1, (64 * 1024) / recordSize_);
  bufferSize_ = per * recordSize_;
  buffer_.reset(new std::uint8_t[bufferSize_]);
}

bool RecordScanner::fill() {
  if (eof_) return false;
  std::size_t keep = end_ - begin_;
  if (keep && begin_) std::memmove(buffer_.get(), buffer_.get() + begin_, keep);
  begin_ = 0;
  end_ = keep;
  std::size_t n = file_.readSomeAt(offset_, Bytes(buffer_.get() + end_, bufferSize_ - end_));
  offset_ += static_cast<std::int64_t>(n);
  end_ += n;
  if (n == 0) eof_ = true;
  return n > 0;
}

bool RecordScanner::next(Bytes out) {
  if (out.size() != recordSize_)
    throw std::length_error("record buffer of " + std::to_string(out.size()) + " bytes for " +
                            std::to_string(recordSize_) + "-byte records");
  ConstBytes view;
  if (!nextView(view)) return false;
  std::memcpy(out.data(), view.data(), recordSize_);
  return true;
}

bool RecordScanner::nextView(ConstBytes& out) {
  while (end_ - begin_ < recordSize_) {
    if (!fill()) {
      if (end_ != begin_) {
        torn_ = true;
        if (!stopAtTorn_) throw RunError(dos::kReadPastEnd, file_.hostPath());
      }
      return false;
    }
  }
  out = ConstBytes(buffer_.get() + begin_, recordSize_);
  begin_ += recordSize_;
  ++index_;
  return true;
}

// ---------------------------------------------------------------- TextReader

TextReader::TextReader(File file) : file_(std::move(file)), buffer_(8192) {}

int TextReader::get() {
  if (!file_.isOpen()) throw RunError(dos::kNotOpenForInput, file_.hostPath());
  if (ended_) return -1;
  if (pos_ == len_) {
    len_ = file_.readSomeAt(offset_, Bytes(buffer_.data(), buffer_.size()));
    offset_ += static_cast<std::int64_t>(len_);
    pos_ = 0;
    if (len_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  int c = buffer_[pos_++];
  if (c == 0x1A) {
    ended_ = true;
    return -1;
  }
  return c;
}

bool TextReader::atEnd() {
  if (!file_.isOpen()) throw RunError(dos::kNotOpenForInput, file_.hostPath());
  if (ended_) return true;
  int c = get();
  if (c < 0) return true;
  --pos_;
  return false;
}

bool TextReader::readLine(std::string& line, std::size_t keep) {
  line.clear();
  int c = get();
  if (c < 0) return false;
  while (c >= 0 && c != '\n') {
    if (c == '\r') {
      int d = get();
      if (d == '\n' || d < 0) break;
      // A lone CR inside a line is kept as a character.
      if (line.size() < keep) line.push_back('\r');
      c = d;
      continue;
    }
    if (line.size() < keep) line.push_back(static_cast<char>(c));
    c = get();
  }
  return true;
}

// ---------------------------------------------------------------- TextWriter

TextWriter::TextWriter(File file) : file_(std::move(file)) {}

TextWriter::~TextWriter() {
  try {
    if (!closed_ && file_.isOpen()) close();
  } catch (...) {
  }
}

void TextWriter::checkOpen() const {
  if (closed_ || !file_.isOpen()) throw RunError(dos::kNotOpenForOutput, file_.hostPath());
}

void TextWriter::write(std::string_view text) {
  checkOpen();
  buffer_.append(text);
  if (buffer_.size() >= 16384) flush();
}

void TextWriter::writeLine(std::string_view text) {
  checkOpen();
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() >= 16384) flush();
}

void TextWriter::flush() {
  if (buffer_.empty()) return;
  file_.writeAt(offset_, asBytes(buffer_));
  offset_ += static_cast<std::int64_t>(buffer_.size());
  buffer_.clear();
}

void TextWriter::sync() {
  checkOpen();
  flush();
  file_.sync();
}

void TextWriter::finish() {
  checkOpen();
  flush();
  closed_ = true;
}

void TextWriter::close() {
  if (closed_) return;
  // Text still in the buffer of a file closed behind the writer's back would be
  // lost without a word: that is a write to a file not open for output.
  if (!file_.isOpen()) {
    closed_ = true;
    if (!buffer_.empty()) throw RunError(dos::kNotOpenForOutput, file_.hostPath());
    return;
  }
  closed_ = true;
  flush();
  file_.close();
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

namespace {

// A name for a temporary file beside `dosPath`, an 8.3 name as DOS programs
// sharing the directory expect ("vg3f09a1.$$$"); several programs on several
// machines may make one at the same moment, hence the randomness.
std::string temporaryBeside(std::string_view dosPath) {
  std::size_t cut = dosPath.find_last_of("\\/:");
  std::string dir(cut == std::string_view::npos ? std::string_view() : dosPath.substr(0, cut + 1));
  thread_local std::mt19937 random{std::random_device{}()};
  char name[16];
  std::snprintf(name, sizeof name, "vg%06x.$$$", static_cast<unsigned>(random() & 0xFFFFFF));
  return dir + name;
}

}  // namespace

bool FileSystem::createWhole(std::string_view dosPath, ConstBytes content, mode_t permissions, int* dosError) {
  auto fail = [&](int err) {
    if (dosError) *dosError = err;
    return false;
  };
  if (exists(dosPath)) return fail(0);
  CreateOptions options;
  options.permissions = permissions;
  options.exclusive = true;
  options.noFollow = true;
  std::string temp;
  std::optional<File> file;
  int err = 0;
  for (int attempt = 0; attempt < 8 && !file; ++attempt) {
    temp = temporaryBeside(dosPath);
    file = tryCreate(temp, options, &err);
    if (!file && err != dos::kAccessDenied) return fail(err);  // 5 also stands for a name in use
  }
  if (!file) return fail(err);
  try {
    file->writeAt(0, content);
    file->sync();
    file->close();
  } catch (const RunError& e) {
    remove(temp);
    return fail(e.code());
  }
  int linked = link(temp, dosPath);
  remove(temp);
  if (linked == 0) {
    // A new name that a power cut could take back would lose what it holds
    // (a caller's first entry) although the program went on as if it were there.
    if (int synced = syncDirectoryOf(dosPath); synced != 0) return fail(synced);
    return true;
  }
  if (exists(dosPath)) return fail(0);
  // No hard links here (some SMB and FAT mounts): the name itself, created
  // exclusively, is the best there is.
  file = tryCreate(dosPath, options, &err);
  if (!file) return fail(exists(dosPath) ? 0 : err);
  try {
    appendWhole(*file, 0, content);
    file->close();
  } catch (const RunError& e) {
    remove(dosPath);
    return fail(e.code());
  }
  return true;
}

// ---------------------------------------------------------------- FileReplacement

void forceSharedFileDiscipline(bool on) { sharedDisciplineForced.store(on ? 1 : 0, std::memory_order_relaxed); }

std::optional<FileReplacement> FileReplacement::begin(FileSystem& files, std::string targetDosPath,
                                                      std::string temporaryDosPath, const ReplaceOptions& options,
                                                      int* dosError) {
  CreateOptions create;
  create.exclusive = true;
  create.noFollow = true;
  create.permissions = options.permissions;
  create.ownName = options.ownTemporaryName;
  std::optional<mode_t> bits = options.exactPermissions;
  // A link at the target's name is no file of ours to take the bits from.
  if (!bits && options.keepTargetPermissions && !files.isSymbolicLink(targetDosPath)) {
    if (auto old = files.permissionsOf(targetDosPath)) bits = *old & 07777;
  }
  if (bits) create.permissions = *bits;
  int err = 0;
  auto file = files.tryCreate(temporaryDosPath, create, &err);
  if (!file && files.exists(temporaryDosPath)) {
    // Left by a run that never ended (or planted): a link is removed, not followed.
    files.remove(temporaryDosPath);
    file = files.tryCreate(temporaryDosPath, create, &err);
  }
  if (!file) {
    if (dosError) *dosError = err;
    return std::nullopt;
  }
  // The umask may have taken bits the file must keep (or must not have).
  if (bits) file->setPermissions(*bits);
  return FileReplacement(files, std::move(targetDosPath), std::move(temporaryDosPath), std::move(*file),
                         options.durable);
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : files_(other.files_), target_(std::move(other.target_)), temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)), durable_(other.durable_), written_(other.written_), done_(other.done_) {
  other.done_ = true;
}

FileReplacement::~FileReplacement() {
  try {
    abandon();
  } catch (...) {
  }
}

void FileReplacement::write(ConstBytes data) {
  file_.writeAt(written_, data);
  written_ += static_cast<std::int64_t>(data.size());
}

void FileReplacement::abandon() {
  if (done_) return;
  done_ = true;
  // Given up: what the close or the remove would say changes nothing now, and
  // this runs on the way out of a failure (in destructors too).
  try {
    file_.close();
  } catch (...) {
  }
  try {
    files_->remove(temporary_);
  } catch (...) {
  }
}

int FileReplacement::commit() {
  try {
    if (durable_) file_.sync();
    file_.close();
  } catch (const RunError&) {
    abandon();
    throw;
  }
  done_ = true;
  if (!durable_) {
    if (int err = files_->rename(temporary_, target_); err != 0) {
      files_->remove(temporary_);
      return err;
    }
    return 0;
  }
  return renameIntoPlace(*files_, temporary_, target_);
}

int renameIntoPlace(FileSystem& files, std::string_view temporaryDosPath, std::string_view targetDosPath) {
  if (int err = files.rename(temporaryDosPath, targetDosPath); err != 0) {
    files.remove(temporaryDosPath);
    return err;
  }
  // Without it a power cut may bring the old name back after the change was reported done.
  return files.syncDirectoryOf(targetDosPath);
}

int replaceFileWith(FileSystem& files, std::string_view targetDosPath, std::string_view temporaryDosPath,
                    ConstBytes content, const ReplaceOptions& options, int* createError) {
  int err = 0;
  auto replacement = FileReplacement::begin(files, std::string(targetDosPath), std::string(temporaryDosPath),
                                            options, &err);
  if (!replacement) {
    if (createError) *createError = err;
    return err;
  }
  replacement->write(content);
  return replacement->commit();
}

int copyFileWhole(FileSystem& files, std::string_view sourceDosPath, std::string_view targetDosPath,
                  std::string_view temporaryDosPath, const ReplaceOptions& options) {
  int err = 0;
  auto in = files.tryOpen(sourceDosPath, OpenMode::Read, &err);
  if (!in) return err;
  auto replacement = FileReplacement::begin(files, std::string(targetDosPath), std::string(temporaryDosPath),
                                            options, &err);
  if (!replacement) return err;
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::int64_t offset = 0;
  for (;;) {
    const std::size_t n = in->readSomeAt(offset, buffer);
    if (n == 0) break;
    replacement->write(ConstBytes(buffer.data(), n));
    offset += static_cast<std::int64_t>(n);
  }
  in->close();
  return replacement->commit();
}

// ---------------------------------------------------------------- PosixFileSystem

int PosixFileSystem::failed(std::string_view dosPath, const std::string& hostPath, int err) {
  lastFailure_ = FileFailure{std::string(dosPath), hostPath, err};
  return dosErrorFor(err, hostPath);
}

std::optional<File> PosixFileSystem::openFile(std::string_view dosPath, OpenMode mode, int* dosError) {
  std::string host = resolve(dosPath);
  int fd = ::open(host.c_str(), openFlags(mode) | O_CLOEXEC);
  if (fd < 0) {
    int dos = failed(dosPath, host, errno);
    if (dosError) *dosError = dos;
    return std::nullopt;
  }
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    failed(dosPath, host, EISDIR);
    if (dosError) *dosError = dos::kAccessDenied;
    return std::nullopt;
  }
  return openedFile(fd, host);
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
    host = resolve(dosPath);
    if (!host.empty() && host.back() == '/') return fail(EISDIR);
    if (pathExists(host)) {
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

bool PosixFileSystem::exists(std::string_view dosPath) { return pathExists(resolve(dosPath)); }

bool PosixFileSystem::isDirectory(std::string_view dosPath) {
  struct stat st{};
  return stat(resolve(dosPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FileIdentity> PosixFileSystem::identityOf(std::string_view dosPath) {
  struct stat st{};
  if (stat(resolve(dosPath).c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int PosixFileSystem::remove(std::string_view dosPath) {
  std::string host = resolve(dosPath);
  if (::unlink(host.c_str()) != 0) return failed(dosPath, host, errno);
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
  struct stat st{};
  return lstat(resolve(dosPath).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<mode_t> PosixFileSystem::permissionsOf(std::string_view dosPath) {
  struct stat st{};
  if (stat(resolve(dosPath).c_str(), &st) != 0) return std::nullopt;
  return st.st_mode & 07777;
}

}  // namespace velgate
