#include "editor/velconf.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "editor/door_list.h"
#include "editor/door_values.h"
#include "testkit/editor_harness.h"
#include "platform/program_main.h"
#include "testkit/crash_file_system.h"
#include "testkit/file_doubles.h"

namespace velgate {
namespace {

DoorRecord door(std::string_view name) {
  DoorRecord d = newDoorDefaults();
  assignText(d.name, name);
  return d;
}

std::string bytesOf(const std::vector<DoorRecord>& doors) {
  std::string bytes;
  for (const DoorRecord& d : doors) {
    const auto raw = d.encode();
    bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  return bytes;
}

struct Velconf : editor_testing::EditorHarness {
  int run(std::string_view keys, FileSystem& files) {
    type(keys);
    System s = ts.withFiles(files);
    return runGuarded(s, {"velconf"}, velconfMain);
  }
  std::string file(std::string_view name) { return testing::readFile(ts.host(name)); }
  bool exists(std::string_view name) { return testing::fileExists(ts.host(name)); }
};

const std::vector<DoorRecord> kThree = {door("ONE"), door("TWO"), door("THREE")};
const std::vector<DoorRecord> kTwoLeft = {door("ONE"), door("THREE")};
constexpr std::string_view kDeleteThenAbort = "Down F4 \"y\" Esc";

// A failing file operation ends the run with its error number; the database
// is then either as it was before the step that failed or as that step made it,
// never in between, and DOORS.BAK still holds the start of the run.
TEST(VelconfFailures, EndWithTheRunTimeErrorAndAWholeDatabase) {
  struct Case {
    const char* what;
    std::function<void(testing::FaultyFileSystem&)> arm;
    int code;
    const std::vector<DoorRecord>* database;
  };
  const Case cases[] = {
      {"the new DOORS.BAK cannot be created", [](auto& f) { f.refuseCreate("Doorsbak.$$$"); }, 5, &kThree},
      {"the disk fills while the backup is written", [](auto& f) { f.diskFullAfter(2000, "Doorsbak.$$$"); }, 101,
       &kThree},
      {"the backup does not reach the disk", [](auto& f) { f.failSyncOf("Doorsbak.$$$"); }, 101, &kThree},
      {"the backup cannot be renamed into place", [](auto& f) { f.refuseRename("Doorsbak.$$$"); }, 5, &kThree},
      {"the temporary file cannot be created", [](auto& f) { f.refuseCreate("DOORS.$$$"); }, 5, &kThree},
      {"the disk fills while a deletion is written", [](auto& f) { f.diskFullAfter(2000, "DOORS.$$$"); }, 101,
       &kThree},
      {"the new database cannot be renamed", [](auto& f) { f.refuseRename("DOORS.$$$"); }, 5, &kThree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Velconf v;
    v.writeDoors(kThree);
    testing::writeFile(v.ts.host("DOORS.BAK"), "the backup of an earlier run");
    testing::FaultyFileSystem faulty(v.ts.files);
    c.arm(faulty);
    EXPECT_EQ(v.run(kDeleteThenAbort, faulty), c.code);
    EXPECT_EQ(v.doorsFile(), bytesOf(*c.database));
    EXPECT_FALSE(v.exists("Doors.$$$"));
    EXPECT_FALSE(v.exists("Doorsbak.$$$"));
    // The old backup stays whole until the new one is renamed over it.
    const std::string backup = v.file("DOORS.BAK");
    EXPECT_TRUE(backup == "the backup of an earlier run" || backup == bytesOf(kThree));
    // The report is written where the cursor stood, over the screen as it was.
    EXPECT_NE(v.ts.allScreenText().find("Runtime error"), std::string::npos);
  }
}

// A DOS shell that runs nothing but does what the sysop would do in it.
struct ArmingShell final : ProcessRunner {
  explicit ArmingShell(std::function<void()> action) : inShell(std::move(action)) {}
  int run(const ChildRun&) override {
    ++runs;
    inShell();
    return 0;
  }
  std::function<void()> inShell;
  int runs = 0;
};

// Esc with a DOORS.BAK that cannot be read back leaves the database as the run
// made it: nothing of the backup half copied over it.
TEST(VelconfFailures, AnUnreadableBackupAtEscLeavesTheDatabaseAsItStands) {
  struct Case {
    const char* what;
    std::function<void(testing::FaultyFileSystem&)> arm;
    int code;
  };
  const Case cases[] = {
      {"DOORS.BAK cannot be opened", [](auto& f) { f.refuseOpen("DOORS.BAK", 2); }, 2},
      {"the disk fills while the backup is copied back", [](auto& f) { f.diskFullAfter(2000, "DOORS.$$$"); }, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Velconf v;
    v.writeDoors(kThree);
    testing::FaultyFileSystem faulty(v.ts.files);
    // Armed once the deletion is done: by the DOS shell of F5.
    ArmingShell shell([&] { c.arm(faulty); });
    v.ts.environment.set("COMSPEC", "/bin/sh");
    v.type("Down F4 \"y\" F5 Esc");
    System s{v.ts.clock, v.ts.environment, faulty, shell, v.ts.console, v.ts.line};
    EXPECT_EQ(runGuarded(s, {"velconf"}, velconfMain), c.code);
    EXPECT_EQ(shell.runs, 1);
    EXPECT_EQ(v.doorsFile(), bytesOf(kTwoLeft));
    EXPECT_EQ(v.file("DOORS.BAK"), bytesOf(kThree));
    EXPECT_FALSE(v.exists("Doors.$$$"));
  }
}

// --- a kill at every step -------------------------------------------------

// Kills its own process with SIGKILL when the file operation numbered `killAt`
// (from 1, over every call of the file system and of the files it opened) is
// about to run.
class KillingFileSystem final : public FileSystemWrapper {
 public:
  KillingFileSystem(FileSystem& target, int killAt) : FileSystemWrapper(target), killAt_(killAt) {}

  void step() {
    if (++steps_ == killAt_) ::kill(::getpid(), SIGKILL);
  }

  bool exists(std::string_view p) override { return step(), FileSystemWrapper::exists(p); }
  bool isDirectory(std::string_view p) override { return step(), FileSystemWrapper::isDirectory(p); }
  std::optional<FileIdentity> identityOf(std::string_view p) override {
    return step(), FileSystemWrapper::identityOf(p);
  }
  int remove(std::string_view p) override { return step(), FileSystemWrapper::remove(p); }
  int rename(std::string_view from, std::string_view to) override {
    return step(), FileSystemWrapper::rename(from, to);
  }

 protected:
  std::optional<File> openFile(std::string_view p, OpenMode mode, int* err) override {
    step();
    return wrap(FileSystemWrapper::openFile(p, mode, err));
  }
  std::optional<File> createFile(std::string_view p, const CreateOptions& options, int* err) override {
    step();
    return wrap(FileSystemWrapper::createFile(p, options, err));
  }

 private:
  class Handle final : public FileHandleWrapper {
   public:
    Handle(KillingFileSystem& owner, std::shared_ptr<FileHandle> target)
        : FileHandleWrapper(std::move(target)), owner_(owner) {}
    std::int64_t size() override { return owner_.step(), FileHandleWrapper::size(); }
    std::size_t readSomeAt(std::int64_t o, Bytes out) override {
      return owner_.step(), FileHandleWrapper::readSomeAt(o, out);
    }
    void writeAt(std::int64_t o, ConstBytes data) override { owner_.step(), FileHandleWrapper::writeAt(o, data); }
    void truncate(std::int64_t length) override { owner_.step(), FileHandleWrapper::truncate(length); }
    void sync() override { owner_.step(), FileHandleWrapper::sync(); }
    FileIdentity identity() override { return owner_.step(), FileHandleWrapper::identity(); }
    bool lock(LockKind kind, std::int64_t start, std::int64_t length, bool wait) override {
      return owner_.step(), FileHandleWrapper::lock(kind, start, length, wait);
    }
    void unlock(std::int64_t start, std::int64_t length) override {
      owner_.step(), FileHandleWrapper::unlock(start, length);
    }
    void close() override { owner_.step(), FileHandleWrapper::close(); }

   private:
    KillingFileSystem& owner_;
  };
  std::optional<File> wrap(std::optional<File> file) {
    if (!file) return file;
    return File(std::make_shared<Handle>(*this, file->handle()));
  }
  int killAt_;
  int steps_ = 0;
};

// Runs velconf on the doors with the keys in a child process that is killed at
// file operation `killAt`; what DOORS.LCK holds afterwards, and whether the
// kill came before the run ended.
struct KilledRun {
  bool killed;
  std::string database;
};

KilledRun runKilledAt(const std::vector<DoorRecord>& doors, std::string_view keys, int killAt) {
  Velconf v;
  v.writeDoors(doors);
  v.type(keys);
  const pid_t pid = fork();
  if (pid == 0) {
    testing::closeInheritedFiles();
    KillingFileSystem killing(v.ts.files, killAt);
    System s = v.ts.withFiles(killing);
    _exit(runGuarded(s, {"velconf"}, velconfMain));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (!killed) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  return {killed, v.exists("DOORS.LCK") ? v.doorsFile() : std::string("(no DOORS.LCK)")};
}

// Whatever step of a deletion or of Esc's undo a kill interrupts, DOORS.LCK is
// the whole old database or the whole new one.
TEST(VelconfKilled, AtEveryStepOfADeletionAndOfTheUndoTheDatabaseIsWhole) {
  const std::string before = bytesOf(kThree), deleted = bytesOf(kTwoLeft);
  std::set<std::string> seen;
  int killAt = 1;
  for (;; ++killAt) {
    SCOPED_TRACE("killed at file operation " + std::to_string(killAt));
    const KilledRun r = runKilledAt(kThree, kDeleteThenAbort, killAt);
    EXPECT_TRUE(r.database == before || r.database == deleted) << testing::hex(r.database.substr(0, 64));
    seen.insert(r.database == before ? "before" : r.database == deleted ? "deleted" : "torn");
    if (!r.killed) {
      EXPECT_EQ(r.database, before);  // the run went through: Esc undid the deletion
      break;
    }
    ASSERT_LT(killAt, 2000) << "the run never ends";
  }
  // The kills fell before, within and after the deletion.
  EXPECT_EQ(seen, (std::set<std::string>{"before", "deleted"}));
  EXPECT_GT(killAt, 20);
}

// --- a kill or a power cut at every change, planted links -----------------

// Deleting a door and saving, cut off at any change to the disk (a kill, or
// a power cut that drops whatever was not synced): DOORS.LCK is the old
// database or the new one and DOORS.BAK the old backup or a whole copy of the
// database; the next run starts, and leaves no temporary file behind.
TEST(VelconfCrash, AtEveryChangeOfABackupAndADeletionEveryFileIsWhole) {
  const std::string before = bytesOf(kThree), deleted = bytesOf(kTwoLeft);
  for (bool powerCut : {false, true}) {
    SCOPED_TRACE(powerCut ? "power cut" : "kill");
    testing::TempDir stash;
    std::unique_ptr<Velconf> v;
    const int changes = testing::dieAtEveryChange(
        stash.path(), powerCut,
        [&]() -> FileSystem& {
          v = std::make_unique<Velconf>();
          v->writeDoors(kThree);
          testing::writeFile(v->ts.host("DOORS.BAK"), "the backup of an earlier run");
          v->type("Down F4 \"y\" F10");
          return v->ts.files;
        },
        [&](FileSystem& f) {
          System s = v->ts.withFiles(f);
          velconfMain(s, {"velconf"});
        },
        [&](int n) {
          SCOPED_TRACE("died at change " + std::to_string(n));
          const std::string database = v->doorsFile();
          EXPECT_TRUE(database == before || database == deleted) << database.size() << " bytes";
          const std::string backup = v->file("DOORS.BAK");
          EXPECT_TRUE(backup == "the backup of an earlier run" || backup == before) << backup.size() << " bytes";
          // The keys the dead run did not read are gone with it.
          while (v->keysLeft() > 0) v->ts.console.keys().readKey();
          EXPECT_EQ(v->run("F10", v->ts.files), 0);
          EXPECT_TRUE(v->doorsFile() == database);
          EXPECT_TRUE(v->file("DOORS.BAK") == database);
          EXPECT_EQ(testing::listDir(v->ts.dir.path()), (std::vector<std::string>{"DOORS.BAK", "DOORS.LCK", "c"}));
        });
    EXPECT_GT(changes, 10);
  }
}

// What a velconf or velhook killed while adding a door leaves (a torn last
// record, a Doors.$$$ of a deletion): the next start cuts the record off and
// removes the temporary file, under the database's lock, and says both in the
// run log; every whole record stays.
TEST(VelconfCrash, TheNextStartRepairsWhatADeadRunLeftAndSaysSo) {
  Velconf v;
  v.writeDoors(kThree);
  testing::writeFile(v.ts.host("DOORS.LCK"), v.doorsFile() + std::string(500, 'x'));
  testing::writeFile(v.ts.host("Doors.$$$"), "half a deletion");
  EXPECT_EQ(v.run("F10", v.ts.files), 0);
  EXPECT_TRUE(v.doorsFile() == bytesOf(kThree));
  EXPECT_FALSE(v.exists("Doors.$$$"));
  std::string log;
  for (const std::string& line : v.ts.logLines) log += line + "\n";
  EXPECT_NE(log.find("torn last record of 500 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("left by a program that ended part way was removed"), std::string::npos) << log;
}

// A symbolic link planted at DOORS.BAK or at a temporary name is replaced or
// removed: the file it points at is never written.
TEST(VelconfCrash, APlantedLinkIsReplacedNeverWrittenThrough) {
  for (const char* name : {"DOORS.BAK", "Doorsbak.$$$", "Doors.$$$"}) {
    SCOPED_TRACE(name);
    Velconf v;
    v.writeDoors(kThree);
    testing::TempDir elsewhere;
    const std::string victim = elsewhere / "victim";
    testing::writeFile(victim, "not velgate's");
    ASSERT_EQ(::symlink(victim.c_str(), v.ts.host(name).c_str()), 0);
    EXPECT_EQ(v.run("Down F4 \"y\" F10", v.ts.files), 0);
    EXPECT_EQ(testing::readFile(victim), "not velgate's");
    EXPECT_TRUE(v.doorsFile() == bytesOf(kTwoLeft));
    EXPECT_TRUE(v.file("DOORS.BAK") == bytesOf(kThree));
    EXPECT_EQ(testing::listDir(v.ts.dir.path()), (std::vector<std::string>{"DOORS.BAK", "DOORS.LCK", "c"}));
  }
}

// --- runners counting while the sysop works --------------------------------

constexpr int kNodes = 8, kEntriesPerNode = 60;

// Eight nodes, each a process of its own, counting entries of `name` as the
// runner does (under the record's lock, following the door where it moves).
std::vector<pid_t> startCounting(const std::string& directory, const std::string& name, std::int64_t index) {
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      testing::closeInheritedFiles();
      PosixFileSystem files(DosPaths(DriveMap{}, directory));
      int counted = 0;
      try {
        for (int i = 0; i < kEntriesPerNode; ++i) {
          auto database = DoorDatabase::open(files, "doors.lck", OpenMode::ReadWrite);
          if (database && database->countEntry(name, index)) ++counted;
          if (database) database->close();
        }
      } catch (...) {
        _exit(2);
      }
      _exit(counted == kEntriesPerNode ? 0 : 1);
    }
    nodes.push_back(pid);
  }
  return nodes;
}

void waitForNodes(const std::vector<pid_t>& nodes) {
  for (pid_t pid : nodes) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node status " << status;
  }
}

// Every entry counted while the door's form is open stays counted when the
// sysop saves it: the form writes back the field the sysop changed, and Times
// Open as it stands on the disk then.
TEST(VelconfWhileNodesCount, TheFormKeepsTheCountsMadeWhileItWasOpen) {
  Velconf v;
  std::vector<DoorRecord> doors = kThree;
  doors[0].timesOpened = 1000;
  v.writeDoors(doors);
  std::vector<pid_t> nodes;
  // In the form's DOS shell the nodes count, and the sysop waits for them.
  ArmingShell shell([&] {
    nodes = startCounting(v.ts.dir.path(), "ONE", 0);
    waitForNodes(nodes);
  });
  v.ts.environment.set("COMSPEC", "/bin/sh");
  v.type("F2 F5 Down Down \"7\" F10 F10");
  System s{v.ts.clock, v.ts.environment, v.ts.files, shell, v.ts.console, v.ts.line};
  EXPECT_EQ(runGuarded(s, {"velconf"}, velconfMain), 0) << v.ts.allScreenText();
  EXPECT_EQ(shell.runs, 1);
  const DoorRecord one = v.doorInFile(0);
  EXPECT_EQ(one.timesOpened, 1000 + kNodes * kEntriesPerNode);
  EXPECT_NE(one.playsPerDay, doors[0].playsPerDay) << "the sysop's own change is kept too";
}

// Nodes count a door while the sysop deletes the door before it and saves:
// the door moves one record up in a new file, and every count lands on it.
TEST(VelconfWhileNodesCount, ADeletionMeanwhileLosesNoCount) {
  Velconf v;
  v.writeDoors(kThree);
  std::vector<pid_t> nodes;
  ArmingShell shell([&] { nodes = startCounting(v.ts.dir.path(), "THREE", 2); });
  v.ts.environment.set("COMSPEC", "/bin/sh");
  v.type("F5 Down F4 \"y\" F10");
  System s{v.ts.clock, v.ts.environment, v.ts.files, shell, v.ts.console, v.ts.line};
  EXPECT_EQ(runGuarded(s, {"velconf"}, velconfMain), 0) << v.ts.allScreenText();
  waitForNodes(nodes);
  ASSERT_EQ(v.doorsFile().size(), 2 * DoorRecord::kSize);
  EXPECT_EQ(textOf(v.doorInFile(0).name), "ONE");
  EXPECT_EQ(textOf(v.doorInFile(1).name), "THREE");
  EXPECT_EQ(v.doorInFile(0).timesOpened, 0);
  EXPECT_EQ(v.doorInFile(1).timesOpened, kNodes * kEntriesPerNode);
}

}  // namespace
}  // namespace velgate
