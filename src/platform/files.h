#pragma once
// Files as the programs use them: record files of fixed-size records, DOS text
// files, and fcntl locks. Every name goes through DosPaths before it touches the
// file system, so create, rename and replace never make a case twin.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "platform/dos_path.h"

namespace velgate {

enum class OpenMode { Read, Write, ReadWrite };

struct CreateOptions {
  mode_t permissions = 0666;  // before the umask
  bool exclusive = false;     // fail when the name exists (in any letter case)
  bool noFollow = false;      // never open through a symbolic link
  bool truncate = true;       // replace what an existing file holds
};

class File {
 public:
  File() = default;
  File(int fd, std::string hostPath) : fd_(fd), path_(std::move(hostPath)) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& hostPath() const { return path_; }

  std::int64_t size() const;
  // Reads exactly out.size() bytes at offset; short reads are run-time error 100.
  void readAt(std::int64_t offset, Bytes out) const;
  std::size_t readSomeAt(std::int64_t offset, Bytes out) const;
  void writeAt(std::int64_t offset, ConstBytes data);
  void truncate(std::int64_t length);
  // The permission bits of the open file, exactly (no umask); false where the
  // file system keeps none (FAT and SMB mounts refuse or ignore it).
  bool setPermissions(mode_t mode);
  void close();  // reports a failing close as a RunError

 private:
  int fd_ = -1;
  std::string path_;
};

// Byte-range fcntl lock, held until destroyed. POSIX record locks work over NFS,
// which is how several BBS nodes on several machines share one installation.
// They belong to the process: never open and close the same file a second time
// while holding one.
class FileLock {
 public:
  enum class Kind { Shared, Exclusive };
  FileLock() = default;
  // Waits for the lock. length 0 means "to the end of the file, however it grows".
  static FileLock acquire(const File& file, Kind kind, std::int64_t start = 0, std::int64_t length = 0);
  static std::optional<FileLock> tryAcquire(const File& file, Kind kind, std::int64_t start = 0,
                                            std::int64_t length = 0);
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  FileLock(int fd, std::int64_t start, std::int64_t length) : fd_(fd), start_(start), length_(length) {}
  int fd_ = -1;
  std::int64_t start_ = 0, length_ = 0;
};

class RecordFile {
 public:
  RecordFile(File file, std::size_t recordSize) : file_(std::move(file)), recordSize_(recordSize) {}
  File& file() { return file_; }
  const File& file() const { return file_; }
  std::size_t recordSize() const { return recordSize_; }
  // Whole records only; a partial last record is not counted.
  std::int64_t count() const { return file_.size() / static_cast<std::int64_t>(recordSize_); }
  bool hasPartialRecord() const { return file_.size() % static_cast<std::int64_t>(recordSize_) != 0; }
  void read(std::int64_t k, Bytes out) const;
  void write(std::int64_t k, ConstBytes data);
  std::int64_t append(ConstBytes data);  // returns the new record's number
  void truncate(std::int64_t records);
  void close() { file_.close(); }

 private:
  File file_;
  std::size_t recordSize_;
};

// Streams the records of a file from record 0 in large reads: memory stays flat
// and a scan costs little more than reading the file once.
class RecordScanner {
 public:
  explicit RecordScanner(const File& file, std::size_t recordSize, std::int64_t firstRecord = 0);
  // False at the end. A partial last record is run-time error 100, as DOS's
  // read of a typed file reports it.
  bool next(Bytes out);
  // The same without the copy: `out` views the scanner's buffer and stays valid
  // until the next call.
  bool nextView(ConstBytes& out);
  std::int64_t index() const { return index_; }  // number of the record last returned

 private:
  bool fill();
  const File& file_;
  std::size_t recordSize_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::int64_t offset_ = 0;
  std::int64_t index_ = -1;
  bool eof_ = false;
};

// DOS text file reading: a line ends at LF (a CR before it is dropped), Ctrl-Z
// ends the file, and only the first `keep` characters of a line are kept.
class TextReader {
 public:
  explicit TextReader(File file);
  bool readLine(std::string& line, std::size_t keep = 255);
  bool atEnd();
  void close() { file_.close(); }

 private:
  int get();
  File file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0, len_ = 0;
  std::int64_t offset_ = 0;
  bool ended_ = false;
};

// DOS text file writing: lines end in CR LF. Buffered; write errors surface at
// the latest on close, as run-time error 101.
class TextWriter {
 public:
  explicit TextWriter(File file);
  ~TextWriter();
  void write(std::string_view text);
  void writeLine(std::string_view text);
  void close();
  File& file() { return file_; }

 private:
  void flush();
  File file_;
  std::string buffer_;
  std::int64_t offset_ = 0;
};

class FileSystem {
 public:
  explicit FileSystem(DosPaths paths) : paths_(std::move(paths)) {}
  const DosPaths& paths() const { return paths_; }
  std::string resolve(std::string_view dosPath) const { return paths_.resolve(dosPath); }

  // An existing file; nullopt with the DOS error number when it cannot be opened.
  std::optional<File> tryOpen(std::string_view dosPath, OpenMode mode, int* dosError = nullptr) const;
  File open(std::string_view dosPath, OpenMode mode) const;
  // A new or replaced file, read-write. An existing file in any letter case is
  // the one opened; two processes creating the same new name end with one file.
  std::optional<File> tryCreate(std::string_view dosPath, const CreateOptions& options = {},
                                int* dosError = nullptr) const;
  File create(std::string_view dosPath, const CreateOptions& options = {}) const;
  // Opens the file read-write, creating it empty when missing; never truncates.
  std::optional<File> tryOpenOrCreate(std::string_view dosPath, mode_t permissions = 0666,
                                      int* dosError = nullptr) const;

  bool exists(std::string_view dosPath) const;
  bool isDirectory(std::string_view dosPath) const;
  // 0 on success, else the DOS error number.
  int remove(std::string_view dosPath) const;
  // Replaces the target, whatever the letter case of the name it exists under.
  int rename(std::string_view fromDosPath, std::string_view toDosPath) const;

 private:
  DosPaths paths_;
};

}  // namespace velgate
