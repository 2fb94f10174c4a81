#include "platform/client_cache.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/statfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/posix_files.h"

namespace velgate {

namespace {


std::atomic<bool> refused{false};

// Mount points in /proc/self/mountinfo write a space, tab, newline and
// backslash as three octal digits after a backslash.
std::string unescapeMountField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      int v = 0;
      bool octal = true;
      for (std::size_t k = 1; k <= 3; ++k) {
        char c = field[i + k];
        if (c < '0' || c > '7') octal = false;
        else v = v * 8 + (c - '0');
      }
      if (octal) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool underMountPoint(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return true;
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

struct GlusterMount {
  std::string mountPoint;
  std::string root;    // the part of the volume mounted there ("/" for all of it)
  std::string source;  // "server:/volume" or "server:volume"
};

// The mount that holds `path`, when it is a GlusterFS FUSE client's.
std::optional<GlusterMount> glusterMountOf(const std::string& path) {
  const std::string table = readHostFile("/proc/self/mountinfo").value_or("");
  std::optional<GlusterMount> best;
  std::size_t bestLength = 0;
  bool bestIsGluster = false;
  for (std::size_t at = 0; at < table.size();) {
    std::size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    const std::string_view line(table.data() + at, end - at);
    at = end + 1;
    // id parent major:minor root mountpoint options [optional fields] - fstype source superoptions
    std::vector<std::string_view> fields;
    for (std::size_t pos = 0; pos < line.size();) {
      const std::size_t from = line.find_first_not_of(" \t", pos);
      if (from == std::string_view::npos) break;
      const std::size_t to = std::min(line.find_first_of(" \t", from), line.size());
      fields.push_back(line.substr(from, to - from));
      pos = to;
    }
    if (fields.size() < 6) continue;
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) continue;
    std::string root(fields[3]), mountPoint(fields[4]);
    std::string type(fields[dash + 1]), source(fields[dash + 2]);
    mountPoint = unescapeMountField(mountPoint);
    if (!underMountPoint(path, mountPoint)) continue;
    // The last of equally long mount points is the one on top.
    if (mountPoint.size() < bestLength) continue;
    bestLength = mountPoint.size();
    bestIsGluster = type == "fuse.glusterfs";
    best = GlusterMount{mountPoint, unescapeMountField(root), unescapeMountField(source)};
  }
  if (!best || !bestIsGluster) return std::nullopt;
  return best;
}

std::string volumeOf(const std::string& source) {
  std::size_t colon = source.rfind(':');
  std::string volume = colon == std::string::npos ? source : source.substr(colon + 1);
  while (!volume.empty() && volume.front() == '/') volume.erase(0, 1);
  std::size_t slash = volume.find('/');  // a subdirectory mount: "server:/volume/dir"
  if (slash != std::string::npos) volume.erase(slash);
  return volume;
}

// Whether the client's active graph holds a quick-read translator: GlusterFS
// leaves it out of the graph when performance.quick-read is off.
std::optional<bool> graphHasQuickRead(const std::string& mountPoint) {
  const std::optional<std::string> graph = readHostFile(mountPoint + "/.meta/graphs/active/volfile");
  if (!graph || graph->empty()) return std::nullopt;
  for (std::size_t from = 0; from < graph->size();) {
    std::size_t end = graph->find('\n', from);
    if (end == std::string::npos) end = graph->size();
    const std::string_view line(graph->data() + from, end - from);
    from = end + 1;
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos) continue;
    if (line.substr(at).starts_with("type performance/quick-read")) return true;
  }
  return false;
}

}  // namespace

bool dropClientCopy(int fd) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  while (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 1) != 0) {
    if (errno == EINTR) continue;
    // A descriptor open for reading only cannot ask; what it reads is never
    // written back under a lock, so only a writer's refusal is remembered.
    if (errno != EBADF) refused.store(true, std::memory_order_relaxed);
    return false;
  }
  return true;
#else
  (void)fd;
  return true;
#endif
}

bool clientCopyRefused() { return refused.load(std::memory_order_relaxed); }

std::optional<std::string> glusterQuickReadVolume(const std::string& hostPath) {
#ifdef __linux__
  struct statfs st{};
  if (statfs(hostPath.c_str(), &st) != 0 || static_cast<unsigned long>(st.f_type) != kFuseMagic) return std::nullopt;
  auto mount = glusterMountOf(hostPath);
  if (!mount) return std::nullopt;
  std::string volume = volumeOf(mount->source);
  // A mount of part of the volume (a bind mount of a subdirectory) has no .meta
  // of its own; its client is the one of the whole volume, which may not be
  // mounted here at all. Then nothing can be told, and nothing is said.
  if (mount->root != "/") return std::nullopt;
  auto quickRead = graphHasQuickRead(mount->mountPoint);
  if (!quickRead || !*quickRead) return std::nullopt;
  return volume.empty() ? std::string("VOLUME") : volume;
#else
  (void)hostPath;
  return std::nullopt;
#endif
}

std::optional<std::string> unsafeQuickReadVolume(const std::string& hostFile) {
  auto volume = glusterQuickReadVolume(hostFile);
  if (!volume) return std::nullopt;
  int fd = ::open(hostFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return volume;  // cannot ask: say what is known
  const bool dropped = dropClientCopy(fd);
  ::close(fd);
  if (dropped) return std::nullopt;
  return volume;
}

std::string quickReadWarning(const std::string& volume) {
  return "GlusterFS volume " + volume + " has quick-read on: nodes on other machines may lose counts; run \"gluster volume set " +
         volume + " performance.quick-read off\"";
}

}  // namespace velgate
