#pragma once
// The caches a network file system's client keeps in user space, past what the
// kernel lets a program bypass. GlusterFS's quick-read keeps a copy of every
// small file (a doors.lck, a caller log) and serves reads from it for about a
// second, also to O_DIRECT reads and after the kernel's pages are dropped; so a
// runner that has just been granted a lock could read what this machine saw
// before another machine's holder wrote, and lose that machine's count.
#include <optional>
#include <string>

namespace velgate {

// Asks the FUSE client behind `fd` to forget its copy of the file, so that the
// next read goes to the servers. Called only for files on a FUSE mount (the
// type is known from the check that tells shared file systems from local
// ones), once a lock is granted. It is a zero-change fallocate (KEEP_SIZE, one
// byte at offset 0), which GlusterFS's caches take as a change of the file:
// quick-read drops its copy and md-cache takes the file's size fresh from the
// brick. Nothing on disk changes (at most a block is reserved where the file
// has none). False when the client refused (a read-only descriptor, a brick
// that cannot fallocate): reads may then come from the client's copy.
bool dropClientCopy(int fd);

// Whether a refused dropClientCopy happened in this process.
bool clientCopyRefused();

// The GlusterFS volume whose FUSE mount holds `hostPath`, when that mount's
// client serves reads from quick-read's copies: the volume name ("bbs" for a
// mount of "server:/bbs"), else nullopt. Read from the mount table and the
// client's own graph in the mount's .meta directory, so it costs a few reads of
// virtual files, and nothing at all for a path on a local disk (one statfs).
std::optional<std::string> glusterQuickReadVolume(const std::string& hostPath);

// For a file of an installation: the GlusterFS volume holding it when its
// client serves quick-read copies and will not drop its copy of this file when
// asked (see dropClientCopy), so that the programs of several machines would
// lose counts there; nullopt when the file is safe (a local disk, quick-read
// off, a client that drops its copies). The file must exist and be writable.
std::optional<std::string> unsafeQuickReadVolume(const std::string& hostFile);

// What to tell the sysop about that volume, naming the setting to change.
std::string quickReadWarning(const std::string& volume);

}  // namespace velgate
