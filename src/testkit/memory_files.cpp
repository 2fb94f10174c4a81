/*
 * Keeps whole files in memory, in a map from a normalized DOS path to a shared block of bytes with
 * an inode number. Each open or create hands out a new handle on that block, so handles on the
 * same file see each other's writes at once. The map and the handles share ownership: removing,
 * renaming or replacing a file changes only the map, and a handle already open goes on with the
 * block it had. Directories are not stored but told by the spelling of the path.
 */
#include "testkit/memory_files.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_text.h"
#include "platform/run_error.h"

namespace velgate::testing {

namespace {

// The stored type is a parameter so that this local class need not name the file system's own
// type; it uses only its `bytes` and `inode`.
template <typename Stored>
class MemoryHandle final : public FileHandle {
 public:
  MemoryHandle(std::string path, std::shared_ptr<Stored> stored) : path_(std::move(path)), stored_(std::move(stored)) {}
  const std::string& hostPath() const override { return path_; }
  bool isOpen() const override { return open_; }
  std::int64_t size() override { return static_cast<std::int64_t>(data().size()); }
  std::size_t readSomeAt(std::int64_t offset, Bytes out) override {
    auto& d = data();
    if (offset < 0) throw RunError(dos::kReadPastEnd, path_);
    // Reading at or past the end gives 0 bytes, not an error, and a read across the end is short:
    // 10 bytes asked for at offset 6 of an 8-byte file give 2.
    if (static_cast<std::size_t>(offset) >= d.size()) return 0;
    std::size_t n = std::min(out.size(), d.size() - static_cast<std::size_t>(offset));
    std::memcpy(out.data(), d.data() + offset, n);
    return n;
  }
  void writeAt(std::int64_t offset, ConstBytes in) override {
    auto& d = data();
    // A file of more than a few megabytes is a run away, not a test.
    if (offset < 0 || static_cast<std::size_t>(offset) + in.size() > (8u << 20)) throw RunError(dos::kDiskWrite, path_);
    // Writing past the end fills the gap with zeros: 4 bytes at offset 10 of a 6-byte file make it
    // 14 long, with bytes 6 to 9 zero.
    if (d.size() < static_cast<std::size_t>(offset) + in.size()) d.resize(static_cast<std::size_t>(offset) + in.size());
    // An empty span may have a null pointer, which memcpy must not be given even for 0 bytes.
    if (!in.empty()) std::memcpy(d.data() + offset, in.data(), in.size());
    unsynced_ = true;
  }
  // A length beyond the present end extends the file with zeros.
  void truncate(std::int64_t length) override {
    if (length < 0 || length > (8 << 20)) throw RunError(dos::kDiskWrite, path_);
    data().resize(static_cast<std::size_t>(length));
    unsynced_ = true;
  }
  void sync() override {
    // Called only for its check: it throws if the handle is closed.
    data();
    unsynced_ = false;
  }
  bool setPermissions(mode_t) override { return open_; }
  // Built the same way as in identityOf, so a handle can be compared with a path to see whether
  // the path still leads to the same file.
  FileIdentity identity() override {
    data();
    return FileIdentity{1, stored_->inode};
  }
  // One process, one memory: no other machine sees the file.
  bool sharedWithOtherMachines() override { return false; }
  // The flag belongs to this handle alone; a sync through another handle on the same file does not
  // clear it.
  bool hasUnsyncedWrites() override { return unsynced_; }
  // Each lock on an open handle is granted, even exclusive ones that overlap, so a lock conflict
  // cannot be played out with this file system.
  bool lock(LockKind, std::int64_t, std::int64_t, bool) override {
    data();
    return true;
  }
  void unlock(std::int64_t, std::int64_t) override {}
  void close() override { open_ = false; }

