#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// ---------------------------------------------------------------- File

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t File::size() const {
  if (fd_ < 0) throw RunError(dos::kFileNotOpen, path_);
  struct stat st{};
  if (fstat(fd_, &st) != 0) throwErrno(errno, path_);
  return st.st_size;
}

std::size_t File::readSomeAt(std::int64_t offset, Bytes out) const {
  if (fd_ < 0) throw RunError(dos::kFileNotOpen, path_);
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) throw RunError(dos::kNotOpenForInput, path_);
      throwErrno(errno, path_);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void File::readAt(std::int64_t offset, Bytes out) const {
  if (readSomeAt(offset, out) != out.size()) throw RunError(dos::kReadPastEnd, path_);
}

void File::writeAt(std::int64_t offset, ConstBytes data) {
  if (fd_ < 0) throw RunError(dos::kFileNotOpen, path_);
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) throw RunError(dos::kNotOpenForOutput, path_);
      throw RunError(dos::kDiskWrite, path_);
    }
    if (n == 0) throw RunError(dos::kDiskWrite, path_);
    done += static_cast<std::size_t>(n);
  }
}

void File::truncate(std::int64_t length) {
  if (fd_ < 0) throw RunError(dos::kFileNotOpen, path_);
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) throw RunError(dos::kDiskWrite, path_);
}

bool File::setPermissions(mode_t mode) { return fd_ >= 0 && ::fchmod(fd_, mode) == 0; }

void File::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw RunError(dos::kDiskWrite, path_);
}

// ---------------------------------------------------------------- FileLock

namespace {
bool lockRange(int fd, short type, std::int64_t start, std::int64_t length, bool wait) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  for (;;) {
    if (fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (!wait && (errno == EACCES || errno == EAGAIN)) return false;
    return false;
  }
}
}  // namespace

FileLock FileLock::acquire(const File& file, Kind kind, std::int64_t start, std::int64_t length) {
  short type = kind == Kind::Exclusive ? F_WRLCK : F_RDLCK;
  if (!lockRange(file.fd(), type, start, length, true)) throwErrno(errno, file.hostPath());
  return FileLock(file.fd(), start, length);
}

std::optional<FileLock> FileLock::tryAcquire(const File& file, Kind kind, std::int64_t start, std::int64_t length) {
  short type = kind == Kind::Exclusive ? F_WRLCK : F_RDLCK;
  if (!lockRange(file.fd(), type, start, length, false)) return std::nullopt;
  return FileLock(file.fd(), start, length);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), start_(other.start_), length_(other.length_) {
  other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    start_ = other.start_;
    length_ = other.length_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (fd_ < 0) return;
  lockRange(fd_, F_UNLCK, start_, length_, false);
  fd_ = -1;
}

// ---------------------------------------------------------------- RecordFile

void RecordFile::read(std::int64_t k, Bytes out) const {
  file_.readAt(k * static_cast<std::int64_t>(recordSize_), out.first(recordSize_));
}

void RecordFile::write(std::int64_t k, ConstBytes data) {
  file_.writeAt(k * static_cast<std::int64_t>(recordSize_), data.first(recordSize_));
}

std::int64_t RecordFile::append(ConstBytes data) {
  std::int64_t k = count();
  write(k, data);
  return k;
}

void RecordFile::truncate(std::int64_t records) { file_.truncate(records * static_cast<std::int64_t>(recordSize_)); }

// ---------------------------------------------------------------- RecordScanner

RecordScanner::RecordScanner(const File& file, std::size_t recordSize, std::int64_t firstRecord)
    : file_(file), recordSize_(recordSize), offset_(firstRecord * static_cast<std::int64_t>(recordSize)),
      index_(firstRecord - 1) {
  // Whole records per read, about 64 KiB at a time.
  std::size_t per = std::max<std::size_t>(1, (64 * 1024) / recordSize_);
  buffer_.resize(per * recordSize_);
}

