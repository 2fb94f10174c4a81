#include "runner/host_caller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/program_main.h"
#include "runner/runner.h"
#include "shared/door_record.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::hex;
using testing::makeDirs;
using testing::readFile;
using testing::writeFile;
using testing::crlf;
using testing::splitLines;

// The three kinds as the BBS packages write them, line by line from the formats.
std::string door32Fixture(std::string_view alias, std::string_view security = "90") {
  return crlf({"2",                  // comm type: telnet
               "7",                  // handle
               "19200",              // baud
               "Synchronet 3.19b",   // BBS software
               "42",                 // user record number
               "Gandalf Grey",       // real name
               std::string(alias),   // alias
               std::string(security),
               "35",                 // minutes left
               "1",                  // emulation: ANSI
               "3"});                // node
}

std::string doorSysFixture(std::string_view alias) {
  return crlf({"COM0:SOCKET5", "38400", "8", "2", "38400", "Y", "Y", "Y", "Y",
               "Bilbo Baggins",    // 10 full name
               "Hobbiton, Shire",  // 11 city
               "555-0101",         // 12 home phone
               "555-0102",         // 13 data phone
               "RING",             // 14 password
               "60",               // 15 security
               "123",              // 16 times on
               "09/22/24",         // 17 last date
               "2700",             // 18 seconds left
               "45",               // 19 minutes left
               "GR",               // 20 graphics
               "23",               // 21 page length
               "Y",                // 22 expert
               "1,2,3", "1", "12/31/99",
               "17",               // 26 record number
               "Z",
               "4",                // 28 uploads
               "9",                // 29 downloads
               "0", "9999", "09/22/90", "C:\\BBS\\MAIN\\", "C:\\BBS\\GEN\\", "The Sysop",
               std::string(alias),  // 36 alias
               "02:00", "Y", "N", "Y", "7", "0", "09/22/24", "10:00",
               "21:30",             // 45 last call time
               "9999", "0", "0", "0", "None", "0", "0"});
}

std::string dorinfoFixture(std::string_view firstName) {
  return crlf({"Middle Earth BBS", "SAM", "GAMGEE", "COM1", "38400 BAUD,N,8,1", "0",
               std::string(firstName), "BAGGINS", "BAG END", "1", "30", "50", "-1"});
}

std::vector<std::string> linesOf(const std::string& text) { return splitLines(text); }

