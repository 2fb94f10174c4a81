#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/dos_text.h"

namespace velgate {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string stripTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// 0 when nothing stands at the path, else its st_mode (of the name itself, not of
// what a link points at).
mode_t modeOf(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The name that starts at or after `pos` (past any separators), with `pos` moved
// past it; empty when no name is left.
std::string_view nextName(std::string_view rest, std::size_t& pos) {
  while (pos < rest.size() && isSeparator(rest[pos])) ++pos;
  const std::size_t from = pos;
  while (pos < rest.size() && !isSeparator(rest[pos])) ++pos;
  return rest.substr(from, pos - from);
}

// The directory part of what follows the root: up to the separator before the
// last name (empty when the path has no directory part of its own).
std::string_view directoryPartOf(std::string_view rest) {
  const std::size_t lastName = rest.find_last_not_of("\\/");
  const std::size_t cut = lastName == std::string_view::npos ? std::string_view::npos : rest.find_last_of("\\/", lastName);
  return cut == std::string_view::npos || cut == 0 ? std::string_view() : rest.substr(0, cut);
}

// The byte after the prefix must be a slash, so /srv/cd is not inside /srv/c. Root "/" is handled
// apart because it already ends in one.
bool isWithin(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

}  // namespace

DriveMap DriveMap::parse(std::string_view text, std::vector<std::string>* problems) {
  DriveMap map;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view item = text.substr(pos, end - pos);
    bool taken = false;
    if (item.size() >= 3 && item[1] == '=' && item[2] == '/') {
      char d = item[0];
      d = upperCaseAscii(d);
      if (d >= 'A' && d <= 'Z') {
        std::string root = stripTrailingSlashes(std::string(item.substr(2)));
        struct stat st{};
        if (problems && (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
          problems->push_back("VELGATE_DRIVES maps drive " + std::string(1, d) + ": to " + root +
                              ", which is not a directory");
        // A missing directory is reported yet still mapped, and a later entry for the same letter
        // replaces an earlier one.
        map.roots[static_cast<std::size_t>(d - 'A')] = std::move(root);
        taken = true;
      }
    }
    if (!taken && !item.empty() && problems)
      problems->push_back("VELGATE_DRIVES entry \"" + std::string(item) +
                          "\" is not LETTER=/directory and is ignored (entries are separated by ;)");
    pos = end + 1;
  }
  return map;
}

std::string DriveMap::rootOf(char drive) const {
  drive = upperCaseAscii(drive);
  if (drive < 'A' || drive > 'Z') return "/";
  const std::string& r = roots[static_cast<std::size_t>(drive - 'A')];
  return r.empty() ? "/" : r;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::vector<std::string> caseTwins(const std::string& directory, std::string_view name) {
  std::vector<std::string> found;
  const char* at = directory.empty() ? "." : directory.c_str();
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 30))
  // The listing read straight, without the stat that opendir makes first.
  const int fd = ::open(at, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return found;
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t pos = 0; pos < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + pos);
      std::string_view entry = e->d_name;
      if (sameNameIgnoringCase(entry, name)) found.emplace_back(entry);
      pos += e->d_reclen;
    }
  }
  ::close(fd);
#else
  DIR* d = opendir(at);
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (sameNameIgnoringCase(entry, name)) found.emplace_back(entry);
  }
  closedir(d);
#endif
  std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
    bool ea = a == name, eb = b == name;
    if (ea != eb) return ea;
    return a < b;
  });
  return found;
}

DosPaths::DosPaths(DriveMap map, std::string currentDirectory)
    : map_(std::move(map)), cwd_(stripTrailingSlashes(std::move(currentDirectory))) {}

DosPaths DosPaths::fromProcess(const char* drivesSetting, std::vector<std::string>* problems) {
  // The working directory is asked for when a path first needs it: most runs
  // name every file from a drive's root (and the programs never change it).
  DosPaths paths(DriveMap::parse(drivesSetting ? drivesSetting : "", problems), std::string());
  paths.cwdAsked_ = false;
  return paths;
}

const std::string& DosPaths::currentDirectory() const {
  if (!cwdAsked_) {
    char buf[PATH_MAX];
    cwd_ = stripTrailingSlashes(getcwd(buf, sizeof buf) ? std::string(buf) : std::string("/"));
    cwdAsked_ = true;
  }
  return cwd_;
}

std::string DosPaths::currentDriveRoot() const {
  std::string best = "/";
  for (const auto& r : map_.roots) {
    if (!r.empty() && isWithin(currentDirectory(), r) && r.size() > best.size()) best = r;
  }
  return best;
}