 private:
  // Operations that touch the bytes go through here, which is what makes them fail with "file not
  // open" after close.
  std::vector<std::uint8_t>& data() {
    if (!open_) throw RunError(dos::kFileNotOpen, path_);
    return stored_->bytes;
  }
  std::string path_;
  std::shared_ptr<Stored> stored_;
  bool open_ = true;
  bool unsynced_ = false;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : paths_(DriveMap{}, "/") {}

// "c:/doors/a.txt" becomes "C:\DOORS\A.TXT". Nothing else is resolved, so a relative path and a
// full one are different files. Look files up in files_ only by this key.
std::string MemoryFileSystem::key(std::string_view dosPath) {
  std::string k(dosPath);
  for (char& c : k) c = c == '/' ? '\\' : upperCaseAscii(c);
  return k;
}

File MemoryFileSystem::fileFor(const std::string& k, const std::shared_ptr<Stored>& stored) {
  return File(std::make_shared<MemoryHandle<Stored>>(k, stored));
}

bool MemoryFileSystem::exists(std::string_view dosPath) { return files_.count(key(dosPath)) != 0; }

// "C:\DOORS\" and "C:" count as directories, "C:\DOORS" does not, whatever files lie below it.
bool MemoryFileSystem::isDirectory(std::string_view dosPath) {
  std::string k = key(dosPath);
  return k.empty() || k.back() == '\\' || k.back() == ':';
}

std::optional<FileIdentity> MemoryFileSystem::identityOf(std::string_view dosPath) {
  auto it = files_.find(key(dosPath));
  if (it == files_.end()) return std::nullopt;
  return FileIdentity{1, it->second->inode};
}

int MemoryFileSystem::remove(std::string_view dosPath) { return files_.erase(key(dosPath)) ? 0 : dos::kFileNotFound; }

int MemoryFileSystem::rename(std::string_view fromDosPath, std::string_view toDosPath) {
  auto it = files_.find(key(fromDosPath));
  if (it == files_.end()) return dos::kFileNotFound;
  if (isDirectory(toDosPath)) return dos::kAccessDenied;
  // The block is held before the erase, which ends the iterator. Erasing before storing also lets
  // a file be renamed to its own name; the other way round it would be lost. A file already at the
  // new name is replaced.
  auto stored = it->second;
  files_.erase(it);
  files_[key(toDosPath)] = std::move(stored);
  return 0;
}

// Makes a new block with a new inode even if the name exists, so handles opened earlier keep the
// old bytes and the identity changes.
void MemoryFileSystem::put(std::string_view dosPath, std::string_view bytes) {
  auto stored = std::make_shared<Stored>();
  stored->bytes.assign(bytes.begin(), bytes.end());
  stored->inode = nextInode_++;
  files_[key(dosPath)] = std::move(stored);
}

// A missing file and an empty one both give an empty string; exists tells them apart.
std::string MemoryFileSystem::get(std::string_view dosPath) const {
  auto it = files_.find(key(dosPath));
  if (it == files_.end()) return {};
  return std::string(it->second->bytes.begin(), it->second->bytes.end());
}

// The mode plays no part: the handle both reads and writes.
std::optional<File> MemoryFileSystem::openFile(std::string_view dosPath, OpenMode, int* dosError) {
  auto it = files_.find(key(dosPath));
  if (it == files_.end()) {
    if (dosError) *dosError = dos::kFileNotFound;
    return std::nullopt;
  }
  return fileFor(it->first, it->second);
}

std::optional<File> MemoryFileSystem::createFile(std::string_view dosPath, const CreateOptions& options,
                                                 int* dosError) {
  std::string k = key(dosPath);
  if (isDirectory(dosPath)) {
    if (dosError) *dosError = dos::kAccessDenied;
    return std::nullopt;
  }
  auto it = files_.find(k);
  if (it != files_.end()) {
    if (options.exclusive) {
      if (dosError) *dosError = dos::kAccessDenied;
      return std::nullopt;
    }
    // Emptied in place, so the inode stays and handles already open see the file shrink. With
    // neither option set, the existing bytes are kept.
    if (options.truncate) it->second->bytes.clear();
    return fileFor(k, it->second);
  }
  auto stored = std::make_shared<Stored>();
  stored->inode = nextInode_++;
  files_[k] = stored;
  return fileFor(k, stored);
}

}  // namespace velgate::testing
