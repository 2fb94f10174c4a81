#pragma once
// Files as the programs use them: record files of fixed-size records, DOS text
// files, and fcntl locks. Every name goes through DosPaths before it touches the
// file system, so create, rename and replace never make a case twin.
//
// The file system is an interface (PosixFileSystem is the real one) so that tests
// can put a wrapper in front of it that records what a program does or makes an
// operation fail at a chosen moment: a full disk, a refused rename, a failing read.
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
  // With exclusive: a name only this program makes (a node's own temporary
  // file), taken as spelt. An existing file of that name is still refused; one
  // in another letter case is not looked for.
  bool ownName = false;
};

enum class LockKind { Shared, Exclusive };

// Which file a name or an open file is, to tell whether the file at a path is
// still the one a program holds open (it may have been replaced by a rename).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// One open file. Failures are RunErrors with DOS numbers: a failing read 100, a
// failing write 101, an operation on a closed file 103.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  virtual const std::string& hostPath() const = 0;
  virtual bool isOpen() const = 0;
  virtual std::int64_t size() = 0;
  // Up to out.size() bytes at offset; fewer only at the end of the file.
  virtual std::size_t readSomeAt(std::int64_t offset, Bytes out) = 0;
  virtual void writeAt(std::int64_t offset, ConstBytes data) = 0;
  virtual void truncate(std::int64_t length) = 0;
  // Puts what was written on the disk itself (before a rename makes it the file).
  virtual void sync() = 0;
  // The permission bits, exactly (no umask); false where the file system keeps none.
  virtual bool setPermissions(mode_t mode) = 0;
  virtual FileIdentity identity() = 0;
  // Whether other machines may change the file behind this machine's caches (a
  // network or distributed file system, or any file while the discipline is
  // forced, see forceSharedFileDiscipline).
  virtual bool sharedWithOtherMachines() = 0;
  // Written or truncated since the last sync.
  virtual bool hasUnsyncedWrites() = 0;
  // Byte-range lock; length 0 reaches to the end of the file however it grows.
  // False when `wait` is not set and another holder is in the way; a file system
  // without a lock service is run-time error 36, any other failure its own number.
  // On a file system that other machines share, what this machine cached of the
  // range is dropped once the lock is granted, so the reads under it see what
  // the last holder wrote, wherever that ran.
  virtual bool lock(LockKind kind, std::int64_t start, std::int64_t length, bool wait) = 0;
  // A failing unlock is a RunError. (FileLock::release puts what was written on
  // a shared file system first.)
  virtual void unlock(std::int64_t start, std::int64_t length) = 0;
  // A failing close is run-time error 101 (written data may not have reached the disk).
  virtual void close() = 0;
};

// Forwards everything to another handle; fault and recording handles override what they watch.
class FileHandleWrapper : public FileHandle {
 public:
  explicit FileHandleWrapper(std::shared_ptr<FileHandle> target) : target_(std::move(target)) {}
  const std::string& hostPath() const override { return target_->hostPath(); }
  bool isOpen() const override { return target_->isOpen(); }
  std::int64_t size() override { return target_->size(); }
  std::size_t readSomeAt(std::int64_t offset, Bytes out) override { return target_->readSomeAt(offset, out); }
  void writeAt(std::int64_t offset, ConstBytes data) override { target_->writeAt(offset, data); }
  void truncate(std::int64_t length) override { target_->truncate(length); }
  void sync() override { target_->sync(); }
  bool setPermissions(mode_t mode) override { return target_->setPermissions(mode); }
  FileIdentity identity() override { return target_->identity(); }
  bool sharedWithOtherMachines() override { return target_->sharedWithOtherMachines(); }
  bool hasUnsyncedWrites() override { return target_->hasUnsyncedWrites(); }
  bool lock(LockKind kind, std::int64_t start, std::int64_t length, bool wait) override {
    return target_->lock(kind, start, length, wait);
  }
  void unlock(std::int64_t start, std::int64_t length) override { target_->unlock(start, length); }
  void close() override { target_->close(); }

 protected:
  FileHandle& target() { return *target_; }

 private:
  std::shared_ptr<FileHandle> target_;
};

// An open file as the programs pass it around: moves, never copies.
class File {
 public:
  File() = default;
  explicit File(std::shared_ptr<FileHandle> handle);

  bool isOpen() const { return handle_ && handle_->isOpen(); }
  const std::string& hostPath() const { return path_; }

