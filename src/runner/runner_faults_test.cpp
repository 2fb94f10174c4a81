// The runner's failure rows, brought about through the file system seam rather
// than by permissions (which do not stop root) or by filling a real disk.
#include <cstdio>
#include <vector>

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
    // Started by the recording runner only: a door whose commands cannot
    // start would be given back.
    ts.environment.set("COMSPEC", "/bin/sh");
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
  faulty.diskFullAfter(10, "dp00001$.tmp");  // the new drop file, beside DORINFO1.DEF
  EXPECT_EQ(run(), 101);
  EXPECT_NE(ts.allScreenText().find("Runtime error 101 at "), std::string::npos) << ts.allScreenText();
  // Granted and counted before the drop file, and given back: the door never
  // started. The door's first caller made the log; their entry is fresh again.
  std::string fresh(kEntrySize, '\0');
  fresh[0] = 35;
  fresh.replace(1, 11, "Test Caller");
  EXPECT_EQ(file("c/MAX/VELGATE/TESTDOOR.lck"), fresh);
  EXPECT_EQ(timesOpened(), 0);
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

// The log of a door one caller has entered before, on another day.
std::string knownCallerLog(std::string_view name) {
  std::string entry(kEntrySize, '\0');
  entry[0] = 35;
  entry.replace(1, name.size(), name);
  entry[36] = 1;   // lastMonth
  entry[38] = 2;   // lastDay
  entry[40] = 10;  // lastHour
  entry[44] = 4;   // totalPlays
  entry[48] = 1;   // playsToday
  return entry;
}

// A new caller's entry that the disk takes only in part, at every byte of it,
// is taken back: the log stays whole and the next caller enters.
TEST_F(RunnerFaults, AFullDiskAtEveryByteOfTheCallerLogAppendLeavesTheLogWhole) {
  const std::string before = knownCallerLog("Someone Else");
  const std::string doors = file("c/MAX/VELGATE/doors.lck");
  for (std::size_t room = 0; room < kEntrySize; ++room) {
    SCOPED_TRACE(room);
    testing::writeFile(ts.host("c/MAX/VELGATE/TESTDOOR.lck"), before);
    testing::writeFile(ts.host("c/MAX/VELGATE/doors.lck"), doors);
    ts.line.calls.clear();
    ts.console.screen().clearScreen();
    testing::FaultyFileSystem full(ts.files);
    full.diskFullAfter(static_cast<std::int64_t>(room), "TESTDOOR.lck");
    System system = ts.withFiles(full);
    EXPECT_EQ(runGuarded(system, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain), 101);
    EXPECT_NE(ts.allScreenText().find("Runtime error 101 at "), std::string::npos) << ts.allScreenText();
    EXPECT_EQ(file("c/MAX/VELGATE/TESTDOOR.lck"), before);
    EXPECT_EQ(timesOpened(), 0);
    EXPECT_TRUE(ts.line.calls.empty());  // nothing was said to the caller

    ts.console.screen().clearScreen();
    EXPECT_EQ(runGuarded(ts.system, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain), 0);
    EXPECT_EQ(file("c/MAX/VELGATE/TESTDOOR.lck").size(), 2 * kEntrySize);
    EXPECT_EQ(file("c/MAX/VELGATE/TESTDOOR.lck").substr(0, kEntrySize), before);
    EXPECT_EQ(timesOpened(), 1);
  }
}

// A record written in place that fails part way (an I/O error) is put back: the
// caller's entry and the door's count are the old ones or the new ones, never a mix.
TEST_F(RunnerFaults, ARecordWriteTornAtEveryByteIsPutBack) {
  const std::string log = knownCallerLog("Test Caller");
  const std::string doors = file("c/MAX/VELGATE/doors.lck");
  struct Case {
    const char* what;
    int nthWrite;  // the log's entry is written first, then the door's record
    std::vector<std::size_t> parts;
  };
  std::vector<std::size_t> everyEntryByte;
  for (std::size_t part = 0; part < kEntrySize; ++part) everyEntryByte.push_back(part);
  // The door's record differs from the one on disk only in its count (offsets 15 and 16).
  const Case cases[] = {{"caller entry", 1, everyEntryByte}, {"door record", 2, {0, 15, 16, 17, DoorRecord::kSize - 1}}};
  for (const Case& c : cases) {
    for (std::size_t part : c.parts) {
      SCOPED_TRACE(std::string(c.what) + " torn after " + std::to_string(part));
      testing::writeFile(ts.host("c/MAX/VELGATE/TESTDOOR.lck"), log);
      testing::writeFile(ts.host("c/MAX/VELGATE/doors.lck"), doors);
      testing::FaultyFileSystem tearing(ts.files);
      tearing.tearWriteAt(c.nthWrite, part);
      System system = ts.withFiles(tearing);
      ASSERT_EQ(runGuarded(system, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain), 101);
      EXPECT_EQ(file("c/MAX/VELGATE/doors.lck"), doors);
      if (c.nthWrite == 1) {
        EXPECT_EQ(file("c/MAX/VELGATE/TESTDOOR.lck"), log);
      }
    }
  }
}

