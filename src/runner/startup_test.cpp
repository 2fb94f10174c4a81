/*
 * Checks the runner's start-up, first the helpers that work on plain text and numbers, then
 * readArguments as a whole against files written under the test system's drive C. One call of
 * readArguments also fills the config and the caller record, so the tests look at those straight
 * after it. The fixture writes a good config and caller file before each of its tests, and a test
 * then changes the files it is about. Refusals arrive as ProgramExit, which exitOf turns into a
 * code; a run-time error arrives as RunError and is caught by the test itself.
 */
#include "runner/startup.h"

#include <gtest/gtest.h>

#include "platform/run_error.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

TEST(ArgumentNumber, ReadsAsValDoesAndKeepsSixteenBits) {
  struct Case {
    const char* text;
    int value;
  };
  // 38400 is above 32767, so its low 16 bits read as signed give 38400 - 65536 = -27136, and 65537
  // wraps to 1. Leading blanks are accepted but a trailing one makes the number incomplete, hence
  // 0 for "1 ".
  for (Case c : {Case{"3", 3}, Case{"  12", 12}, Case{"-5", -5}, Case{"+7", 7}, Case{"38400", -27136},
                 Case{"65536", 0}, Case{"65537", 1}, Case{"x", 0}, Case{"12x", 0}, Case{"", 0}, Case{"-", 0},
                 Case{"1 ", 0}})
    EXPECT_EQ(argumentNumber(c.text), c.value) << c.text;
}

TEST(ProgramDirectory, FoundFromTheRunnersOwnName) {
  struct Case {
    const char* arg0;
    const char* dir;
  };
  // The match is on the last path component alone: "doorgate" merely resembles the name, and a
  // directory called velgate or VELGATE.EXE does not count. The bare name also gives an empty
  // directory, the same result as a foreign name.
  for (Case c : {Case{"C:\\MAX\\VELGATE\\VELGATE.EXE", "C:\\MAX\\VELGATE\\"},
                 Case{"c:\\max\\velgate\\velgate.exe", "c:\\max\\velgate\\"},
                 Case{"/srv/bbs/velgate/velgate", "/srv/bbs/velgate/"}, Case{"./velgate", "./"},
                 Case{"velgate", ""}, Case{"/usr/bin/doorgate", ""}, Case{"/srv/velgate/other", ""},
                 Case{"C:\\VELGATE.EXE\\RUN.EXE", ""}})
    EXPECT_EQ(programDirectoryOf(c.arg0), c.dir) << c.arg0;
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::makeDirs(ts.host("c/MAX/VELGATE"));
    testing::writeFile(ts.host("c/MAX/VELGATE/Velgate.cfg"),
                       "Velgate BBS\r\nJoe\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\r\n");
    // A caller record is 180 bytes, with the name at offset 0 and the alias that displayName()
    // returns at offset 72. The zero filling ends both texts.
    std::string rec(180, '\0');
    std::string name = "John Doe";
    rec.replace(0, name.size(), name);
    rec.replace(72, 5, "Jdoe1");
    testing::writeFile(ts.host("c/MAX/LASTUSER.BBS"), rec);
  }
  // Puts argument 0 in front, so a test lists just the five arguments; its directory is where
  // SetUp placed Velgate.cfg.
  std::vector<std::string> args(std::vector<std::string> rest) {
    rest.insert(rest.begin(), "C:\\MAX\\VELGATE\\VELGATE.EXE");
    return rest;
  }
  // Returns 0 when readArguments comes back normally and leaves the message untouched then.
  // RunError is not handled here.
  int exitOf(const std::vector<std::string>& a, std::string* message = nullptr) {
    try {
      readArguments(ts.system, state, a);
      return 0;
    } catch (const ProgramExit& e) {
      if (message) *message = e.message;
      return e.code;
    }
  }
  testing::TestSystem ts;
  RunState state;
};

TEST_F(Startup, ReadsArgumentsConfigAndCaller) {
  ASSERT_EQ(exitOf(args({"0", "38400", "2", "17", "tradewarsx"})), 0);
  EXPECT_EQ(state.nodeNumber, 1);
  EXPECT_EQ(state.baudRate, -27136);
  EXPECT_EQ(state.comPort, 2);
  EXPECT_EQ(state.userNumber, 17);
  // Door names are upper-cased and cut to 8 characters, so the tenth and ninth letters of
  // "tradewarsx" are lost.
  EXPECT_EQ(state.doorName, "TRADEWAR");
  EXPECT_EQ(state.programDirectory, "C:\\MAX\\VELGATE\\");
  // The config file gives C:\MAX without a final backslash; reading it adds one, so file names can
  // be appended directly.
  EXPECT_EQ(state.config.maximusDirectory, "C:\\MAX\\");
  EXPECT_EQ(state.config.velgateDirectory, "C:\\MAX\\VELGATE\\");
  EXPECT_EQ(state.caller.name, "John Doe");
  EXPECT_EQ(state.caller.displayName(), "Jdoe1");
  // "abc" parses as 0, and node 0 counts as node 1.
  ASSERT_EQ(exitOf(args({"abc", "0", "1", "1", "GWAR23"})), 0);
  EXPECT_EQ(state.nodeNumber, 1);
}