  std::int64_t size() const;
  // Reads exactly out.size() bytes at offset; short reads are run-time error 100.
  void readAt(std::int64_t offset, Bytes out) const;
  std::size_t readSomeAt(std::int64_t offset, Bytes out) const;
  void writeAt(std::int64_t offset, ConstBytes data);
  void truncate(std::int64_t length);
  void sync();
  bool setPermissions(mode_t mode);
  FileIdentity identity() const;
  void close();  // reports a failing close as a RunError

  // For locks, which must outlive neither more nor less than the handle they lock.
  const std::shared_ptr<FileHandle>& handle() const { return handle_; }

 private:
  FileHandle& open() const;
  std::shared_ptr<FileHandle> handle_;
  std::string path_;
};

// Byte-range fcntl lock, held until destroyed or released. The locks belong to
// the open file (open file description), so a program that opens the same file
// a second time and closes it again keeps the locks of the first. Two opens of
// one file in one program do conflict with each other, as two programs would.
// Runners on several machines sharing a network file system see each other's
// writes under these locks (see FileHandle::lock). release() reports writes that
// did not reach a shared file system (run-time error 101); the destructor
// cannot, so release a lock explicitly after writing under it.
class FileLock {
 public:
  using Kind = LockKind;
  FileLock() = default;
  // Waits for the lock. length 0 means "to the end of the file, however it grows".
  static FileLock acquire(const File& file, Kind kind, std::int64_t start = 0, std::int64_t length = 0);
  // nullopt while another holder is in the way; other failures are RunErrors.
  static std::optional<FileLock> tryAcquire(const File& file, Kind kind, std::int64_t start = 0,
                                            std::int64_t length = 0);
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();
  void release();
  bool held() const { return handle_ != nullptr; }

 private:
  FileLock(std::shared_ptr<FileHandle> handle, std::int64_t start, std::int64_t length)
      : handle_(std::move(handle)), start_(start), length_(length) {}
  std::shared_ptr<FileHandle> handle_;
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
  // The buffer must be exactly one record: anything else is refused (std::length_error).
  void read(std::int64_t k, Bytes out) const;
  void write(std::int64_t k, ConstBytes data);
  // Writes a record after the last whole one and returns its number. A write that
  // fails part way (a full disk) is cut back, so the file stays as it was.
  std::int64_t append(ConstBytes data);
  void truncate(std::int64_t records);
  void close() { file_.close(); }

 private:
  void checkSize(std::size_t size) const;
  File file_;
  std::size_t recordSize_;
};

// Writes `data` at the end of the file (at `offset`, the size it had); a write
// that fails part way is cut back to `offset` before the error goes on.
void appendWhole(File& file, std::int64_t offset, ConstBytes data);

// Writes `data` over bytes known to hold `previous` (read under the lock the
// caller holds); a write that fails part way puts `previous` back, as far as the
// disk lets it, before the error goes on: the record is the old one or the new.
void overwriteWhole(File& file, std::int64_t offset, ConstBytes data, ConstBytes previous);

// Streams the records of a file from record 0 in large reads: memory stays flat
// and a scan costs little more than reading the file once.
class RecordScanner {
 public:
  explicit RecordScanner(const File& file, std::size_t recordSize, std::int64_t firstRecord = 0);
  // False at the end. A partial last record is run-time error 100, as DOS's
  // read of a typed file reports it. `out` must be exactly one record.
  bool next(Bytes out);
  // The same without the copy: `out` views the scanner's buffer and stays valid
  // until the next call. (A record already in the buffer is handed out inline:
  // a lookup walks 100,000 of them.)
  bool nextView(ConstBytes& out) {
    if (end_ - begin_ < recordSize_) return nextViewAfterFill(out);
    out = ConstBytes(buffer_.get() + begin_, recordSize_);
    begin_ += recordSize_;
    ++index_;
    return true;
  }
  std::int64_t index() const { return index_; }  // number of the record last returned
  // A partial last record ends the scan instead (a writer killed part way
  // through an append leaves one).
  void stopAtTornTail() { stopAtTorn_ = true; }

 private:
  bool fill();
  bool nextViewAfterFill(ConstBytes& out);
  const File& file_;
  std::size_t recordSize_;
  // Left uninitialised: clearing 64 KiB that the first read overwrites was a
  // fifth of a granted entry's instructions.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t bufferSize_ = 0;
  std::size_t begin_ = 0, end_ = 0;
  std::int64_t offset_ = 0;
  std::int64_t index_ = -1;
  bool eof_ = false;
  bool stopAtTorn_ = false;
};