TEST(CallerSource, KindColonPath) {
  struct Case {
    const char* setting;
    std::optional<CallerSource> source;
  };
  const Case cases[] = {
      {"door32:/sbbs/node1/door32.sys", CallerSource{HostDropFile::Door32, "/sbbs/node1/door32.sys"}},
      {"DOORSYS:C:\\BBS\\DOOR.SYS", CallerSource{HostDropFile::DoorSys, "C:\\BBS\\DOOR.SYS"}},
      {"Dorinfo:node%n/dorinfo1.def", CallerSource{HostDropFile::Dorinfo, "node%n/dorinfo1.def"}},
      {"door32:", std::nullopt},
      {"door32", std::nullopt},
      {"/sbbs/node1/door32.sys", std::nullopt},
      {"C:\\BBS\\DOOR32.SYS", std::nullopt},
      {"door.sys:/bbs/door.sys", std::nullopt},
      {"chain:/bbs/chain.txt", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseCallerSource(c.setting), c.source) << c.setting;
}

TEST(CallerSource, PercentNStandsForTheNodeArgument) {
  EXPECT_EQ(pathForNode("/sbbs/node%n/door32.sys", 3), "/sbbs/node3/door32.sys");
  EXPECT_EQ(pathForNode("C:\\NODE%n\\%n.SYS", 12), "C:\\NODE12\\12.SYS");
  EXPECT_EQ(pathForNode("/bbs/100%/door32.sys", 1), "/bbs/100%/door32.sys");
  EXPECT_EQ(pathForNode("/bbs/%N/door32.sys%", 1), "/bbs/%N/door32.sys%");
  EXPECT_EQ(pathForNode("/bbs/node%n", 0), "/bbs/node0");
}

// ------------------------------------------------------------- the mappings

TEST(HostCallerDecode, Door32) {
  HostCaller h = decodeHostCaller(HostDropFile::Door32, linesOf(door32Fixture("Mithrandir")));
  const CallerRecord& c = h.caller;
  EXPECT_EQ(c.name, "Mithrandir");  // the handle keys the caller log
  EXPECT_EQ(c.alias, "Mithrandir");
  EXPECT_EQ(c.displayName(), "Mithrandir");
  std::array<std::uint8_t, 36> raw{};
  std::string_view n = "Mithrandir";
  std::copy(n.begin(), n.end(), raw.begin());
  EXPECT_EQ(c.rawName, raw);
  EXPECT_EQ(c.securityLevel, 90);
  EXPECT_EQ(c.privilege, 0);
  EXPECT_EQ(c.timeRemaining, 35);
  EXPECT_TRUE(c.graphics());
  EXPECT_EQ(c.city, "");
  EXPECT_EQ(c.phone, "");
  EXPECT_EQ(c.password, "");
  EXPECT_EQ(c.screenWidth, 80);
  EXPECT_EQ(c.screenLength, 24);
  EXPECT_EQ(c.timesCalled, 0);
  EXPECT_EQ(c.lastCallDate, (std::array<std::uint8_t, 19>{}));
  EXPECT_EQ(h.userNumber, 42);
  EXPECT_EQ(h.baudRate, 19200);
  EXPECT_EQ(h.nodeNumber, 3);

  // Without an alias the real name is the caller.
  std::string noAlias = door32Fixture("");
  EXPECT_EQ(decodeHostCaller(HostDropFile::Door32, linesOf(noAlias)).caller.name, "Gandalf Grey");
  EXPECT_EQ(decodeHostCaller(HostDropFile::Door32, linesOf(noAlias)).caller.displayName(), "Gandalf Grey");
}

TEST(HostCallerDecode, DoorSys) {
  HostCaller h = decodeHostCaller(HostDropFile::DoorSys, linesOf(doorSysFixture("Burglar")));
  const CallerRecord& c = h.caller;
  EXPECT_EQ(c.name, "Burglar");
  EXPECT_EQ(c.alias, "Burglar");
  EXPECT_EQ(c.city, "Hobbiton, Shire");
  EXPECT_EQ(c.phone, "555-0101");
  EXPECT_EQ(c.password, "RING");
  EXPECT_EQ(c.securityLevel, 60);
  EXPECT_EQ(c.timesCalled, 123);
  EXPECT_EQ(std::string(c.lastCallDate.begin(), c.lastCallDate.end()), std::string("09/22/24 21:30\0\0\0\0\0", 19));
  EXPECT_EQ(c.timeRemaining, 45);  // line 19, not the seconds of line 18
  EXPECT_TRUE(c.graphics());
  EXPECT_EQ(c.screenLength, 23);
  EXPECT_EQ(c.helpLevel, 2);
  EXPECT_EQ(c.word166, 4);
  EXPECT_EQ(c.word168, 9);
  EXPECT_EQ(h.userNumber, 17);
  // The connection lines are not read: the arguments give it.
  EXPECT_FALSE(h.baudRate);
  EXPECT_FALSE(h.nodeNumber);

  // The 31-line form has no alias and no time of the last call.
  std::vector<std::string> lines = linesOf(doorSysFixture("Burglar"));
  lines.resize(31);
  h = decodeHostCaller(HostDropFile::DoorSys, lines);
  EXPECT_EQ(h.caller.name, "Bilbo Baggins");
  EXPECT_EQ(h.caller.alias, "");
  EXPECT_EQ(std::string(h.caller.lastCallDate.begin(), h.caller.lastCallDate.end()),
            std::string("09/22/24") + std::string(11, '\0'));
}

TEST(HostCallerDecode, DoorSysGraphicsAndExpert) {
  struct Case {
    const char* graphics;
    const char* expert;
    bool ansi;
    std::int16_t helpLevel;
  };
  for (Case k : {Case{"GR", "Y", true, 2}, Case{"RIP", "y", true, 2}, Case{"NG", "N", false, 0},
                 Case{"7E", "", false, 0}, Case{"gr", "Yes", true, 2}}) {
    std::vector<std::string> lines = linesOf(doorSysFixture("Burglar"));
    lines[19] = k.graphics;
    lines[21] = k.expert;
    HostCaller h = decodeHostCaller(HostDropFile::DoorSys, lines);
    EXPECT_EQ(h.caller.graphics(), k.ansi) << k.graphics;
    EXPECT_EQ(h.caller.helpLevel, k.helpLevel) << k.expert;
  }
}

TEST(HostCallerDecode, Dorinfo) {
  HostCaller h = decodeHostCaller(HostDropFile::Dorinfo, linesOf(dorinfoFixture("FRODO")));
  const CallerRecord& c = h.caller;
  EXPECT_EQ(c.name, "FRODO BAGGINS");
  EXPECT_EQ(c.alias, "");
  EXPECT_EQ(c.city, "BAG END");
  EXPECT_TRUE(c.graphics());
  EXPECT_EQ(c.securityLevel, 30);
  EXPECT_EQ(c.timeRemaining, 50);
  EXPECT_FALSE(h.userNumber);
  EXPECT_FALSE(h.baudRate);
  EXPECT_FALSE(h.nodeNumber);

  // A one-word name stands on line 7 (most writers) or line 8 (Velgate's own files).
  std::vector<std::string> lines = linesOf(dorinfoFixture("GANDALF"));
  lines[7] = "";
  EXPECT_EQ(decodeHostCaller(HostDropFile::Dorinfo, lines).caller.name, "GANDALF");
  lines[6] = "";
  lines[7] = "GANDALF";
  EXPECT_EQ(decodeHostCaller(HostDropFile::Dorinfo, lines).caller.name, "GANDALF");
  for (const char* graphics : {"0", "", "2"}) {
    lines[9] = graphics;
    EXPECT_EQ(decodeHostCaller(HostDropFile::Dorinfo, lines).caller.graphics(), std::string(graphics) == "2")
        << graphics;
  }
}

// DOOR32.SYS's connection: a local comm type is a local caller whatever the rate
// says, a remote one never gets the local rate 0; the rate in full is the
// caller's link, the stored files get the runner's 16-bit form of it.
TEST(HostCallerDecode, Door32Connection) {
  struct Case {
    const char* comm;
    const char* baud;
    const char* node;
    std::optional<std::int16_t> rate;
    std::optional<std::int64_t> fullRate;
    std::optional<std::int16_t> nodeNumber;
  };
  const Case cases[] = {
      {"0", "38400", "1", 0, 0, 1},
      {"2", "19200", "12", 19200, 19200, 12},
      {"1", "2400", "3", 2400, 2400, 3},
      {"2", "0", "3", -27136, 38400, 3},
      {"2", "", "3", -27136, 38400, 3},
      {"2", "-5", "3", -27136, 38400, 3},
      {"2", "38400", "3", -27136, 38400, 3},
      {"2", "115200", "3", -15872, 115200, 3},
      {"2", "65536", "3", -27136, 65536, 3},
      {"2", "99999999999", "3", -1, 0x7FFFFFFF, 3},
      {"", "19200", "0", std::nullopt, std::nullopt, std::nullopt},
      {"x", "19200", "40000", std::nullopt, std::nullopt, std::nullopt},
      {"3", "9600", "-2", 9600, 9600, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = linesOf(door32Fixture("Mithrandir"));
    lines[0] = c.comm;
    lines[2] = c.baud;
    lines[10] = c.node;
    HostCaller h = decodeHostCaller(HostDropFile::Door32, lines);
    EXPECT_EQ(h.baudRate, c.rate) << c.comm << " " << c.baud;
    EXPECT_EQ(h.rate, c.fullRate) << c.comm << " " << c.baud;
    EXPECT_EQ(h.nodeNumber, c.nodeNumber) << c.node;
  }
}

// ------------------------------------------------------ short and bad files

class HostCallerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    makeDirs(ts.host("c/BBS"));
    state.nodeArgument = 3;
    state.nodeNumber = 3;
    state.baudRate = 2400;
    state.userNumber = 5;
  }
  // The caller the runner takes from `bytes` written as the file of `kind`.
  CallerRecord read(HostDropFile kind, std::string_view bytes) {
    writeFile(ts.host("c/BBS/DROP.SYS"), bytes);
    readHostCaller(ts.system, state, CallerSource{kind, "C:\\BBS\\DROP.SYS"});
    return state.caller;
  }
  testing::TestSystem ts;
  RunState state;
};