// Each drop file is written whole beside its place and renamed there: a disk
// that fills at any byte of it leaves the old drop file as it was and nothing
// beside it, the run ends with error 101, and the next run writes it anew.
TEST_F(RunnerFaults, AFullDiskAtEveryByteOfEachDropFileLeavesTheOldOneWhole) {
  struct Kind {
    DropFileKind kind;
    const char* outputFile;
    const char* name;
  };
  const Kind kinds[] = {{DropFileKind::Pcb14, "C:\\DOORS\\PCBOARD.SYS", "PCBOARD.SYS"},
                        {DropFileKind::Pcb12, "C:\\DOORS\\PCBOARD.SYS", "PCBOARD.SYS"},
                        {DropFileKind::Dorinfo, "C:\\DOORS\\", "DORINFO1.DEF"},
                        {DropFileKind::Callinfo, "C:\\DOORS\\CALLINFO.BBS", "CALLINFO.BBS"},
                        {DropFileKind::Wwiv, "C:\\DOORS\\CHAIN.TXT", "CHAIN.TXT"}};
  const std::string old = "the drop file of the last caller\r\n";
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    DoorRecord door;
    door.name = "TESTDOOR";
    door.minWait = 0;
    door.playsPerDay = 32767;
    door.doorMode = static_cast<std::uint8_t>(k.kind);
    door.outputFile = k.outputFile;
    auto bytes = door.encode();
    testing::writeFile(ts.host("c/MAX/VELGATE/doors.lck"),
                       std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const std::string dropFile = ts.host("c/DOORS/" + std::string(k.name));
    std::remove(dropFile.c_str());
    ASSERT_EQ(runGuarded(ts.system, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain), 0);
    const std::size_t size = file("c/DOORS/" + std::string(k.name)).size();
    ASSERT_GT(size, 0u);
    for (std::size_t room = 0; room < size; ++room) {
      SCOPED_TRACE(room);
      testing::writeFile(dropFile, old);
      ts.console.screen().clearScreen();
      testing::FaultyFileSystem full(ts.files);
      full.diskFullAfter(static_cast<std::int64_t>(room), "dp00001$.tmp");
      System system = ts.withFiles(full);
      ASSERT_EQ(runGuarded(system, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain), 101);
      EXPECT_NE(ts.allScreenText().find("Runtime error 101 at "), std::string::npos);
      EXPECT_EQ(file("c/DOORS/" + std::string(k.name)), old);
      EXPECT_EQ(testing::listDir(ts.host("c/DOORS")), std::vector<std::string>{k.name});
    }
    EXPECT_EQ(runGuarded(ts.system, {"C:\\MAX\\VELGATE\\velgate", "1", "0", "1", "1", "TESTDOOR"}, velgateMain), 0);
    EXPECT_EQ(file("c/DOORS/" + std::string(k.name)).size(), size);
    std::remove(dropFile.c_str());
  }
}

TEST_F(RunnerFaults, ARunBatchCutShortByAFullDiskIsNeitherRunNorLeft) {
  faulty.diskFullAfter(5, "dr00001$.bat");
  EXPECT_EQ(run(), 101);
  EXPECT_TRUE(ts.processes.runs.empty());
  EXPECT_FALSE(testing::fileExists(ts.host("c/MAX/VELGATE/dr00001$.bat")));
  EXPECT_EQ(timesOpened(), 0);  // given back: the door never started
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
      {"dp00001$.tmp", 3, "An I/O error has occured trying to read/write the file :", false},  // DORINFO1.DEF's new file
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