// DOS text file reading: a line ends at LF (a CR before it is dropped), Ctrl-Z
// ends the file, and only the first `keep` characters of a line are kept.
// Reading once the file is closed is run-time error 104.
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
// the latest on close, as run-time error 101. Writing to a writer whose file is
// closed is run-time error 105, never a silent loss of the text.
class TextWriter {
 public:
  explicit TextWriter(File file);
  ~TextWriter();
  TextWriter(TextWriter&&) = default;
  TextWriter& operator=(TextWriter&&) = default;
  void write(std::string_view text);
  void writeLine(std::string_view text);
  // Puts everything written so far on the disk itself, as before a rename
  // makes the file the one a name stands for.
  void sync();
  void close();
  // Writes what is buffered and is done with the file, leaving it open for its
  // owner (a FileReplacement that syncs, closes and renames it).
  void finish();
  File& file() { return file_; }

 private:
  void flush();
  void checkOpen() const;
  File file_;
  std::string buffer_;
  std::int64_t offset_ = 0;
  bool closed_ = false;
};

// The last open, create, remove or rename of a file system that failed: the
// name it was given, the host path it tried and the POSIX error, for the run
// log (the messages on the screen name the DOS file only).
struct FileFailure {
  std::string dosPath;
  std::string hostPath;
  int osError = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual const DosPaths& paths() const = 0;
  // Empty where a file system keeps no such record (a test double's refusals).
  virtual FileFailure lastFailure() const { return {}; }
  std::string resolve(std::string_view dosPath) const { return paths().resolve(dosPath); }

  // An existing file; nullopt with the DOS error number when it cannot be opened.
  std::optional<File> tryOpen(std::string_view dosPath, OpenMode mode, int* dosError = nullptr) {
    return openFile(dosPath, mode, dosError);
  }
  File open(std::string_view dosPath, OpenMode mode);
  // A new or replaced file, read-write. An existing file in any letter case is
  // the one opened; two processes creating the same new name end with one file.
  std::optional<File> tryCreate(std::string_view dosPath, const CreateOptions& options = {},
                                int* dosError = nullptr) {
    return createFile(dosPath, options, dosError);
  }
  File create(std::string_view dosPath, const CreateOptions& options = {});
  // Opens the file read-write, creating it empty when missing; never truncates.
  std::optional<File> tryOpenOrCreate(std::string_view dosPath, mode_t permissions = 0666,
                                      int* dosError = nullptr);

  virtual bool exists(std::string_view dosPath) = 0;
  virtual bool isDirectory(std::string_view dosPath) = 0;
  // The file a name stands for now; nullopt when there is none.
  virtual std::optional<FileIdentity> identityOf(std::string_view dosPath) = 0;
  // 0 on success, else the DOS error number.
  virtual int remove(std::string_view dosPath) = 0;
  // remove() of a name only this program makes, spelt as it makes it (a node's
  // own temporary file): no other spelling is looked for. 0, else the DOS error
  // number (2 when there is no such file).
  virtual int removeOwn(std::string_view dosPath) { return remove(dosPath); }
  // Replaces the target, whatever the letter case of the name it exists under.
  virtual int rename(std::string_view fromDosPath, std::string_view toDosPath) = 0;
  // rename() for a new file made to replace the target whole (a drop file),
  // without what some file systems add to a rename over an existing file: ext4
  // starts writing the new file's blocks out at once, a fifth of a millisecond
  // for a drop file. Where the file system can, the two files are swapped in
  // one step and the old one, now at `fromDosPath`, is removed, so the name is
  // never without a whole file. `fromOwnName`: a name only this program makes,
  // as spelt. 0, else the DOS error number.
  virtual int renameOver(std::string_view fromDosPath, std::string_view toDosPath, bool fromOwnName) {
    (void)fromOwnName;
    return rename(fromDosPath, toDosPath);
  }
  // Makes one directory, as DOS's MD does: the directory above must exist, and a
  // name that exists in any letter case is refused (5). 0 on success, else the
  // DOS error number.
  virtual int makeDirectory(std::string_view dosPath) = 0;
  // The permission bits of the file a name stands for; nullopt when there is none.
  virtual std::optional<mode_t> permissionsOf(std::string_view dosPath) = 0;
  // A second name for an existing file; fails when that name exists in any
  // letter case. 0 on success, else the DOS error number.
  virtual int link(std::string_view existingDosPath, std::string_view newDosPath) = 0;
  // Puts the directory that holds `dosPath` on the disk itself, so that a
  // rename, create or remove in it survives a power cut. 0, else the DOS error
  // number (101 when the disk did not take it).
  virtual int syncDirectoryOf(std::string_view dosPath) = 0;
  // Whether the name itself is a symbolic link (whatever it points at, if anything).
  virtual bool isSymbolicLink(std::string_view dosPath) = 0;
  // A symbolic link at newDosPath to the file targetDosPath stands for, by its
  // absolute host path (so that the link means the same from any directory);
  // fails when the new name exists in any letter case. 0 on success, else the
  // DOS error number.
  virtual int symbolicLink(std::string_view targetDosPath, std::string_view newDosPath) = 0;