TEST_F(HostCallerFile, ShortEmptyBinaryAndOverlongFilesGiveTheDefaults) {
  const std::string longName(1000, 'N');
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
  struct Case {
    const char* what;
    HostDropFile kind;
    std::string bytes;
    std::string name;
    std::uint16_t minutes;
    std::optional<std::uint16_t> security;
  };
  const Case cases[] = {
      {"empty DOOR32.SYS", HostDropFile::Door32, "", "", 0xFFFF, std::nullopt},
      {"empty DOOR.SYS", HostDropFile::DoorSys, "", "", 0xFFFF, std::nullopt},
      {"empty DORINFO", HostDropFile::Dorinfo, "", "", 0xFFFF, std::nullopt},
      {"DOOR32.SYS cut after the alias", HostDropFile::Door32, door32Fixture("Mithrandir").substr(0, 61),
       "Mithrandir", 0xFFFF, std::nullopt},
      {"DOOR32.SYS without line ends", HostDropFile::Door32, "2 7 19200 Synchronet 42 Gandalf", "", 0xFFFF,
       std::nullopt},
      {"DOOR.SYS of 12 lines", HostDropFile::DoorSys,
       crlf({"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "Short File", "Town", "555"}), "Short File",
       0xFFFF, std::nullopt},
      {"binary DOOR.SYS", HostDropFile::DoorSys, binary, "", 0xFFFF, std::nullopt},
      {"DORINFO with NULs in its name", HostDropFile::Dorinfo,
       crlf({"B", "S", "O", "COM1", "0 BAUD", "0", std::string("FRO\0DO", 6), std::string("\0", 1), "", "",
             "abc", "-5"}),
       "FRO", 0, std::nullopt},
      {"DORINFO with overlong lines", HostDropFile::Dorinfo,
       crlf({"B", "S", "O", "COM1", "0 BAUD", "0", longName, longName, longName, "1", "99999999999999999999999",
             "99999"}),
       std::string(36, 'N'), 0xFFFF, 0xFFFF},
      {"DOOR32.SYS with a Ctrl-Z after the alias", HostDropFile::Door32,
       crlf({"0", "0", "0", "X", "1", "Real", "Handle"}) + "\x1A" + crlf({"250", "30", "1", "1"}), "Handle", 0xFFFF,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CallerRecord caller = read(c.kind, c.bytes);
    EXPECT_EQ(caller.name, c.name);
    EXPECT_LE(caller.name.size(), 36u);
    EXPECT_EQ(caller.timeRemaining, c.minutes);
    EXPECT_EQ(caller.securityLevel, c.security);
    EXPECT_LE(caller.city.size(), 36u);
    EXPECT_EQ(caller.screenWidth, 80);
  }
  // An empty file leaves the run's own values as the arguments gave them.
  state.baudRate = 2400;
  state.nodeNumber = 3;
  state.userNumber = 5;
  read(HostDropFile::Door32, "");
  EXPECT_EQ(state.baudRate, 2400);
  EXPECT_EQ(state.nodeNumber, 3);
  EXPECT_EQ(state.userNumber, 5);
  EXPECT_FALSE(state.caller.graphics());
  EXPECT_EQ(state.caller.screenLength, 24);
}

TEST_F(HostCallerFile, LinesAfterTheLastFieldChangeNothing) {
  // A DOOR32.SYS followed by a megabyte of lines that would change every field.
  std::string bytes = door32Fixture("Mithrandir");
  for (int i = 0; i < 100000; ++i) bytes += "0 garbage\r\n";
  CallerRecord c = read(HostDropFile::Door32, bytes);
  EXPECT_EQ(c.name, "Mithrandir");
  EXPECT_EQ(state.nodeNumber, 3);
}

TEST_F(HostCallerFile, AMissingFileIsAMissingLastuserBbs) {
  makeDirs(ts.host("c/BBS/NODE3"));
  writeFile(ts.host("c/BBS/NODE3/door32.sys"), door32Fixture("Mithrandir"));
  // The node argument goes into the path; the name is matched in any case.
  readHostCaller(ts.system, state, CallerSource{HostDropFile::Door32, "C:\\BBS\\NODE%n\\DOOR32.SYS"});
  EXPECT_EQ(state.caller.name, "Mithrandir");
  // A host path is used as it is.
  state.nodeArgument = 3;
  readHostCaller(ts.system, state, CallerSource{HostDropFile::Door32, ts.host("c/BBS/NODE%n/door32.sys")});
  EXPECT_EQ(state.caller.name, "Mithrandir");

  state.nodeArgument = 4;
  try {
    readHostCaller(ts.system, state, CallerSource{HostDropFile::Door32, "C:\\BBS\\NODE%n\\DOOR32.SYS"});
    FAIL() << "node 4 has no file";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.message, "Lastuser.bbs file not found");
  }
}

// ------------------------------------------------------------- whole runs

// The runner in front of a host BBS's door: the caller comes from the host's drop
// file (no lastuser.bbs exists), the door's limits hold per caller name, the caller
// log is keyed by that name, and the drop file written for the door carries the
// host file's values.
class HostCallerRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    makeDirs(ts.host("c/MAX/VELGATE"));
    makeDirs(ts.host("c/DOORS"));
    makeDirs(ts.host("c/SBBS/NODE3"));
    writeFile(ts.host("c/MAX/VELGATE/Velgate.cfg"), "Test BBS\r\nSam\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\r\n");
    ts.clock.set(DateTime{2026, 12, 20, 10, 3, 7, 0});
  }
  void writeDoor(DropFileKind kind, std::string_view outputFile) {
    DoorRecord door;
    door.name = "TESTDOOR";
    door.playsPerDay = 1;
    door.playLength = 20;
    door.minWait = 0;
    door.doorMode = static_cast<std::uint8_t>(kind);
    door.outputFile = outputFile;
    auto bytes = door.encode();
    writeFile(ts.host("c/MAX/VELGATE/doors.lck"),
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  int run(std::string_view baud) {
    ts.console.screen().clearScreen();
    return runGuarded(ts.system, {"C:\\MAX\\VELGATE\\velgate", "3", std::string(baud), "1", "0", "TESTDOOR"},
                      velgateMain);
  }
  std::string logEntryName(std::size_t k) {
    std::string log = readFile(ts.host("c/MAX/VELGATE/TESTDOOR.lck"));
    return log.size() >= (k + 1) * 50 ? log.substr(k * 50, 36) : std::string();
  }
  testing::TestSystem ts;
};

struct RunCase {
  const char* what;
  const char* setting;      // VELGATE_CALLER
  const char* hostFile;     // as the BBS spells it, under c/SBBS/NODE3
  std::string (*fixture)(std::string_view);
  const char* nameA;        // fixture argument of the first caller
  const char* nameB;        // and of another one
  const char* keyA;         // the caller log keys
  const char* keyB;
  DropFileKind door;
  const char* outputFile;
  const char* dropFile;     // written under c/DOORS
  const char* baud;         // argument 2
  std::vector<std::string> dropLines;  // for the first caller's granted entry
  std::size_t minutesLine;  // 1-based: the time allowance in the drop file
};

std::string door32Default(std::string_view alias) { return door32Fixture(alias, "255"); }

const RunCase kRunCases[] = {
    {"DOOR32.SYS into CHAIN.TXT", "door32:C:\\SBBS\\NODE%n\\door32.sys", "DOOR32.SYS", door32Default, "Mithrandir",
     "Radagast", "Mithrandir", "Radagast", DropFileKind::Wwiv, "C:\\DOORS\\CHAIN.TXT", "CHAIN.TXT", "0",
     {"42", "Mithrandir", "Mithrandir", "", "25", "M", "0.0", "01/01/91", "80", "24",
      "255", "1", "1",  // the host's level; 255 is its sysop, on both flag lines
      "1", "1", "1200", "C:\\MAX\\MISC\\", "C:\\MAX\\MISC\\", "C:\\MAX\\MAX.LOG",
      "19200",  // the rate of DOOR32.SYS, not the argument's 0
      "1", "MAXIMUS-CBCS", "Sam Sysop"},
     16},
    {"DOOR.SYS into CALLINFO.BBS", "doorsys:C:\\SBBS\\NODE3\\DOOR.SYS", "door.sys", doorSysFixture, "Burglar",
     "Thief", "Burglar", "Thief", DropFileKind::Callinfo, "C:\\DOORS\\CALLINFO.BBS", "CALLINFO.BBS", "2400",
     {"Burglar", "0", "Hobbiton, Shire", "60", "20", "COLOR", "RING", "0", "5", "09:58", "10:03 12/20/26",
      "ABCDEFGH", "0", "99999", "0", "99999", "555-0101", std::string("09/22/24 21:30\0\0\0\0\0", 19), "EXPERT",
      "Xmodem", "12/20/26", "123", "23", "0", "4", "9", "0", "REMOTE", "COM1", "0", "FALSE", "Normal Connection",
      "01/02/94 01:20", "0", "3"},
     5},
    {"DORINFO1.DEF into DORINFO3.DEF", "dorinfo:C:\\SBBS\\NODE%n\\DORINFO1.DEF", "dorinfo1.def", dorinfoFixture,
     "FRODO", "SAMWISE", "FRODO BAGGINS", "SAMWISE BAGGINS", DropFileKind::Dorinfo, "C:\\DOORS\\", "DORINFO3.DEF",
     "0",
     {"Test BBS", "Sam", "Sysop", "COM0", "0 BAUD,N,8,1", "0", "FRODO", "BAGGINS", "BAG END", "1", "30", "20", "1"},
     12},
};

TEST_F(HostCallerRuns, LimitsHoldPerNameAndTheDropFileCarriesTheHostValues) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.what);
    std::remove(ts.host("c/MAX/VELGATE/TESTDOOR.lck").c_str());
    writeDoor(c.door, c.outputFile);
    ts.environment.set(kCallerSetting, c.setting);
    const std::string hostFile = ts.host(std::string("c/SBBS/NODE3/") + c.hostFile);
    const std::string dropFile = ts.host(std::string("c/DOORS/") + c.dropFile);

    writeFile(hostFile, c.fixture(c.nameA));
    ASSERT_EQ(run(c.baud), 0) << ts.allScreenText();
    EXPECT_EQ(splitLines(readFile(dropFile)), c.dropLines) << hex(readFile(dropFile));
    EXPECT_EQ(logEntryName(0), "\x23" + std::string(c.keyA) + std::string(35 - std::string(c.keyA).size(), '\0'));
    const std::string shownName = std::string(c.keyA).substr(0, 14);
    EXPECT_EQ(ts.screenRow(8).substr(24, shownName.size()), shownName);

    // One play a day: the same caller is refused, and the drop file carries no minutes.
    EXPECT_EQ(run(c.baud), 1);
    EXPECT_NE(ts.allScreenText().find("** Locked **"), std::string::npos);
    std::vector<std::string> refused = splitLines(readFile(dropFile));
    ASSERT_GE(refused.size(), c.minutesLine);
    EXPECT_EQ(refused[c.minutesLine - 1], "0");
    EXPECT_EQ(c.dropLines[c.minutesLine - 1], c.door == DropFileKind::Wwiv ? "1200" : "20");

    // Another caller in the same file is another entry of the log.
    writeFile(hostFile, c.fixture(c.nameB));
    EXPECT_EQ(run(c.baud), 0);
    EXPECT_EQ(logEntryName(1), "\x23" + std::string(c.keyB) + std::string(35 - std::string(c.keyB).size(), '\0'));
    EXPECT_EQ(readFile(ts.host("c/MAX/VELGATE/TESTDOOR.lck")).size(), 100u);
    std::remove(hostFile.c_str());
  }
  EXPECT_FALSE(testing::fileExists(ts.host("c/MAX/lastuser.bbs")));
}

