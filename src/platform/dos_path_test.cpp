#include "platform/dos_path.h"

#include <sys/stat.h>

#include <utility>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/run_error.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TempDir;

TEST(DriveMap, ParsesLettersAndIgnoresJunk) {
  DriveMap m = DriveMap::parse("C=/srv/bbs/c;d=/mnt/d/;X=relative;=/nothing;E");
  EXPECT_EQ(m.rootOf('C'), "/srv/bbs/c");
  EXPECT_EQ(m.rootOf('c'), "/srv/bbs/c");
  EXPECT_EQ(m.rootOf('D'), "/mnt/d");
  EXPECT_EQ(m.rootOf('X'), "/");
  EXPECT_EQ(m.rootOf('Z'), "/");
}

// A wrong drive map shows only as files not found; the run log says which entry was wrong.
TEST(DosPathParts, TheDirectoryEndsAtTheLastSeparatorOrDriveColon) {
  const struct {
    std::string_view path, directory, name;
  } cases[] = {
      {"C:\\DOORS\\DORINFO1.DEF", "C:\\DOORS\\", "DORINFO1.DEF"},
      {"C:\\DOORS\\", "C:\\DOORS\\", ""},
      {"C:DOOR.SYS", "C:", "DOOR.SYS"},
      {"/srv/bbs/door.sys", "/srv/bbs/", "door.sys"},
      {"C:\\MAX/misc\\x", "C:\\MAX/misc\\", "x"},
      {"doors.lck", "", "doors.lck"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dosDirectoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(dosNameOf(c.path), c.name) << c.path;
  }
}

TEST(DriveMap, EveryIgnoredEntryAndMissingDirectoryIsTold) {
  TempDir dir;
  testing::makeDirs(dir / "c");
  std::vector<std::string> problems;
  DriveMap m = DriveMap::parse("C=" + (dir / "c") + ";D=" + (dir / "nowhere") + ";X=relative;E;;", &problems);
  EXPECT_EQ(m.rootOf('D'), dir / "nowhere");  // mapped all the same
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "VELGATE_DRIVES maps drive D: to " + (dir / "nowhere") + ", which is not a directory");
  EXPECT_EQ(problems[1], "VELGATE_DRIVES entry \"X=relative\" is not LETTER=/directory and is ignored (entries are "
                         "separated by ;)");
  EXPECT_EQ(problems[2], "VELGATE_DRIVES entry \"E\" is not LETTER=/directory and is ignored (entries are "
                         "separated by ;)");
}

class DosPathResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::makeDirs(dir / "c/MAX/Velgate");
    testing::makeDirs(dir / "c/doors");
    testing::makeDirs(dir / "d");
    testing::writeFile(dir / "c/MAX/Velgate/doors.lck", "");
    testing::writeFile(dir / "c/MAX/lastuser.bbs", "");
    testing::writeFile(dir / "c/MAX/LASTUSER.BBS", "");  // a case twin
  }
  DosPaths paths() const {
    return DosPaths(DriveMap::parse("C=" + (dir / "c") + ";D=" + (dir / "d")), dir / "c/MAX");
  }
  TempDir dir;
};

TEST_F(DosPathResolution, Table) {
  struct Case {
    std::string dos;
    std::string host;
  };
  std::string c = dir / "c";
  const Case cases[] = {
      {"C:\\MAX\\VELGATE\\DOORS.LCK", c + "/MAX/Velgate/doors.lck"},
      {"c:/max/velgate/Doors.lck", c + "/MAX/Velgate/doors.lck"},
      {"C:\\MAX\\VELGATE\\GWAR23.lck", c + "/MAX/Velgate/GWAR23.lck"},  // new file: as spelled
      {"C:\\NEW\\SUB\\file.txt", c + "/NEW/SUB/file.txt"},              // new directory and all after it
      {"D:\\x", dir / "d/x"},
      {"Q:\\tmp", "/tmp"},                                               // unmapped letter: "/"
      {"\\DORINFO2.DEF", c + "/DORINFO2.DEF"},                           // rooted at the current drive
      {"velgate\\doors.lck", c + "/MAX/Velgate/doors.lck"},              // relative to the current directory
      {"lastuser.bbs", c + "/MAX/lastuser.bbs"},                         // exact spelling wins
      {"LastUser.Bbs", c + "/MAX/LASTUSER.BBS"},                         // else the twin that sorts first
      {c + "/max/VELGATE/DOORS.LCK", c + "/MAX/Velgate/doors.lck"},      // host path, still matched
      {"C:\\MAX\\.\\VELGATE\\..\\lastuser.bbs", c + "/MAX/lastuser.bbs"},
      {"C:\\..\\..\\etc", c + "/etc"},                                   // ".." stops at the drive's root
      {"C:\\DOORS\\", c + "/doors/"},
  };
  DosPaths p = paths();
  for (const auto& k : cases) EXPECT_EQ(p.resolve(k.dos), k.host) << k.dos;
  // Again, with every directory already found once: the same answers.
  for (const auto& k : cases) EXPECT_EQ(p.resolve(k.dos), k.host) << k.dos << " (second time)";
}