  // A new file that holds `content` from the moment its name exists, so that
  // no program on any machine opens the name and finds the file empty or
  // short: written and put on the disk under a temporary name beside it, then
  // given its name in one step. False when the name exists already, in any
  // letter case (*dosError 0: another program was first), or on a failure
  // (*dosError its DOS number); no temporary file stays behind. Where the
  // file system has no hard links the name is created and written directly.
  bool createWhole(std::string_view dosPath, ConstBytes content, mode_t permissions = 0666,
                   int* dosError = nullptr);

 protected:
  virtual std::optional<File> openFile(std::string_view dosPath, OpenMode mode, int* dosError) = 0;
  virtual std::optional<File> createFile(std::string_view dosPath, const CreateOptions& options,
                                         int* dosError) = 0;
};

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(DosPaths paths) : paths_(std::move(paths)) {}
  const DosPaths& paths() const override { return paths_; }
  FileFailure lastFailure() const override { return lastFailure_; }
  bool exists(std::string_view dosPath) override;
  bool isDirectory(std::string_view dosPath) override;
  std::optional<FileIdentity> identityOf(std::string_view dosPath) override;
  int remove(std::string_view dosPath) override;
  int rename(std::string_view fromDosPath, std::string_view toDosPath) override;
  int removeOwn(std::string_view dosPath) override;
  int renameOver(std::string_view fromDosPath, std::string_view toDosPath, bool fromOwnName) override;
  int makeDirectory(std::string_view dosPath) override;
  std::optional<mode_t> permissionsOf(std::string_view dosPath) override;
  int link(std::string_view existingDosPath, std::string_view newDosPath) override;
  int syncDirectoryOf(std::string_view dosPath) override;
  bool isSymbolicLink(std::string_view dosPath) override;
  int symbolicLink(std::string_view targetDosPath, std::string_view newDosPath) override;

 protected:
  std::optional<File> openFile(std::string_view dosPath, OpenMode mode, int* dosError) override;
  std::optional<File> createFile(std::string_view dosPath, const CreateOptions& options, int* dosError) override;

 private:
  int failed(std::string_view dosPath, const std::string& hostPath, int err);
  DosPaths paths_;
  FileFailure lastFailure_;
};

// Forwards every operation to another file system; test file systems derive from it.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  const DosPaths& paths() const override { return target_.paths(); }
  FileFailure lastFailure() const override { return target_.lastFailure(); }
  bool exists(std::string_view dosPath) override { return target_.exists(dosPath); }
  bool isDirectory(std::string_view dosPath) override { return target_.isDirectory(dosPath); }
  std::optional<FileIdentity> identityOf(std::string_view dosPath) override { return target_.identityOf(dosPath); }
  int remove(std::string_view dosPath) override { return target_.remove(dosPath); }
  int rename(std::string_view fromDosPath, std::string_view toDosPath) override {
    return target_.rename(fromDosPath, toDosPath);
  }
  int makeDirectory(std::string_view dosPath) override { return target_.makeDirectory(dosPath); }
  std::optional<mode_t> permissionsOf(std::string_view dosPath) override { return target_.permissionsOf(dosPath); }
  int link(std::string_view existingDosPath, std::string_view newDosPath) override {
    return target_.link(existingDosPath, newDosPath);
  }
  int syncDirectoryOf(std::string_view dosPath) override { return target_.syncDirectoryOf(dosPath); }
  bool isSymbolicLink(std::string_view dosPath) override { return target_.isSymbolicLink(dosPath); }
  int symbolicLink(std::string_view targetDosPath, std::string_view newDosPath) override {
    return target_.symbolicLink(targetDosPath, newDosPath);
  }

 protected:
  std::optional<File> openFile(std::string_view dosPath, OpenMode mode, int* dosError) override {
    return target_.tryOpen(dosPath, mode, dosError);
  }
  std::optional<File> createFile(std::string_view dosPath, const CreateOptions& options, int* dosError) override {
    return target_.tryCreate(dosPath, options, dosError);
  }
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