namespace {

// Follows `rest`'s names down from `path`, each matched as DOS matches it. Once a
// name is not found, it and every later one keep the spelling given (`matching`
// turns false). Returns whether every name was a plain one ("." and ".." are not)
// and the last one found is a directory.
// `known` (when given) holds directories found before: spelt path -> found path.
// `missing` (when not empty): a host path just found not to exist, which is not
// asked about again; only the last name's own directory is read then.
bool walk(std::string& path, const std::string& root, std::string_view rest, bool& matching,
          std::unordered_map<std::string, std::string>* known, const std::string& missing = {}) {
  bool plainDirectories = true;
  mode_t lastMode = 0;
  std::size_t pos = 0;
  for (std::string_view next = nextName(rest, pos); !next.empty(); next = nextName(rest, pos)) {
    std::string name(next);
    if (name == ".") {
      plainDirectories = false;
      continue;
    }
    if (name == "..") {
      plainDirectories = false;
      if (path != root) {
        std::size_t slash = path.find_last_of('/');
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
        if (!isWithin(path, root)) path = root;
      }
      matching = modeOf(path) != 0;
      continue;
    }
    if (matching) {
      std::string exact = join(path, name);
      if (known) {
        auto it = known->find(exact);
        if (it != known->end()) {
          path = it->second;
          lastMode = S_IFDIR;
          continue;
        }
      }
      lastMode = exact == missing ? 0 : modeOf(exact);
      if (lastMode != 0) {
        if (known && S_ISDIR(lastMode)) known->emplace(exact, exact);
        path = std::move(exact);
        continue;
      }
      // The exact spelling comes first among the twins, should it have been made meanwhile.
      auto twins = caseTwins(path, name);
      if (!twins.empty()) {
        std::string found = join(path, twins.front());
        // Only a directory on the way needs to be known as one.
        lastMode = known ? modeOf(found) : 0;
        if (known && S_ISDIR(lastMode)) known->emplace(std::move(exact), found);
        path = std::move(found);
        continue;
      }
      matching = false;
    }
    path = join(path, name);
  }
  return plainDirectories && matching && S_ISDIR(lastMode);
}

}  // namespace

std::string DosPaths::resolve(std::string_view dosPath) const { return resolve(dosPath, true); }

std::string DosPaths::resolveAfterMiss(std::string_view dosPath, const std::string& missing) const {
  return resolve(dosPath, true, missing);
}

std::string DosPaths::resolveDirectories(std::string_view dosPath) const { return resolve(dosPath, false); }

void DosPaths::rememberSpelt(const SpeltPath& spelt) const {
  if (!spelt.hostDirectory.empty())
    directories_.push_back(KnownDirectories{spelt.base, std::string(spelt.directories), spelt.hostDirectory});
}

bool DosPaths::isKnownDirectory(const std::string& hostDirectory) const {
  return std::any_of(directories_.begin(), directories_.end(),
                     [&](const KnownDirectories& k) { return k.host == hostDirectory; }) ||
         std::any_of(components_.begin(), components_.end(),
                     [&](const auto& entry) { return entry.second == hostDirectory; });
}

void DosPaths::forgetDirectoriesAt(const std::string& hostPath) const {
  std::erase_if(directories_, [&](const KnownDirectories& entry) { return isWithin(entry.host, hostPath); });
  std::erase_if(components_, [&](const auto& entry) { return isWithin(entry.second, hostPath); });
}

std::string DosPaths::rootFor(std::string_view& rest) const {
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    std::string base = map_.rootOf(rest[0]);
    rest.remove_prefix(2);
    return base;
  }
  if (!rest.empty() && rest[0] == '/') return "/";
  if (!rest.empty() && rest[0] == '\\') return currentDriveRoot();
  return currentDirectory();
}

const DosPaths::KnownDirectories* DosPaths::knownDirectories(const std::string& base,
                                                              std::string_view directories) const {
  auto known = std::find_if(directories_.begin(), directories_.end(), [&](const KnownDirectories& k) {
    return k.directories == directories && k.base == base;
  });
  return known == directories_.end() ? nullptr : &*known;
}

DosPaths::SpeltPath DosPaths::speltPath(std::string_view dosPath) const {
  SpeltPath spelt;
  std::string_view rest = dosPath;
  spelt.base = rootFor(rest);
  std::string& path = spelt.host;
  path = spelt.base;
  // Directories found before stand for their names: a path stored in capitals
  // is tried in the directory stored in small letters at once.
  spelt.directories = directoryPartOf(rest);
  bool known = false;
  if (!spelt.directories.empty()) {
    if (const KnownDirectories* found = knownDirectories(spelt.base, spelt.directories)) {
      path = found->host;
      rest.remove_prefix(spelt.directories.size());
      known = true;
    }
  }
  std::size_t pos = 0;
  for (std::string_view name = nextName(rest, pos); !name.empty(); name = nextName(rest, pos)) {
    if (name == "." || name == "..") return {};  // the walk's own rules, not the kernel's
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
  }
  const bool namesDirectory = !dosPath.empty() && isSeparator(dosPath.back());
  if (namesDirectory && (path.empty() || path.back() != '/')) path += '/';
  if (!known && !namesDirectory && !spelt.directories.empty()) {
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) spelt.hostDirectory = path.substr(0, slash);
  }
  return spelt;
}

std::string DosPaths::resolve(std::string_view dosPath, bool matchLastName, const std::string& missing) const {
  std::string_view rest = dosPath;
  const std::string base = rootFor(rest);

  // The directories above the last name are resolved once per run: every file of
  // an installation lies under the same few, and finding a name that is stored in
  // capitals means reading its whole directory.
  std::string path = base;
  bool matching = true;
  std::string_view leaf = rest;
  if (const std::string_view directories = directoryPartOf(rest); !directories.empty()) {
    if (const KnownDirectories* known = knownDirectories(base, directories)) {
      path = known->host;
    } else if (walk(path, base, directories, matching, &components_)) {
      directories_.push_back(KnownDirectories{base, std::string(directories), path});
    }
    leaf = rest.substr(directories.size());
  }
  if (!matchLastName) matching = false;  // the name goes on as spelt
  walk(path, base, leaf, matching, nullptr, missing);
  // A closing separator names the directory itself; keep it so callers can tell.
  if (!dosPath.empty() && isSeparator(dosPath.back()) && path.back() != '/') path += '/';
  return path;
}

std::string_view dosDirectoryOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

std::string_view dosNameOf(std::string_view path) { return path.substr(dosDirectoryOf(path).size()); }

bool isRootedDosPath(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return true;
  return !path.empty() && (path.front() == '\\' || path.front() == '/');
}

}  // namespace velgate