TEST_F(HostCallerRuns, MissingOrUnknownCallerFileEndsAsAMissingLastuserBbs) {
  writeDoor(DropFileKind::Dorinfo, "C:\\DOORS\\");
  // A Maximus caller is there, and must not be taken for the host's caller.
  std::string rec(180, '\0');
  rec.replace(0, 10, "Stale Oldy");
  writeFile(ts.host("c/MAX/lastuser.bbs"), rec);
  for (const char* setting : {"door32:C:\\SBBS\\NODE%n\\door32.sys", "door32", "doors:/x", "C:\\SBBS\\DOOR32.SYS"}) {
    SCOPED_TRACE(setting);
    ts.environment.set(kCallerSetting, setting);
    EXPECT_EQ(run("0"), 2);
    EXPECT_NE(ts.allScreenText().find("Lastuser.bbs file not found"), std::string::npos) << ts.allScreenText();
    EXPECT_FALSE(testing::fileExists(ts.host("c/MAX/VELGATE/TESTDOOR.lck")));
  }
  // Unset or empty: the Maximus caller, as before.
  ts.environment.set(kCallerSetting, "");
  EXPECT_EQ(run("0"), 0);
  EXPECT_EQ(logEntryName(0).substr(1, 10), "Stale Oldy");
}

}  // namespace
}  // namespace velgate