// The spelling a path is tried in first: the drive's root and the names as
// given. Where every name exists so, it is what the walk finds too.
TEST_F(DosPathResolution, TheSpeltPathIsTheRootAndTheNamesAsGiven) {
  const std::string c = dir / "c";
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\MAX\\VELGATE\\DOORS.LCK", c + "/MAX/VELGATE/DOORS.LCK"},
      {"c:/max//velgate\\\\doors.lck", c + "/max/velgate/doors.lck"},
      {"D:\\x", dir / "d/x"},
      {"Q:\\tmp", "/tmp"},
      {"\\DORINFO2.DEF", c + "/DORINFO2.DEF"},
      {"velgate\\doors.lck", c + "/MAX/velgate/doors.lck"},
      {"/srv/bbs/OUT/", "/srv/bbs/OUT/"},
      {"C:\\DOORS\\", c + "/DOORS/"},
      {"C:", c},
      {"C:\\MAX\\.\\lastuser.bbs", ""},  // "." and ".." are the walk's alone
      {"..\\lastuser.bbs", ""},
  };
  const DosPaths p = paths();
  for (const auto& [dos, host] : cases) EXPECT_EQ(p.spelt(dos), host) << dos;
  // Once a directory was found in another spelling, its names are tried there.
  EXPECT_EQ(p.spelt("C:\\MAX\\VELGATE\\GWAR.LCK"), c + "/MAX/VELGATE/GWAR.LCK");
  EXPECT_EQ(p.resolve("C:\\MAX\\VELGATE\\DOORS.LCK"), c + "/MAX/Velgate/doors.lck");
  EXPECT_EQ(p.spelt("C:\\MAX\\VELGATE\\GWAR.LCK"), c + "/MAX/Velgate/GWAR.LCK");
  EXPECT_EQ(p.spelt("c:\\max\\velgate\\GWAR.LCK"), c + "/max/velgate/GWAR.LCK");  // another text, not yet found
}

// Every operation of the file system tries the spelling given first: the
// answer must be the walk's all the same, case twins included.
TEST_F(DosPathResolution, EveryOperationFindsTheFileTheWalkFinds) {
  const std::string c = dir / "c";
  const std::pair<const char*, std::string> cases[] = {
      {"C:\\MAX\\Velgate\\doors.lck", c + "/MAX/Velgate/doors.lck"},  // as spelt
      {"C:\\MAX\\VELGATE\\DOORS.LCK", c + "/MAX/Velgate/doors.lck"},  // in another case
      {"C:\\MAX\\lastuser.bbs", c + "/MAX/lastuser.bbs"},               // twins: each as spelt
      {"C:\\MAX\\LASTUSER.BBS", c + "/MAX/LASTUSER.BBS"},
      {"C:\\MAX\\LastUser.Bbs", c + "/MAX/LASTUSER.BBS"},               // neither: the first in order
      {"C:\\MAX\\.\\VELGATE\\..\\lastuser.bbs", c + "/MAX/lastuser.bbs"},
  };
  auto identity = [](const std::string& host) {
    struct stat st{};
    EXPECT_EQ(::stat(host.c_str(), &st), 0) << host;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  };
  PosixFileSystem fs(paths());
  for (const auto& [dos, host] : cases) {
    SCOPED_TRACE(dos);
    auto f = fs.tryOpen(dos, OpenMode::Read);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->hostPath(), host);
    EXPECT_EQ(f->identity(), identity(host));
    EXPECT_EQ(fs.identityOf(dos), identity(host));
    EXPECT_TRUE(fs.exists(dos));
    EXPECT_FALSE(fs.isDirectory(dos));
    EXPECT_FALSE(fs.isSymbolicLink(dos));
  }
  // A name missing in every spelling, and one under a missing directory, tell
  // DOS's two errors apart.
  int err = 0;
  EXPECT_FALSE(fs.tryOpen("C:\\MAX\\VELGATE\\NONE.LCK", OpenMode::Read, &err));
  EXPECT_EQ(err, dos::kFileNotFound);
  EXPECT_FALSE(fs.tryOpen("C:\\NODIR\\NONE.LCK", OpenMode::Read, &err));
  EXPECT_EQ(err, dos::kPathNotFound);
  // Removing the name nobody spelt so removes the twin found for it, not the other.
  ASSERT_EQ(fs.remove("C:\\MAX\\LastUser.Bbs"), 0);
  EXPECT_EQ(testing::listDir(dir / "c/MAX"), (std::vector<std::string>{"Velgate", "lastuser.bbs"}));
}

