#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/run_error.h"
#include "testkit/crash_file_system.h"
#include "testkit/file_doubles.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TempDir;

constexpr std::string_view kOld = "the old file, whole\r\n";
const std::string kNew = std::string(9000, 'n') + "\r\n";  // more than a page: a write can tear

struct Installation {
  TempDir dir;
  PosixFileSystem fs{DosPaths(DriveMap{}, dir.path() + "/inst")};
  std::string at(std::string_view name) const { return dir / "inst/" + std::string(name); }
  void setUp() {
    std::filesystem::remove_all(dir / "inst");
    std::filesystem::remove_all(dir / "stash");
    testing::makeDirs(dir / "inst");
    testing::writeFile(at("MENUS.CTL"), std::string(kOld));
  }
  int replace(FileSystem& files) { return replaceFileWith(files, "MENUS.CTL", "menus.$$$", asBytes(kNew)); }
};

bool isSymlink(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Killed or cut off at any change, the target is the old file or the new one,
// whole; a second run then puts the new one in place and leaves no temporary.
TEST(FileReplacement, AtEveryChangeTheTargetIsTheOldOrTheNewFileWhole) {
  for (bool powerCut : {false, true}) {
    SCOPED_TRACE(powerCut ? "power cut" : "kill");
    Installation inst;
    const int changes = testing::dieAtEveryChange(
        inst.dir / "stash", powerCut,
        [&]() -> FileSystem& {
          inst.setUp();
          return inst.fs;
        }, [&](FileSystem& f) { inst.replace(f); },
        [&](int n) {
          SCOPED_TRACE("died at change " + std::to_string(n));
          const std::string now = testing::readFile(inst.at("MENUS.CTL"));
          EXPECT_TRUE(now == kOld || now == kNew) << now.size() << " bytes";
          EXPECT_EQ(inst.replace(inst.fs), 0);
          EXPECT_EQ(testing::readFile(inst.at("MENUS.CTL")), kNew);
          EXPECT_EQ(testing::listDir(inst.dir / "inst"), std::vector<std::string>{"MENUS.CTL"});
        });
    // create, write, sync, close, rename, directory sync
    EXPECT_EQ(changes, 6);
  }
}

// Without the directory's sync a power cut right after the rename brings the
// old file back although the replacement was reported done: the last change
// of a replacement is that sync, and a cut after it keeps the new file.
TEST(FileReplacement, ThePowerCutAfterTheCommitKeepsTheNewFile) {
  Installation inst;
  inst.setUp();
  testing::CrashFileSystem crash(inst.fs, inst.dir / "stash");
  ASSERT_EQ(inst.replace(crash), 0);
  crash.loseUnsyncedWork();
  EXPECT_EQ(testing::readFile(inst.at("MENUS.CTL")), kNew);

  // The double itself: a rename whose directory was not synced is undone.
  inst.setUp();
  testing::CrashFileSystem unsynced(inst.fs, inst.dir / "stash2");
  testing::writeFile(inst.at("new.$$$"), "new");
  ASSERT_EQ(unsynced.rename("new.$$$", "MENUS.CTL"), 0);
  unsynced.loseUnsyncedWork();
  EXPECT_EQ(testing::readFile(inst.at("MENUS.CTL")), kOld);
}

// A link planted at the target or the temporary name is replaced or removed,
// never written through; the file it points at stays as it was.
TEST(FileReplacement, APlantedLinkIsNeverWrittenThrough) {
  const char* names[] = {"MENUS.CTL", "menus.$$$"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Installation inst;
    inst.setUp();
    const std::string victim = inst.dir / "victim";
    testing::writeFile(victim, "not velgate's");
    ::unlink(inst.at(name).c_str());
    ASSERT_EQ(::symlink(victim.c_str(), inst.at(name).c_str()), 0);
    EXPECT_EQ(inst.replace(inst.fs), 0);
    EXPECT_EQ(testing::readFile(victim), "not velgate's");
    EXPECT_FALSE(isSymlink(inst.at("MENUS.CTL")));
    EXPECT_EQ(testing::readFile(inst.at("MENUS.CTL")), kNew);
    EXPECT_FALSE(testing::fileExists(inst.at("menus.$$$")));
  }
}

// Every failure on the way leaves the old file and no temporary.
TEST(FileReplacement, AFailureOnTheWayLeavesTheOldFile) {
  struct Case {
    const char* what;
    std::function<void(testing::FaultyFileSystem&)> arm;
    int code;
  };
  const Case cases[] = {
      {"the temporary cannot be created", [](auto& f) { f.refuseCreate("menus.$$$"); }, 5},
      {"the disk fills", [](auto& f) { f.diskFullAfter(4096, "menus.$$$"); }, 101},
      {"the sync fails", [](auto& f) { f.failSyncOf("menus.$$$"); }, 101},
      {"the close fails", [](auto& f) { f.failCloseOf("menus.$$$"); }, 101},
      {"the rename is refused", [](auto& f) { f.refuseRename("menus.$$$"); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    inst.setUp();
    testing::FaultyFileSystem faulty(inst.fs);
    c.arm(faulty);
    int code = 0;
    try {
      code = inst.replace(faulty);
    } catch (const RunError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(testing::readFile(inst.at("MENUS.CTL")), kOld);
    EXPECT_EQ(testing::listDir(inst.dir / "inst"), std::vector<std::string>{"MENUS.CTL"});
  }
}

TEST(FileReplacement, PermissionsAreKeptOrSetExactly) {
  Installation inst;
  inst.setUp();
  ::chmod(inst.at("MENUS.CTL").c_str(), 0640);
  ASSERT_EQ(inst.replace(inst.fs), 0);
  EXPECT_EQ(inst.fs.permissionsOf("MENUS.CTL"), 0640u);
  ReplaceOptions secret;
  secret.exactPermissions = 0600;
  ASSERT_EQ(replaceFileWith(inst.fs, "MENUS.CTL", "menus.$$$", asBytes(kNew), secret), 0);
  EXPECT_EQ(inst.fs.permissionsOf("MENUS.CTL"), 0600u);
}

TEST(FileReplacement, ACopyIsByteExact) {
  Installation inst;
  inst.setUp();
  const std::string odd = "cr only\rline\n" + std::string(70000, 'L') + "\x1A after Ctrl-Z";
  testing::writeFile(inst.at("odd.ctl"), odd);
  ASSERT_EQ(copyFileWhole(inst.fs, "odd.ctl", "COPY.CTL", "copy.$$$"), 0);
  EXPECT_EQ(testing::readFile(inst.at("COPY.CTL")), odd);
}

}  // namespace
}  // namespace velgate

namespace velgate {
namespace {

// A lock that cannot be given back (the lock service did not answer) is
// reported, never taken for released; a failing lock is its own error.
TEST(FileLockFaults, FailingLocksAndUnlocksAreReported) {
  testing::TempDir dir;
  PosixFileSystem fs(DosPaths(DriveMap{}, dir.path()));
  testing::writeFile(dir / "doors.lck", std::string(100, 'd'));
  {
    testing::FaultyFileSystem faulty(fs);
    faulty.failUnlockOf("doors.lck");
    File f = faulty.open("doors.lck", OpenMode::ReadWrite);
    FileLock lock = FileLock::acquire(f, LockKind::Exclusive);
    int code = 0;
    try {
      lock.release();
    } catch (const RunError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, 101);
  }
  {
    testing::FaultyFileSystem faulty(fs);
    faulty.failLockOf("doors.lck", 36);
    File f = faulty.open("doors.lck", OpenMode::ReadWrite);
    int code = 0;
    try {
      FileLock::acquire(f, LockKind::Shared);
    } catch (const RunError& e) {
      code = e.code();
    }
    EXPECT_EQ(code, 36);
  }
}

// A new file put over a drop file's name: whatever stood there (a file in any
// spelling, a link, nothing) is replaced by the new file itself, never written
// through, and no other name is left behind.
TEST(RenameOver, TheNewFileTakesTheNameWhateverStoodThere) {
  enum class There { File, TwinInSmallLetters, Link, Nothing };
  for (There there : {There::File, There::TwinInSmallLetters, There::Link, There::Nothing}) {
    SCOPED_TRACE(static_cast<int>(there));
    TempDir dir;
    PosixFileSystem fs(DosPaths(DriveMap{}, dir.path()));
    const std::string name = there == There::TwinInSmallLetters ? "pcboard.sys" : "PCBOARD.SYS";
    switch (there) {
      case There::File:
      case There::TwinInSmallLetters: testing::writeFile(dir / name, "the last caller's"); break;
      case There::Link:
        testing::writeFile(dir / "elsewhere", "not ours");
        ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / name).c_str()), 0);
        break;
      case There::Nothing: break;
    }
    testing::writeFile(dir / "dp00001$.tmp", "this caller's");
    struct stat made{};
    ASSERT_EQ(::stat((dir / "dp00001$.tmp").c_str(), &made), 0);
    ASSERT_EQ(fs.renameOver("dp00001$.tmp", "PCBOARD.SYS", true), 0);
    std::vector<std::string> expected{name};
    if (there == There::Link) expected.push_back("elsewhere");
    EXPECT_EQ(testing::listDir(dir.path()), expected);
    EXPECT_FALSE(isSymlink(dir / name));
    EXPECT_EQ(testing::readFile(dir / name), "this caller's");
    struct stat now{};
    ASSERT_EQ(::stat((dir / name).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, made.st_ino);  // the file made, not a copy written into the old one
    if (there == There::Link) {
      EXPECT_EQ(testing::readFile(dir / "elsewhere"), "not ours");
    }
  }
  // A directory at the name stays, and so does the new file: the rename's own error.
  TempDir dir;
  PosixFileSystem fs(DosPaths(DriveMap{}, dir.path()));
  testing::makeDirs(dir / "PCBOARD.SYS");
  testing::writeFile(dir / "dp00001$.tmp", "this caller's");
  EXPECT_NE(fs.renameOver("dp00001$.tmp", "PCBOARD.SYS", true), 0);
  EXPECT_EQ(testing::readFile(dir / "dp00001$.tmp"), "this caller's");
}

// The switch that gives a local file the discipline of shared ones: a write
// under a lock is synced before the lock goes (seen by a crash double that
// drops every unsynced write), and without the switch it is not.
TEST(SharedFileDiscipline, TheSwitchSyncsWritesBeforeTheirLockGoes) {
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "forced" : "local");
    testing::TempDir dir, stash;
    PosixFileSystem fs(DosPaths(DriveMap{}, dir.path()));
    testing::writeFile(dir / "doors.lck", "old!");
    forceSharedFileDiscipline(forced);
    testing::CrashFileSystem crash(fs, stash.path());
    File f = crash.open("doors.lck", OpenMode::ReadWrite);
    FileLock lock = FileLock::acquire(f, LockKind::Exclusive);
    f.writeAt(0, asBytes(std::string_view("new!")));
    lock.release();
    crash.loseUnsyncedWork();
    forceSharedFileDiscipline(false);
    EXPECT_EQ(testing::readFile(dir / "doors.lck"), forced ? "new!" : "old!");
  }
}

}  // namespace
}  // namespace velgate