// ---------------------------------------------------------------- replacing a file

// How a file is replaced, the one way every program replaces a file (a
// database, a backup, a configuration, a menu, a batch file, a bulletin, a
// drop file): the new content goes to a new file beside the target, created
// exclusively and never through a link (a leftover of a run that never ended,
// file or link, is removed first), is written whole and put on the disk, and
// is then renamed over the target, whose directory is put on the disk too.
// Until the rename the target is the old file, whole; after it, the new one.
// Whatever stood at the target's name (a symbolic link included) is replaced,
// never written through.
struct ReplaceOptions {
  // The new file's permission bits when the target does not exist yet (before the umask).
  mode_t permissions = 0666;
  // The new file keeps the bits of the file it replaces.
  bool keepTargetPermissions = true;
  // Exactly these bits, whatever the target had and the umask took (a drop
  // file with a password in it).
  std::optional<mode_t> exactPermissions;
  // Put on the disk (the file, then its directory) before the commit returns.
  // Only a file that is made anew for every use and read at once by the
  // program started next (a drop file) goes without: a power cut ends that
  // use anyway, the next one writes the file again, and readers meanwhile
  // still see the old file or the new one whole, since the rename is one step.
  bool durable = true;
  // The temporary's name is this program's alone (a node's own): see
  // CreateOptions::ownName.
  bool ownTemporaryName = false;
};

class FileReplacement {
 public:
  // The new file at `temporaryDosPath`, which must lie in the target's
  // directory; nullopt with the DOS error number when it cannot be made.
  static std::optional<FileReplacement> begin(FileSystem& files, std::string targetDosPath,
                                              std::string temporaryDosPath, const ReplaceOptions& options = {},
                                              int* dosError = nullptr);
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  ~FileReplacement();  // abandons a replacement not committed

  File& file() { return file_; }
  const std::string& temporaryPath() const { return temporary_; }
  const std::string& targetPath() const { return target_; }
  // Writes at the end of what was written so far.
  void write(ConstBytes data);
  // Writes all of `source` (from its start, 64 KiB at a time), byte for byte.
  void copyFrom(const File& source);
  // On the disk, closed, renamed over the target, the directory on the disk.
  // 0, else the DOS error number of the rename or the directory's sync (the
  // temporary file is then gone; a failed directory sync leaves the new file
  // in place). A failing sync or close is a RunError, with the temporary
  // file removed and the target untouched.
  int commit();
  // The temporary file is closed and removed; the target stays as it was.
  void abandon();

 private:
  FileReplacement(FileSystem& files, std::string target, std::string temporary, File file, bool durable,
                  bool ownTemporaryName)
      : files_(&files), target_(std::move(target)), temporary_(std::move(temporary)), file_(std::move(file)),
        durable_(durable), ownTemporaryName_(ownTemporaryName) {}
  FileSystem* files_;
  std::string target_, temporary_;
  File file_;
  bool durable_ = true;
  bool ownTemporaryName_ = false;
  std::int64_t written_ = 0;
  bool done_ = false;
};

// Makes a new file, written, synced and closed by the caller, the target:
// renamed over it, then the directory synced. 0, else the DOS error number;
// the temporary file is removed when the rename fails.
int renameIntoPlace(FileSystem& files, std::string_view temporaryDosPath, std::string_view targetDosPath);

// `content` replaces the target (see FileReplacement). 0, else the DOS error
// number of the create, rename or directory sync; write failures are RunErrors.
int replaceFileWith(FileSystem& files, std::string_view targetDosPath, std::string_view temporaryDosPath,
                    ConstBytes content, const ReplaceOptions& options = {}, int* createError = nullptr);

// A byte-exact copy of `source` replaces the target (see FileReplacement). 0,
// else the DOS error number of the open, create, rename or directory sync;
// read and write failures are RunErrors.
int copyFileWhole(FileSystem& files, std::string_view sourceDosPath, std::string_view targetDosPath,
                  std::string_view temporaryDosPath, const ReplaceOptions& options = {});

// The discipline of files that other machines share (caches dropped under a
// lock, writes synced before it goes, sizes asked past the cache) for every
// file, also on a local disk, so that its code runs where no network file
// system is at hand. Also switched on by VELGATE_SHARED_FILES=1.
void forceSharedFileDiscipline(bool on);

}  // namespace velgate