TEST_F(Startup, Failures) {
  std::string msg;
  // Four arguments instead of five.
  EXPECT_EQ(exitOf(args({"1", "0", "1", "1"}), &msg), 1);
  EXPECT_EQ(msg, "Error in the Xtern_Dos command line ");

  std::remove(ts.host("c/MAX/LASTUSER.BBS").c_str());
  EXPECT_EQ(exitOf(args({"1", "0", "1", "1", "GWAR23"}), &msg), 2);
  EXPECT_EQ(msg, "Lastuser.bbs file not found");

  // One byte short of a full record: the file is found, but reading it is a run-time error and not
  // the "not found" exit.
  testing::writeFile(ts.host("c/MAX/lastuser.bbs"), std::string(179, 'x'));
  try {
    readArguments(ts.system, state, args({"1", "0", "1", "1", "GWAR23"}));
    FAIL() << "a short record was read";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 100);
  }

  // The short caller file is still in place, so getting exit 4 here also shows that the config is
  // read before the caller.
  std::remove(ts.host("c/MAX/VELGATE/Velgate.cfg").c_str());
  EXPECT_EQ(exitOf(args({"1", "0", "1", "1", "GWAR23"}), &msg), 4);
  EXPECT_EQ(msg, "An I/O error has occured trying to read/write the file :Velgate.cfg");
}

TEST(TaskCallerFile, TwoHexDigitsForTheTasksOfMaximus) {
  EXPECT_EQ(taskCallerFileName(1), "lastus01.bbs");
  EXPECT_EQ(taskCallerFileName(10), "lastus0a.bbs");
  EXPECT_EQ(taskCallerFileName(31), "lastus1f.bbs");
  EXPECT_EQ(taskCallerFileName(255), "lastusff.bbs");
  for (int node : {0, -1, 256, 32767}) EXPECT_FALSE(taskCallerFileName(static_cast<std::int16_t>(node))) << node;
}

// A multi-line Maximus: task n writes its caller to lastusNN.bbs, task 0 to
// lastuser.bbs. Every node must read its own caller, and a node whose file is
// missing falls back to lastuser.bbs.
TEST_F(Startup, EachNodeReadsTheCallerOfItsOwnTask) {
  auto caller = [](std::string_view name) {
    std::string rec(180, '\0');
    rec.replace(0, name.size(), name);
    return rec;
  };
  testing::writeFile(ts.host("c/MAX/LASTUSER.BBS"), caller("Task Zero"));
  // A node's own file holds the caller named after the file.
  struct Case {
    const char* node;
    const char* file;  // written for this node, in a spelling Maximus may use; null: none
    const char* name;  // the caller read
  };
  // The file is chosen by the parsed argument, not by nodeNumber: "abc" becomes node 1 but is task
  // 0, so lastus01.bbs is ignored. 300 is 12c in hexadecimal, beyond two digits, and falls back
  // too. The upper-case LASTUS0A.BBS must be found although the name is built in lower case.
  const Case cases[] = {
      {"0", nullptr, "Task Zero"},   {"0", "lastus00.bbs", "Task Zero"},      {"1", nullptr, "Task Zero"},
      {"1", "lastus01.bbs", "lastus01.bbs"}, {"10", nullptr, "Task Zero"},   {"10", "LASTUS0A.BBS", "LASTUS0A.BBS"},
      {"31", nullptr, "Task Zero"},  {"31", "lastus1f.bbs", "lastus1f.bbs"},  {"abc", "lastus01.bbs", "Task Zero"},
      {"300", "lastus12c.bbs", "Task Zero"},
  };
  for (const Case& c : cases) {
    const std::string hostFile = c.file ? ts.host(std::string("c/MAX/") + c.file) : std::string();
    if (c.file) testing::writeFile(hostFile, caller(c.file));
    ASSERT_EQ(exitOf(args({c.node, "0", "1", "1", "GWAR23"})), 0) << c.node;
    EXPECT_EQ(state.caller.name, c.name) << "node " << c.node << " with " << (c.file ? c.file : "no file of its own");
    // Removed so that a later case cannot pick up this node's file.
    if (c.file) std::remove(hostFile.c_str());
  }

  // Without lastuser.bbs a node with its own file still finds its caller, and
  // one without gets the message of a missing lastuser.bbs.
  std::remove(ts.host("c/MAX/LASTUSER.BBS").c_str());
  testing::writeFile(ts.host("c/MAX/lastus02.bbs"), caller("Node Two"));
  ASSERT_EQ(exitOf(args({"2", "0", "1", "1", "GWAR23"})), 0);
  EXPECT_EQ(state.caller.name, "Node Two");
  std::string msg;
  EXPECT_EQ(exitOf(args({"3", "0", "1", "1", "GWAR23"}), &msg), 2);
  EXPECT_EQ(msg, "Lastuser.bbs file not found");
}

TEST_F(Startup, OtherProgramNameReadsConfigFromTheCurrentDirectory) {
  // Started as "doorgate" from C:\DOORS: Velgate.cfg comes from there, and its
  // empty line 4 puts lastuser.bbs in the root of that drive.
  testing::makeDirs(ts.host("c/DOORS"));
  testing::writeFile(ts.host("c/DOORS/Velgate.cfg"), "Here\r\nA\r\nB\r\n\r\nC:\\MAX\\VELGATE\\\r\n");
  std::string rec(180, '\0');
  rec.replace(0, 4, "Root");
  testing::writeFile(ts.host("c/lastuser.bbs"), rec);
  // Drive C is the same host directory as in the fixture, but the current directory is C:\DOORS.
  // The fixture's own Velgate.cfg still exists, so reading "Here" proves which one was taken.
  PosixFileSystem inDoors(DosPaths(DriveMap::parse("C=" + ts.host("c")), ts.host("c/DOORS")));
  System sys{ts.clock, ts.environment, inDoors, ts.processes, ts.console, ts.line};
  readArguments(sys, state, {"/opt/bin/doorgate", "1", "0", "1", "1", "GWAR23"});
  EXPECT_EQ(state.programDirectory, "");
  EXPECT_EQ(state.config.bbsName, "Here");
  EXPECT_EQ(state.config.maximusDirectory, "\\");
  EXPECT_EQ(state.caller.name, "Root");
}

}  // namespace
}  // namespace velgate
