// The runner's failure rows, brought about through the file system seam rather
// than by permissions (which do not stop root) or by filling a real disk.
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/program_main.h"
#include "runner/runner.h"
#include "shared/door_record.h"
#include "testkit/file_doubles.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

constexpr std::size_t kEntrySize = 50;

class RunnerFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::makeDirs(ts.host("c/MAX/VELGATE"));
    testing::makeDirs(ts.host("c/DOORS"));
    testing::writeFile(ts.host("c/MAX/VELGATE/Velgate.cfg"),
                       "Fault BBS\r\nSam\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\r\n");
    std::string caller(180, '\0');
    caller.replace(0, 11, "Test Caller");
    caller[110] = 60;  // minutes left
    testing::writeFile(ts.host("c/MAX/lastuser.bbs"), caller);
    DoorRecord door;
    door.name = "TESTDOOR";
    door.doorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
    door.outputFile = "C:\\DOORS\\DORINFO1.DEF";
    door.directExec = 1;
    door.commands[0] = "echo hello";
    auto bytes = door.encode();
    testing::writeFile(ts.host("c/MAX/VELGATE/doors.lck"),
                       std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  int run() {
    System faultySystem = ts.withFiles(faulty);
    return runGuarded(faultySystem, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain);
  }
  std::string file(std::string_view rel) const { return testing::readFile(ts.host(rel)); }
  int timesOpened() const {
    std::string d = file("c/MAX/VELGATE/doors.lck");
    return static_cast<unsigned char>(d[15]) | (static_cast<unsigned char>(d[16]) << 8);
  }

  testing::TestSystem ts;
  testing::FaultyFileSystem faulty{ts.files};
};

TEST_F(RunnerFaults, AFullDiskWhileTheDropFileIsWrittenIsRuntimeError101) {
  faulty.diskFullAfter(10, "DORINFO1.DEF");
  EXPECT_EQ(run(), 101);
  EXPECT_NE(ts.allScreenText().find("Runtime error 101 at "), std::string::npos) << ts.allScreenText();
  // The play was granted and counted before the drop file.
  EXPECT_EQ(file("c/MAX/VELGATE/TESTDOOR.lck").size(), kEntrySize);
  EXPECT_EQ(timesOpened(), 1);
  EXPECT_TRUE(ts.processes.runs.empty());
}

// A first visit's entry torn by a full disk would stop every later caller of
// the door; the log keeps only whole entries.
TEST_F(RunnerFaults, AFullDiskDuringAFirstVisitLeavesTheCallerLogWhole) {
  // The first entry is the run's first write; it goes to a temporary file
  // that becomes the log once whole, so the disk is full for every file.
  faulty.diskFullAfter(46);
  EXPECT_EQ(run(), 101);
  EXPECT_NE(ts.allScreenText().find("Runtime error 101 at "), std::string::npos) << ts.allScreenText();
  EXPECT_EQ(file("c/MAX/VELGATE/TESTDOOR.lck"), "");
  EXPECT_EQ(timesOpened(), 0);
  EXPECT_EQ(testing::listDir(ts.host("c/MAX/VELGATE")), (std::vector<std::string>{"Velgate.cfg", "doors.lck"}))
      << "no temporary file stays behind";

  // With room again the next caller enters normally.
  testing::FaultyFileSystem healthy(ts.files);
  System system = ts.withFiles(healthy);
  EXPECT_EQ(runGuarded(system, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain), 0);
  EXPECT_EQ(file("c/MAX/VELGATE/TESTDOOR.lck").size(), kEntrySize);
}

TEST_F(RunnerFaults, RefusedCreatesEndWithTheirCodes) {
  struct Case {
    const char* name;
    int code;
    const char* message;
    bool dropFileWritten;
  };
  const Case cases[] = {
      {"dr00001$.bat", 1, "Error Creating Run Batch file", true},
      {"DORINFO1.DEF", 3, "An I/O error has occured trying to read/write the file :", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ts.console.screen().clearScreen();
    std::remove(ts.host("c/MAX/VELGATE/TESTDOOR.lck").c_str());
    std::remove(ts.host("c/DOORS/DORINFO1.DEF").c_str());
    testing::FaultyFileSystem refusing(ts.files);
    refusing.refuseCreate(c.name);
    System system = ts.withFiles(refusing);
    EXPECT_EQ(runGuarded(system, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain),
              c.code);
    EXPECT_NE(ts.allScreenText().find(c.message), std::string::npos) << ts.allScreenText();
    EXPECT_EQ(testing::fileExists(ts.host("c/DOORS/DORINFO1.DEF")), c.dropFileWritten);
    // The play is recorded before the drop file and the batch.
    EXPECT_EQ(file("c/MAX/VELGATE/TESTDOOR.lck").size(), kEntrySize);
    EXPECT_TRUE(ts.processes.runs.empty());
  }
}

TEST_F(RunnerFaults, AFailingReadIsRuntimeError100AndCountsNothing) {
  faulty.refuseOpen("lastuser.bbs", 5);
  EXPECT_EQ(run(), 2);  // a lastuser.bbs that cannot be opened counts as missing
  testing::FaultyFileSystem readFails(ts.files);
  // Velgate.cfg, lastuser.bbs and doors.lck are all read before the count; one
  // of those reads fails.
  readFails.failReadAt(3);
  System system = ts.withFiles(readFails);
  ts.console.screen().clearScreen();
  EXPECT_EQ(runGuarded(system, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain), 100);
  EXPECT_NE(ts.allScreenText().find("Runtime error 100 at "), std::string::npos) << ts.allScreenText();
  EXPECT_EQ(timesOpened(), 0);
}

}  // namespace
}  // namespace velgate
