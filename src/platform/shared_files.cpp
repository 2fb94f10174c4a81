#include "platform/posix_files.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#ifdef __linux__
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif

namespace velgate {

namespace {

// Whether other machines may change the file behind this machine's caches: a
// network or distributed file system (NFS, SMB, a FUSE client such as
// GlusterFS's, Ceph...). On the local file systems named here every process
// sees one page cache, so the discipline of the POSIX file handle would only
// cost: dropping the cache of a whole doors.lck makes the next lookup read it
// from the disk.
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

#ifdef __linux__
// The file system type of each disk met so far: a run opens a handful of files
// on one or two, and asks for each file it locks. Only devices of a disk are
// kept: the numbers of the others (NFS, FUSE, tmpfs, overlays) are handed out
// again after an unmount, to whatever is mounted next.
class FileSystemTypes {
 public:
  std::optional<unsigned long> find(std::uint64_t device) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& [d, type] : known_)
      if (d == device) return type;
    return std::nullopt;
  }
  void add(std::uint64_t device, unsigned long type) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (known_.size() < 16) known_.emplace_back(device, type);
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, unsigned long>> known_;
};
FileSystemTypes fileSystemTypes;
#endif

}  // namespace

bool onSharedFileSystem(int fd, bool& fuse, const std::uint64_t* device) {
#ifdef __linux__
  if (device && major(static_cast<dev_t>(*device)) == 0) device = nullptr;
  std::optional<unsigned long> type = device ? fileSystemTypes.find(*device) : std::nullopt;
  if (!type) {
    struct statfs st{};
    if (fstatfs(fd, &st) != 0) return true;
    type = static_cast<unsigned long>(st.f_type);
    if (device) fileSystemTypes.add(*device, *type);
  }
  fuse = *type == kFuseMagic;
  if (sharedDisciplineIsForced()) return true;
  switch (*type) {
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
  (void)device;
  return true;
#endif
}

void forceSharedFileDiscipline(bool on) { sharedDisciplineForced.store(on ? 1 : 0, std::memory_order_relaxed); }

}  // namespace velgate
