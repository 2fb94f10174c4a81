#pragma once
// A file system in front of the real one that lets a program die at a chosen
// change (a create, write, truncate, sync, close, rename, remove, link or
// directory sync): that change and every later one never happen, as with a
// kill -9. What a power cut at that moment would leave can then be made of
// the files: every write not yet synced is dropped and every name change
// (create, rename, remove, link) not yet made durable by a sync of its
// directory is undone, as a test VFS does for a database.
//
// The files it keeps to undo with (the content last synced, the files a rename
// or remove took away) are hard links in a stash directory, which must lie on
// the same file system as the files and outside the directories the program
// looks at; it is emptied when the double is made.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace velgate::testing {

// What a program that died meets: not a std::exception nor a RunError, so
// that nothing in the program takes it for a failure it can handle.
struct ProgramKilled {};

class CrashFileSystem final : public FileSystemWrapper {
 public:
  CrashFileSystem(FileSystem& target, std::string stashHostDirectory);

  // The nth change from now on (from 1) is where the program dies; 0 never.
  void dieAt(int nthChange) { dieAt_ = nthChange; }
  bool died() const { return dead_; }
  int changes() const { return changes_; }
  // The power cut at the moment of death (or now): see above.
  void loseUnsyncedWork();

  int remove(std::string_view dosPath) override;
  int rename(std::string_view fromDosPath, std::string_view toDosPath) override;
  int link(std::string_view existingDosPath, std::string_view newDosPath) override;
  int syncDirectoryOf(std::string_view dosPath) override;
  int makeDirectory(std::string_view dosPath) override;

 protected:
  std::optional<File> openFile(std::string_view dosPath, OpenMode mode, int* dosError) override;
  std::optional<File> createFile(std::string_view dosPath, const CreateOptions& options, int* dosError) override;

 private:
  class Handle;
  friend class Handle;
  // Every operation first asks this: a dead program does nothing more.
  void alive() const;
  // A change: counted, and where the program dies.
  void change();
  std::string stash(const std::string& hostPath);
  // Before the first change of a file since its last sync: its content as synced.
  void rememberSynced(FileHandle& handle, const std::string& hostPath);
  void synced(FileHandle& handle);

  struct NameChange {
    enum class Kind { Created, Renamed, Removed, Linked } kind;
    std::string path;      // created, removed, linked: the name; renamed: the source
    std::string target;    // renamed: where it went
    std::string replaced;  // the stash of what the rename or remove took away; empty: nothing
  };
  struct Unsynced {
    std::string stashPath;  // a link to the file, whatever its names now
    std::string content;    // what it held at its last sync
  };

  std::string stashDir_;
  int dieAt_ = 0, changes_ = 0, stashed_ = 0;
  bool dead_ = false;
  std::vector<NameChange> nameChanges_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Unsynced> unsynced_;
};

// Kills (or, with `powerCut`, cuts the power of) `run` at its 1st change, then
// at its 2nd, and so on, until a run lives through all its changes; before
// every run `setUp` makes the files anew, after every death `check` sees what
// is left (with the number of the change the program died at); `setUp` gives
// the real file system the run goes through. Returns how
// many changes the whole run makes.
int dieAtEveryChange(const std::string& stashHostDirectory, bool powerCut,
                     const std::function<FileSystem&()>& setUp, const std::function<void(FileSystem&)>& run,
                     const std::function<void(int change)>& check);

}  // namespace velgate::testing