bool RecordScanner::fill() {
  if (eof_) return false;
  std::size_t keep = end_ - begin_;
  if (keep && begin_) std::memmove(buffer_.data(), buffer_.data() + begin_, keep);
  begin_ = 0;
  end_ = keep;
  std::size_t n = file_.readSomeAt(offset_, Bytes(buffer_.data() + end_, buffer_.size() - end_));
  offset_ += static_cast<std::int64_t>(n);
  end_ += n;
  if (n == 0) eof_ = true;
  return n > 0;
}

bool RecordScanner::next(Bytes out) {
  ConstBytes view;
  if (!nextView(view)) return false;
  std::memcpy(out.data(), view.data(), recordSize_);
  return true;
}

bool RecordScanner::nextView(ConstBytes& out) {
  while (end_ - begin_ < recordSize_) {
    if (!fill()) {
      if (end_ != begin_) throw RunError(dos::kReadPastEnd, file_.hostPath());
      return false;
    }
  }
  out = ConstBytes(buffer_.data() + begin_, recordSize_);
  begin_ += recordSize_;
  ++index_;
  return true;
}

// ---------------------------------------------------------------- TextReader

TextReader::TextReader(File file) : file_(std::move(file)), buffer_(8192) {}

int TextReader::get() {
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
    close();
  } catch (...) {
  }
}

void TextWriter::write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= 16384) flush();
}

void TextWriter::writeLine(std::string_view text) {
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

void TextWriter::close() {
  if (!file_.isOpen()) return;
  flush();
  file_.close();
}

// ---------------------------------------------------------------- FileSystem

std::optional<File> FileSystem::tryOpen(std::string_view dosPath, OpenMode mode, int* dosError) const {
  std::string host = resolve(dosPath);
  int fd = ::open(host.c_str(), openFlags(mode) | O_CLOEXEC);
  if (fd < 0) {
    if (dosError) *dosError = dosErrorFor(errno, host);
    return std::nullopt;
  }
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (dosError) *dosError = dos::kAccessDenied;
    return std::nullopt;
  }
  return File(fd, host);
}

File FileSystem::open(std::string_view dosPath, OpenMode mode) const {
  int err = 0;
  auto f = tryOpen(dosPath, mode, &err);
  if (!f) throw RunError(err, std::string(dosPath));
  return std::move(*f);
}

std::optional<File> FileSystem::tryCreate(std::string_view dosPath, const CreateOptions& options,
                                          int* dosError) const {
  std::string host;
  auto fail = [&](int err) -> std::optional<File> {
    if (dosError) *dosError = dosErrorFor(err, host);
    return std::nullopt;
  };
  int base = O_RDWR | O_CLOEXEC | (options.noFollow ? O_NOFOLLOW : 0);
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
      return File(fd, host);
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
    return File(fd, host);
  }
  return fail(EEXIST);
}

File FileSystem::create(std::string_view dosPath, const CreateOptions& options) const {
  int err = 0;
  auto f = tryCreate(dosPath, options, &err);
  if (!f) throw RunError(err, std::string(dosPath));
  return std::move(*f);
}

std::optional<File> FileSystem::tryOpenOrCreate(std::string_view dosPath, mode_t permissions, int* dosError) const {
  CreateOptions o;
  o.permissions = permissions;
  o.truncate = false;
  return tryCreate(dosPath, o, dosError);
}

bool FileSystem::exists(std::string_view dosPath) const { return pathExists(resolve(dosPath)); }

bool FileSystem::isDirectory(std::string_view dosPath) const {
  struct stat st{};
  return stat(resolve(dosPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int FileSystem::remove(std::string_view dosPath) const {
  std::string host = resolve(dosPath);
  if (::unlink(host.c_str()) != 0) return dosErrorFor(errno, host);
  return 0;
}

int FileSystem::rename(std::string_view fromDosPath, std::string_view toDosPath) const {
  std::string from = resolve(fromDosPath);
  std::string to = resolve(toDosPath);
  if (::rename(from.c_str(), to.c_str()) != 0) return dosErrorFor(errno, from);
  return 0;
}

}  // namespace velgate
