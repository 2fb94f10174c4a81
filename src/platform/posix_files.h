#pragma once
// Inside the platform: the POSIX file handle and the check of the file system
// it is on, which the POSIX file system opens and creates its files with.
#include <string>

#include "platform/files.h"

namespace velgate {

// A file open on `fd`, which it owns from now on.
File openedFile(int fd, std::string hostPath);

// Whether other machines may change the file behind this machine's caches (or
// the discipline is forced); `fuse`: set for a FUSE client's mount (GlusterFS's
// among them).
bool onSharedFileSystem(int fd, bool& fuse);

}  // namespace velgate
