#pragma once
// Inside the platform: the POSIX file handle and the check of the file system
// it is on, which the POSIX file system opens and creates its files with.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace velgate {

// What fstat said of a file when it was opened: what never changes while it is
// open (the file itself, its kind, the file system it is on).
struct OpenedStatus {
  std::uint64_t device = 0, inode = 0;
  mode_t mode = 0;
};

// A file open on `fd`, which it owns from now on; `status` when it was taken.
File openedFile(int fd, std::string hostPath, const OpenedStatus* status = nullptr);

// Whether other machines may change the file behind this machine's caches (or
// the discipline is forced); `fuse`: set for a FUSE client's mount (GlusterFS's
// among them). `device` (when known): the file's, under which the answer is
// kept for the rest of the run, since every file of a device is on one file system.
bool onSharedFileSystem(int fd, bool& fuse, const std::uint64_t* device = nullptr);

// The type statfs gives a FUSE client's mount (GlusterFS's among them).
inline constexpr unsigned long kFuseMagic = 0x65735546;

// A small host file read whole or written whole by its host path, with no
// stream library behind it (which would bring its locale machinery into every
// program): nullopt or false when it cannot be.
std::optional<std::string> readHostFile(const std::string& path);
bool writeHostFile(const std::string& path, std::string_view bytes);

}  // namespace velgate
