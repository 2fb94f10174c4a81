#pragma once
// DOS path texts ("C:\MAX\VELGATE\doors.lck", "\DORINFO2.DEF", "doors.lck") on a
// POSIX tree. Drive letters map to host directories; every name is matched against
// what exists without regard to letter case, so one DOS file never has two spellings.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velgate {

// Host directory of each drive letter; an unmapped letter means "/".
struct DriveMap {
  std::array<std::string, 26> roots{};

  // "C=/srv/bbs/c;D=/mnt/d" (the VELGATE_DRIVES setting). Entries that are not a
  // letter, "=" and an absolute directory are ignored; `problems` gets a line for
  // each of them and for each mapped directory that is not there.
  static DriveMap parse(std::string_view text, std::vector<std::string>* problems = nullptr);
  std::string rootOf(char drive) const;  // never empty; no trailing "/" except for "/"
};

// The directory part of a DOS path (a host path too): up to and with its last
// separator or drive colon ("C:\\DOORS\\", "C:", "/srv/"); empty for a bare name.
std::string_view dosDirectoryOf(std::string_view path);
// What follows the directory part: the last name.
std::string_view dosNameOf(std::string_view path);
// Whether a path names a drive or starts at a root ("C:x", "\\x", "/x"): its
// meaning does not hang on the directory a program was started in.
bool isRootedDosPath(std::string_view path);

// ASCII letters only, as DOS file names compare.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// Names in `directory` that equal `name` ignoring case: exact spelling first, then
// the others in byte order. This fixed order decides which of several case twins
// is "the" file, in every program alike.
std::vector<std::string> caseTwins(const std::string& directory, std::string_view name);

class DosPaths {
 public:
  DosPaths(DriveMap map, std::string currentDirectory);

  // From VELGATE_DRIVES and the process's working directory.
  static DosPaths fromProcess(const char* drivesSetting, std::vector<std::string>* problems = nullptr);

  // The host path that a DOS path names. Existing components are found
  // case-insensitively; the first one that does not exist, and all after it,
  // keep the spelling given. "." is dropped, ".." never climbs above the root
  // the path started from.
  std::string resolve(std::string_view dosPath) const;
  // The same with the last name kept as spelt: for a name only this program
  // makes (a node's own temporary file), which no one else makes in another case.
  std::string resolveDirectories(std::string_view dosPath) const;
  // resolve() when the host path `missing` was just found not to exist (the
  // spelt() one, as a rule): it is not asked about again.
  std::string resolveAfterMiss(std::string_view dosPath, const std::string& missing) const;

  // The host path a DOS path names where every name in it exists as spelt (the
  // drive's root, or the directories already found for the path's own, then
  // the names as given): then it is also what resolve() finds, which tries each
  // name's own spelling first. Empty for a path with "." or ".." in it, which
  // only resolve() follows.
  struct SpeltPath {
    std::string host;
    // What rememberSpelt() keeps, should the path be found: the root and DOS
    // directory text of its directories, and their host directory (empty where
    // they are known already or the path names a directory).
    std::string base;
    std::string_view directories;  // a view into the path given
    std::string hostDirectory;
  };
  SpeltPath speltPath(std::string_view dosPath) const;
  std::string spelt(std::string_view dosPath) const { return speltPath(dosPath).host; }

  const DriveMap& driveMap() const { return map_; }
  const std::string& currentDirectory() const;
  // Root of a path that starts with a separator but names no drive: the mapped
  // drive whose directory holds the current directory, else "/".
  std::string currentDriveRoot() const;

  // `spelt`, speltPath(dosPath), was just found to exist: so are the directories
  // above it, which later paths through them need not look for again.
  void rememberSpelt(const SpeltPath& spelt) const;
  // Whether `hostDirectory` (no closing separator) is one of the directories
  // found so far.
  bool isKnownDirectory(const std::string& hostDirectory) const;

  // Forget what was found at or under `hostPath` (this program moved or removed it).
  void forgetDirectoriesAt(const std::string& hostPath) const;

 private:
  DriveMap map_;
  mutable std::string cwd_;
  mutable bool cwdAsked_ = true;  // false: not known yet (see fromProcess)
  // Drive root and DOS directory text -> the host directory it names. Only
  // directories that exist are kept; the last name of a path is looked up afresh
  // every time, since nodes create and replace files under each other's feet.
  // A handful per run, so looked through in order, with no key to build.
  struct KnownDirectories {
    std::string base, directories, host;
  };
  mutable std::vector<KnownDirectories> directories_;
  const KnownDirectories* knownDirectories(const std::string& base, std::string_view directories) const;
  // The same per name: host path spelt with a parent already found -> the directory.
  mutable std::unordered_map<std::string, std::string> components_;
  std::string resolve(std::string_view dosPath, bool matchLastName, const std::string& missing = {}) const;
  // The host directory a path's drive letter or first character stands for;
  // takes that prefix off `rest`.
  std::string rootFor(std::string_view& rest) const;
};

}  // namespace velgate
