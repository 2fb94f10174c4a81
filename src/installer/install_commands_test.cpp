/*
 * Checks the installer's file and command helpers against a scratch system whose C: drive is the
 * host directory "c" of the test. Each test sets up host files, calls a helper with DOS or
 * relative names, then looks at the host side again to see what was really touched. The copy tests
 * share a fixture with one source program and an empty DOORS directory, and check both the
 * returned code and the directory listing, so that a stray second file is noticed. Commands for
 * the interpreter are recorded as child runs and examined.
 */
#include "installer/install_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/file_doubles.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TestSystem;
namespace vt = velgate::testing;

// lstat does not follow a symbolic link, so a link shows up as a link here and not as the file
// behind it. A name that cannot be examined gives 0, which matches no file type.
mode_t modeOf(const std::string& hostPath) {
  struct stat st{};
  return lstat(hostPath.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(ComspecPath, ExactNameCutTo255EmptyWhenMissing) {
  FixedEnvironment env;
  EXPECT_EQ(comspecPath(env), "");
  env.set("comspec", "/bin/lower");
  env.set("COMSPECX", "/bin/longer");
  // Neither the lower-case name nor the longer one that begins with COMSPEC may answer for it.
  EXPECT_EQ(comspecPath(env), "");
  env.set("COMSPEC", std::string(300, 'c'));
  EXPECT_EQ(comspecPath(env), std::string(255, 'c'));
  env.set("COMSPEC", "C:\\COMMAND.COM");
  EXPECT_EQ(comspecPath(env), "C:\\COMMAND.COM");
}

TEST(DirectoryExists, FindsDirectoriesAndOrdinaryFilesButNotAnEmptyName) {
  TestSystem ts;
  vt::makeDirs(ts.host("c/Max/Velgate"));
  vt::writeFile(ts.host("c/DOORS"), "an ordinary file");
  // The helper drops the last character and looks for what is left, so "C:\\MAX\\VELGATE" without
  // its closing backslash becomes a search for "C:\\MAX\\VELGAT" and fails.
  struct Case {
    const char* velgateDirectory;
    bool exists;
  };
  const Case cases[] = {
      {"C:\\MAX\\VELGATE\\", true},  // in any letter case
      {"C:\\DOORS\\", true},         // a file of that name
      {"C:\\GAMES\\", false},
      {"\\", false},                 // the cleared field: the search is for ""
      {"", false},
      // The last character goes whatever it is.
      {"C:\\MAX\\VELGATEX", true},
      {"C:\\MAX\\VELGATE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(directoryExists(ts.files, c.velgateDirectory), c.exists) << c.velgateDirectory;
}

TEST(RunDosCommand, HandsTheInterpreterTheWordsOfTheLine) {
  TestSystem ts;
  ts.environment.set("COMSPEC", "/bin/comspec");
  runDosCommand(ts.system, "/bin/comspec", "/c copy velgate C:\\DOORS >> nul");
  ASSERT_EQ(ts.processes.runs.size(), 1u);
  const ChildRun& run = ts.processes.runs[0];
  EXPECT_EQ(run.program, "/bin/comspec");
  // The line is split at its blanks and nothing more: the redirection reaches the interpreter as
  // two ordinary words, and the backslash in the path is kept.
  EXPECT_EQ(run.arguments, (std::vector<std::string>{"/c", "copy", "velgate", "C:\\DOORS", ">>", "nul"}));
  EXPECT_EQ(run.environment, ts.environment.entries());
  EXPECT_EQ(ts.console.suspends(), 1) << "the terminal is handed over";
}

TEST(OwnDirectory, IsArgumentZeroUpToItsLastSeparator) {
  EXPECT_EQ(ownDirectoryOf("/usr/lib/velgate/velinstall"), "/usr/lib/velgate/");
  EXPECT_EQ(ownDirectoryOf("build/bin/velinstall"), "build/bin/");
  EXPECT_EQ(ownDirectoryOf("C:\\DIST\\INSTALL.EXE"), "C:\\DIST\\");
  // Without a separator the result is empty, which callers can put in front of a file name
  // unchanged.
  EXPECT_EQ(ownDirectoryOf("velinstall"), "");
}

TEST(FindProgramFile, CurrentDirectoryFirstThenVelinstallsOwn) {
  TestSystem ts;  // the current directory is the test's directory
  vt::makeDirs(ts.host("own"));
  vt::writeFile(ts.host("velgate"), "here");
  vt::writeFile(ts.host("own/velgate"), "own");
  vt::writeFile(ts.host("own/VELRANK"), "own");
  vt::makeDirs(ts.host("velconf"));  // a directory is no program
  vt::writeFile(ts.host("own/velconf"), "own");
  const std::string own = ts.host("own/");
  EXPECT_EQ(findProgramFile(ts.files, "velgate", own), "velgate");
  // The file on disk is VELRANK, yet the result keeps the spelling that was asked for.
  EXPECT_EQ(findProgramFile(ts.files, "velrank", own), own + "velrank");
  EXPECT_EQ(findProgramFile(ts.files, "velconf", own), own + "velconf");
  EXPECT_EQ(findProgramFile(ts.files, "velhook", own), std::nullopt);
}

class CopyProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::makeDirs(ts.host("c/DOORS"));
    vt::writeFile(ts.host("velgate"), program);
    // Setting the mode explicitly makes it independent of the umask the tests are started with.
    ASSERT_EQ(chmod(ts.host("velgate").c_str(), 0750), 0);
  }
  std::vector<std::string> doorsDir() { return vt::listDir(ts.host("c/DOORS")); }

  TestSystem ts;
  // 100003 bytes with a distinct tail, so that a copy cut short or missing its last block does not
  // compare equal.
  const std::string program = std::string(100000, 'P') + "end";
};

TEST_F(CopyProgramFileTest, TheCopyHoldsTheBytesAndTheModeOfTheSource) {
  ::umask(077);  // would take the run permission of group and others from a plain create
  EXPECT_EQ(copyProgramFile(ts.files, "velgate", "C:\\DOORS\\velgate"), 0);
  ::umask(022);
  // The umask is process-wide and is put back before the checks, so a failing one cannot leave it
  // changed for later tests.
  EXPECT_EQ(vt::readFile(ts.host("c/DOORS/velgate")), program);
  EXPECT_EQ(modeOf(ts.host("c/DOORS/velgate")) & 07777, 0750u);
  EXPECT_EQ(doorsDir(), std::vector<std::string>{"velgate"});
}

TEST_F(CopyProgramFileTest, AnOldCopyOrALinkIsReplacedNotWrittenThrough) {
  // The old copy differs from the target name in letter case only. It must be replaced under its
  // existing name, not joined by a second file.
  vt::writeFile(ts.host("c/DOORS/VELGATE"), "old");
  vt::writeFile(ts.host("elsewhere"), "keep");
  ASSERT_EQ(symlink(ts.host("elsewhere").c_str(), ts.host("c/DOORS/velrank").c_str()), 0);
  EXPECT_EQ(copyProgramFile(ts.files, "velgate", "C:\\DOORS\\velgate"), 0);
  EXPECT_EQ(copyProgramFile(ts.files, "velgate", "C:\\DOORS\\velrank"), 0);
  EXPECT_EQ(doorsDir(), (std::vector<std::string>{"VELGATE", "velrank"})) << "no case twin, no temporary";
  EXPECT_EQ(vt::readFile(ts.host("c/DOORS/VELGATE")), program);
  EXPECT_EQ(vt::readFile(ts.host("c/DOORS/velrank")), program);
  EXPECT_FALSE(S_ISLNK(modeOf(ts.host("c/DOORS/velrank"))));
  // Writing through the link would have changed this file, which lies outside the target
  // directory.
  EXPECT_EQ(vt::readFile(ts.host("elsewhere")), "keep");
}

TEST_F(CopyProgramFileTest, ASourceThatIsTheTargetIsLeftAlone) {
  // velinstall run from the Velgate directory itself.
  ASSERT_EQ(link(ts.host("velgate").c_str(), ts.host("c/DOORS/velgate").c_str()), 0);
  // The first call names the same path twice. The second reaches the same file through a hard
  // link, so comparing names would not be enough; opening the target for writing could destroy the
  // source.
  EXPECT_EQ(copyProgramFile(ts.files, "C:\\DOORS\\velgate", "C:\\DOORS\\velgate"), 0);
  EXPECT_EQ(copyProgramFile(ts.files, "velgate", "C:\\DOORS\\velgate"), 0);
  EXPECT_EQ(vt::readFile(ts.host("c/DOORS/velgate")), program);
  EXPECT_EQ(doorsDir(), std::vector<std::string>{"velgate"});
}

TEST_F(CopyProgramFileTest, AFailedCopyKeepsTheOldProgramAndLeavesNoTemporary) {
  vt::writeFile(ts.host("c/DOORS/velgate"), "old");
  vt::FaultyFileSystem faulty(ts.files);
  // The write fails after 5000 of the 100003 bytes, when part of the new program is already out.
  faulty.diskFullAfter(5000);
  EXPECT_EQ(copyProgramFile(faulty, "velgate", "C:\\DOORS\\velgate"), 101);
  EXPECT_EQ(vt::readFile(ts.host("c/DOORS/velgate")), "old");
  EXPECT_EQ(doorsDir(), std::vector<std::string>{"velgate"});

  // A missing source gives 2 and a missing target directory gives 3, so the caller can tell them
  // apart from the 101 of a full disk.
  EXPECT_EQ(copyProgramFile(ts.files, "missing", "C:\\DOORS\\missing"), 2);
  EXPECT_EQ(copyProgramFile(ts.files, "velgate", "C:\\NODIR\\velgate"), 3);
}

}  // namespace
}  // namespace velgate