TEST_F(DosPathResolution, DirectoriesFoundOnceStillSeeNamesMadeLater) {
  PosixFileSystem fs(paths());
  std::string c = dir / "c";
  EXPECT_EQ(fs.resolve("C:\\MAX\\VELGATE\\GWAR.LCK"), c + "/MAX/Velgate/GWAR.LCK");
  // Another program makes the file in another spelling, and a directory that was missing.
  testing::writeFile(dir / "c/MAX/Velgate/gwar.lck", "");
  testing::makeDirs(dir / "c/New/Sub");
  EXPECT_EQ(fs.resolve("C:\\MAX\\VELGATE\\GWAR.LCK"), c + "/MAX/Velgate/gwar.lck");
  EXPECT_EQ(fs.resolve("C:\\NEW\\SUB\\file.txt"), c + "/New/Sub/file.txt");
  // A directory this program moves is looked up afresh.
  EXPECT_EQ(fs.resolve("C:\\DOORS\\x"), c + "/doors/x");
  ASSERT_EQ(fs.rename("C:\\DOORS", "C:\\GAMES"), 0);
  EXPECT_EQ(fs.resolve("C:\\GAMES\\x"), c + "/GAMES/x");
  EXPECT_EQ(fs.resolve("C:\\DOORS\\x"), c + "/DOORS/x");
}

TEST_F(DosPathResolution, CurrentDriveOutsideEveryMapIsRoot) {
  DosPaths p(DriveMap::parse("C=" + (dir / "c")), "/");
  EXPECT_EQ(p.currentDriveRoot(), "/");
  EXPECT_EQ(p.resolve("\\tmp"), "/tmp");
}

TEST_F(DosPathResolution, EverySpellingIsOneFile) {
  PosixFileSystem fs(paths());
  for (const char* name : {"C:\\MAX\\VELGATE\\doors.lck", "C:\\MAX\\VELGATE\\DOORS.LCK", "C:\\MAX\\VELGATE\\Doors.lck"}) {
    File f = fs.create(name);
    f.writeAt(0, asBytes(name));
  }
  EXPECT_EQ(testing::listDir(dir / "c/MAX/Velgate"), std::vector<std::string>{"doors.lck"});
  EXPECT_EQ(testing::readFile(dir / "c/MAX/Velgate/doors.lck"), "C:\\MAX\\VELGATE\\Doors.lck");
}

TEST_F(DosPathResolution, RenameReplacesTheExistingTwin) {
  PosixFileSystem fs(paths());
  testing::writeFile(dir / "c/MAX/Velgate/Doors.$$$", "new");
  ASSERT_EQ(fs.rename("C:\\MAX\\VELGATE\\Doors.$$$", "C:\\MAX\\VELGATE\\DOORS.LCK"), 0);
  EXPECT_EQ(testing::listDir(dir / "c/MAX/Velgate"), std::vector<std::string>{"doors.lck"});
  EXPECT_EQ(testing::readFile(dir / "c/MAX/Velgate/doors.lck"), "new");
}

TEST_F(DosPathResolution, CreateAgainstATwinCreatedMeanwhileKeepsOneFile) {
  // Another process made "DOORS.NEW" between our lookup and our create: the
  // name that sorts first survives and both writers end up in it.
  PosixFileSystem fs(paths());
  File mine = fs.create("C:\\MAX\\VELGATE\\doors.new");
  testing::writeFile(dir / "c/MAX/Velgate/DOORS.NEW", "theirs");
  File again = fs.create("C:\\MAX\\VELGATE\\Doors.New", CreateOptions{.truncate = false});
  EXPECT_EQ(again.hostPath(), dir / "c/MAX/Velgate/DOORS.NEW");
}

}  // namespace
}  // namespace velgate
