#include "runner/door_sys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "testkit/drop_file_fixture.h"
#include "testkit/file_doubles.h"

namespace velgate {
namespace {

using testing::listDir;
using testing::makeDirs;
using testing::readFile;
using testing::writeFile;

// The fixture's caller on a serial line (VELGATE_LINE unset): COM2 at 2400 bps, node 2.
const std::vector<std::string> kDoorSys = {
    "COM2:",          // 1
    "2400",           // 2
    "8",              // 3
    "2",              // 4 node
    "2400",           // 5
    "Y",              // 6
    "N",              // 7
    "Y",              // 8
    "Y",              // 9
    "Grey Falcon",    // 10
    "Halifax, NS",    // 11
    "902-555-0147",   // 12
    "902-555-0147",   // 13
    "SECRET99",       // 14
    "80",             // 15 security
    "42",             // 16 times on
    "12/19/26",       // 17 last call
    "900",            // 18 seconds
    "15",             // 19 minutes
    "GR",             // 20
    "24",             // 21
    "Y",              // 22 expert
    "1",              // 23
    "1",              // 24
    "00/00/00",       // 25
    "17",             // 26
    "X",              // 27
    "7",              // 28
    "3",              // 29
    "0",              // 30
    "99999",          // 31
    "01/01/70",       // 32
    "C:\\MAX\\",      // 33
    "C:\\MAX\\MISC\\",  // 34
    "ROBIN ASHFORD",  // 35
    "Grey Falcon",    // 36
    "00:00",          // 37
    "N",              // 38
    "N",              // 39
    "Y",              // 40
    "7",              // 41
    "0",              // 42
    "12/20/26",       // 43
    "09:58",          // 44
    "21:45",          // 45
    "99999",          // 46
    "0",              // 47
    "0",              // 48
    "0",              // 49
    "",               // 50
    "0",              // 51
    "0",              // 52
};

const std::vector<std::string> kDoor32Sys = {
    "1", "0", "2400", "Velgate 1.0", "17", "Grey Falcon", "Grey Falcon", "80", "15", "1", "2"};

class ExtraDropFiles : public DropFileFixture {
 protected:
  // The base class goes first, so that the settings made here have the last word: the stored
  // dialect, with both extra kinds switched on.
  void SetUp() override {
    DropFileFixture::SetUp();
    t.environment.unset("VELGATE_DROPFILES");
    t.environment.set("VELGATE_EXTRA_DROPFILES", "DOOR.SYS,DOOR32.SYS");
  }
  void writeFor(DropFileKind kind = DropFileKind::Wwiv, std::string_view outputFile = "C:\\DOORS\\CHAIN.TXT") {
    write(kind, outputFile);
  }
};

TEST_F(ExtraDropFiles, GoldenFilesOfASerialCaller) {
  writeFor();
  EXPECT_EQ(doorFile("door.sys"), crlf(kDoorSys));
  EXPECT_EQ(doorFile("door32.sys"), crlf(kDoor32Sys));
  // The exact listing also proves that no temporary file such as dp00002$.tmp stays behind, and
  // that a name not yet on disk is made in lower case.
  EXPECT_EQ(listDir(t.host("c/DOORS")), (std::vector<std::string>{"CHAIN.TXT", "door.sys", "door32.sys"}));
}

// DOOR.SYS lines 1, 2, 4, 5 and DOOR32.SYS lines 1, 2, 3, 11 for each line a BBS
// may hand over; the other lines are those of the golden files.
struct LineCase {
  const char* line;  // VELGATE_LINE; nullptr: unset
  // Wider than the 16-bit baudRate of the run state, since 38400 and 115200 exceed 32767.
  std::int64_t rate;
  std::int16_t comPort;
  std::int16_t node;
  // Replacement texts by line number; an empty map expects the golden file unchanged.
  std::map<int, std::string> doorSys, door32Sys;
};

// Rate 0 turns DOOR.SYS to COM0: whatever comPort says, while a remote caller with comPort 0 gets
// COM1: (the fd:5 case). DOOR32.SYS keeps type 2 and the descriptor even at rate 0, as fd:17
// shows, but stdio at rate 0 falls to type 0. With "none" at 2400 only its type changes; the rate
// stays.
const LineCase kLineCases[] = {
    {"none", 0, 1, 2, {{1, "COM0:"}, {2, "0"}, {5, "0"}}, {{1, "0"}, {2, "0"}, {3, "0"}}},
    {nullptr, 0, 2, 2, {{1, "COM0:"}, {2, "0"}, {5, "0"}}, {{1, "0"}, {2, "0"}, {3, "0"}}},
    {nullptr, 2400, 2, 2, {}, {}},
    {"/dev/ttyUSB0", 19200, 1, 9, {{1, "COM1:"}, {2, "19200"}, {4, "9"}, {5, "19200"}},
     {{3, "19200"}, {11, "9"}}},
    {"none", 2400, 2, 2, {}, {{1, "0"}}},
    {"fd:5", 38400, 0, 12, {{1, "COM1:"}, {2, "38400"}, {4, "12"}, {5, "38400"}},
     {{1, "2"}, {2, "5"}, {3, "38400"}, {11, "12"}}},
    {"fd:17", 0, 1, 2, {{1, "COM0:"}, {2, "0"}, {5, "0"}}, {{1, "2"}, {2, "17"}, {3, "0"}}},
    {"stdio", 115200, 1, 35, {{1, "COM1:"}, {2, "115200"}, {4, "35"}, {5, "115200"}},
     {{3, "115200"}, {11, "35"}}},
    {"stdio", 0, 1, 2, {{1, "COM0:"}, {2, "0"}, {5, "0"}}, {{1, "0"}, {2, "0"}, {3, "0"}}},
    {"fd:x", 2400, 2, 2, {}, {{1, "0"}}},  // no line at all
};

TEST_F(ExtraDropFiles, GoldenFilesForEachLineAndCaller) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(std::string(c.line ? c.line : "unset") + " at " + std::to_string(c.rate));
    // The environment carries over from case to case, so a null line has to remove what the case
    // before it set.
    if (c.line)
      t.environment.set("VELGATE_LINE", c.line);
    else
      t.environment.unset("VELGATE_LINE");
    setRate(c.rate);
    state.comPort = c.comPort;
    state.nodeNumber = c.node;
    writeFor();
    EXPECT_EQ(doorFile("door.sys"), crlf(withLines(kDoorSys, c.doorSys)));
    EXPECT_EQ(doorFile("door32.sys"), crlf(withLines(kDoor32Sys, c.door32Sys)));
  }
}

TEST_F(ExtraDropFiles, OneWordNamesAndLocalClocks) {
  state.caller.alias = "Gandalf";
  state.caller.helpLevel = 1;
  state.caller.flags = 0x04;  // colour without graphics
  state.caller.lastCallDate.fill(0);
  t.clock.set(DateTime{2027, 1, 1, 0, 2, 30, 0});
  writeFor();
  EXPECT_EQ(doorFile("door.sys"),
            crlf(withLines(kDoorSys, {{10, "Gandalf"}, {17, "01/01/91"}, {20, "NG"}, {22, "N"}, {36, "Gandalf"},
                                      {43, "01/01/27"}, {44, "23:57"}, {45, "00:00"}})));
  EXPECT_EQ(doorFile("door32.sys"), crlf(withLines(kDoor32Sys, {{6, "Gandalf"}, {7, "Gandalf"}, {10, "0"}})));
}

// Each CR, LF or 0x1A becomes one blank, so CR LF leaves two. Left as they were, they would add
// lines or end the text early for a DOS reader, and the later fields would be read from the wrong
// lines.
TEST_F(ExtraDropFiles, BadTextsShiftNoLine) {
  // With no alias the display name falls back to the real name, which carries the bad characters.
  state.caller.alias = "";
  state.caller.name = "Maximilian Alexander\r\nFitzgerald-R";
  state.caller.password = "SEC\x1ARET";
  state.caller.city = "Hali\nfax";
  writeFor();
  auto doorSys = splitLines(doorFile("door.sys"));
  // ASSERT, not EXPECT: a shorter file would make the indexing below run past the vector.
  ASSERT_EQ(doorSys.size(), 52u);
  EXPECT_EQ(doorSys[9], "Maximilian Alexander  Fitzgerald-R");
  EXPECT_EQ(doorSys[10], "Hali fax");
  EXPECT_EQ(doorSys[13], "SEC RET");
  EXPECT_EQ(splitLines(doorFile("door32.sys")).size(), 11u);
}

// A file read the way OpenDoors reads it: each line with fgets into a buffer of
// its own size (256 where the table gives none), the line end taken off. A line
// that does not fit comes back in two reads and every later read is one behind.
std::vector<std::string> readWithFgets(const std::string& bytes, const std::map<int, std::size_t>& bufferSizes,
                                       int lineCount) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (int line = 1; line <= lineCount && at < bytes.size(); ++line) {
    auto size = bufferSizes.contains(line) ? bufferSizes.at(line) : std::size_t{256};
    std::size_t end = at;
    // fgets keeps one byte for the terminator, so a buffer of 35 takes 34 bytes, line end
    // included. A name of 32 with CR LF just fits; one of 33 leaves its LF behind, and the next
    // read returns an empty line.
    while (end < bytes.size() && end - at < size - 1)
      if (bytes[end++] == '\n') break;
    std::string got = bytes.substr(at, end - at);
    while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
    out.push_back(got);
    at = end;
  }
  return out;
}

// Names of 31 to 34 characters (and a sysop name of 11 to 14): a door kit reads
// every line of CHAIN.TXT and DOOR32.SYS in its place, the names cut to what it holds.
TEST_F(ExtraDropFiles, LongNamesLeaveEveryLaterLineInItsPlace) {
  const std::string longName = "Maximilian Alexander Fitzgerald-Ross";
  const std::string longSysop = "BARTHOLOMEW MONTGOMERY";
  // The stored writer puts both names into CHAIN.TXT uncut, so only the compatible dialect can
  // pass this test.
  t.environment.set("VELGATE_DROPFILES", "compatible");
  for (std::size_t length = 31; length <= 34; ++length) {
    SCOPED_TRACE(length);
    state.caller.alias = "";
    state.caller.name = longName.substr(0, length);
    const std::size_t sysopLength = length - 20;  // 11 to 14
    state.config.sysopFirstName = longSysop.substr(0, 11);
    // Joined by a blank, the parts make the first 13 or 14 characters of longSysop, ending in M or
    // MO. For 11 the condition keeps the unsigned 11 - 12 from wrapping to a huge count, which
    // would take in all of MONTGOMERY.
    state.config.sysopLastName = longSysop.substr(12, sysopLength > 11 ? sysopLength - 12 : 0);
    writeFor(DropFileKind::Wwiv, "C:\\DOORS\\CHAIN.TXT");
    const std::string name = longName.substr(0, std::min<std::size_t>(length, 32));

    const std::string chainBytes = doorFile("CHAIN.TXT");
    const auto chain = splitLines(chainBytes);
    ASSERT_EQ(chain.size(), 31u);
    EXPECT_EQ(chain[1], name);
    EXPECT_EQ(chain[2], name);
    // 12 characters and CR LF make 14 bytes, the most that a buffer of 15 takes in one read.
    EXPECT_LE(chain[22].size(), 12u);
    // OpenDoors' buffers: 35 for the two names, 12 for the call sign, 15 for the sysop.
    EXPECT_EQ(readWithFgets(chainBytes, {{2, 35}, {3, 35}, {4, 12}, {23, 15}}, 31), chain);

    const std::string door32Bytes = doorFile("door32.sys");
    const auto door32 = splitLines(door32Bytes);
    ASSERT_EQ(door32.size(), 11u);
    EXPECT_EQ(door32[5], name);
    // Comparing the simulated reads with the plain split catches a shift anywhere in the file, not
    // just at the names.
    EXPECT_EQ(door32[6], name);
    EXPECT_EQ(readWithFgets(door32Bytes, {{6, 35}, {7, 35}}, 11), door32);
  }
}

TEST_F(ExtraDropFiles, MinutesAsTheDoorsOwnFileHasThem) {
  state.timeAllowance = 0;  // a refused caller
  writeFor();
  EXPECT_EQ(splitLines(doorFile("door.sys"))[17], "0");
  EXPECT_EQ(splitLines(doorFile("door.sys"))[18], "0");
  EXPECT_EQ(splitLines(doorFile("door32.sys"))[8], "0");
  // 900 minutes are 54000 seconds, too many for a signed 16-bit number. The time is held to the
  // whole minutes that fit: 546 * 60 = 32760, while 547 * 60 = 32820 is over 32767. The minute
  // lines are cut to match.
  state.timeAllowance = 900;
  writeFor();
  EXPECT_EQ(splitLines(doorFile("door.sys"))[17], "32760");
  EXPECT_EQ(splitLines(doorFile("door.sys"))[18], "546");
  EXPECT_EQ(splitLines(doorFile("door32.sys"))[8], "546");
}

TEST(ExtraDropFileSetting, NamesTheKindsOnce) {
  using K = ExtraDropFile;
  // Case is ignored, the order given is kept and a repeated name counts once. Commas, semicolons
  // and blanks separate names. An entry must match as a whole, so a path in front of a known name
  // makes it unknown, and unknown entries are dropped.
  const std::pair<const char*, std::vector<K>> cases[] = {
      {nullptr, {}},
      {"", {}},
      {"DOOR.SYS", {K::doorSys}},
      {"door32.sys", {K::door32Sys}},
      {"DOOR32.SYS,door.sys", {K::door32Sys, K::doorSys}},
      {" DOOR.SYS ; DOOR32.SYS ", {K::doorSys, K::door32Sys}},
      {"DOOR.SYS DOOR.SYS", {K::doorSys}},
      {"DOOR33.SYS,CHAIN.TXT", {}},
      {"../DOOR.SYS", {}},
  };
  for (const auto& [value, kinds] : cases) {
    FixedEnvironment env;
    if (value) env.set("VELGATE_EXTRA_DROPFILES", value);
    EXPECT_EQ(extraDropFiles(env), kinds) << (value ? value : "unset");
  }
}

TEST(FossilRate, TheLowestStandardRateAtOrAboveTheCallers) {
  // Rates between two steps go up, 14400 to 19200 and 33600 to 38400. The top is the exception:
  // 230400 comes down to 115200. A local caller's 0 stays 0 and is not raised to the lowest step.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},         {300, 300},       {2400, 2400},
                                                         {14400, 19200}, {19200, 19200},   {33600, 38400},
                                                         {57600, 57600}, {115200, 115200}, {230400, 115200}};
  for (const auto& [rate, fossil] : cases) {
    DropCaller caller;
    caller.rate = rate;
    caller.local = rate == 0;
    EXPECT_EQ(fossilRate(caller), fossil) << rate;
  }
}

TEST_F(ExtraDropFiles, BesideTheDoorsOwnFileInEitherDialect) {
  // The directory must exist beforehand, because writing a drop file does not create it.
  makeDirs(t.host("c/DOORS/NODE12"));
  struct Case {
    bool compatible;
    DropFileKind kind;
    std::string outputFile;
    std::string directory;  // under c/
  };
  // The setting may name a file, or a directory with or without its last separator, in either case
  // of letters; the extra files must land in the same directory each time.
  const Case cases[] = {
      {false, DropFileKind::Dorinfo, "C:\\DOORS\\NODE12\\DORINFO1.DEF", "DOORS/NODE12"},
      {false, DropFileKind::Dorinfo, "C:\\DOORS\\NODE12", "DOORS/NODE12"},
      {false, DropFileKind::Pcb14, "c:\\doors\\node12\\PCBOARD.SYS", "DOORS/NODE12"},
      {true, DropFileKind::Callinfo, "C:\\DOORS\\NODE12\\", "DOORS/NODE12"},
      {true, DropFileKind::Wwiv, "C:\\DOORS\\NODE12", "DOORS/NODE12"},
      {true, DropFileKind::Dorinfo, "C:\\DOORS\\NODE12\\DORINFO1.DEF", "DOORS/NODE12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputFile);
    if (c.compatible)
      t.environment.set("VELGATE_DROPFILES", "compatible");
    else
      t.environment.unset("VELGATE_DROPFILES");
    write(c.kind, c.outputFile);
    std::vector<std::string> names = listDir(t.host("c/" + c.directory));
    // The door's own file is only counted because its name can differ from the setting: the stored
    // Dorinfo form puts in the node's first digit, so node 2 gets DORINFO2.DEF.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "door.sys"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "door32.sys"), 1);
    // The cases share one directory, and a leftover file under another name would spoil the next
    // count of three.
    for (const std::string& name : names) std::remove(t.host("c/" + c.directory + "/" + name).c_str());
  }
}

TEST_F(ExtraDropFiles, ReplacedForTheOwnerOnlyUnderTheNameThatStands) {
  const std::string old = t.host("c/DOORS/DOOR.SYS");
  // Longer than the new contents, so that writing over it in place would leave a tail of x behind.
  writeFile(old, std::string(4000, 'x'));
  chmod(old.c_str(), 0644);
  writeFor();
  EXPECT_EQ(listDir(t.host("c/DOORS")), (std::vector<std::string>{"CHAIN.TXT", "DOOR.SYS", "door32.sys"}));
  EXPECT_EQ(readFile(old), crlf(kDoorSys));
  // The mode belongs to the new file renamed into place; the old file's 0644 must not survive, as
  // the password is in here.
  EXPECT_EQ(modeOf(old), 0600u);
  EXPECT_EQ(modeOf(t.host("c/DOORS/door32.sys")), 0600u);
}

TEST_F(ExtraDropFiles, NoneWhenTheDoorGetsNoFileOfItsOwn) {
  // Not one of the kinds 0 to 4, so the stored writer throws before a single file is made.
  state.door.doorMode = 9;
  state.door.outputFile = "C:\\DOORS\\";
  try {
    writeDropFile(t.system, state);
    ADD_FAILURE() << "no end";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 200);
  }
  // 4800 has no CALLINFO code, so the first line is put on disk and then the run ends, before the
  // extra kinds get their turn.
  setRate(4800);  // the stored CALLINFO.BBS ends the run at its second line
  state.door.doorMode = static_cast<std::uint8_t>(DropFileKind::Callinfo);
  state.door.outputFile = "C:\\DOORS\\CALLINFO.BBS";
  EXPECT_THROW(writeDropFile(t.system, state), ProgramExit);
  EXPECT_EQ(listDir(t.host("c/DOORS")), std::vector<std::string>{"CALLINFO.BBS"});
}

TEST_F(ExtraDropFiles, OneThatCannotBeCreatedEndsTheRunWithExit3) {
  makeDirs(t.host("c/DOORS/door32.sys"));  // a directory in its place
  try {
    writeFor();
    ADD_FAILURE() << "no end";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.message, "An I/O error has occured trying to read/write the file :C:\\DOORS\\door32.sys");
  }
  // DOOR.SYS comes first in the setting, so it is already complete when DOOR32.SYS fails, and it
  // stays.
  EXPECT_EQ(doorFile("door.sys"), crlf(kDoorSys));
}

TEST_F(ExtraDropFiles, AFullDiskLeavesTheOldFileWhole) {
  writeFor();
  const std::int64_t chainSize = static_cast<std::int64_t>(readFile(t.host("c/DOORS/CHAIN.TXT")).size());
  const std::string old = t.host("c/DOORS/door.sys");
  // Room for CHAIN.TXT and then 0, 1 or 150 bytes more, so DOOR.SYS fails at its start, after one
  // byte and partway through.
  for (std::int64_t room : {chainSize, chainSize + 1, chainSize + 150}) {
    SCOPED_TRACE(room - chainSize);
    writeFile(old, "the old DOOR.SYS\r\n");
    testing::FaultyFileSystem full(t.files);
    full.diskFullAfter(room);
    System sys = t.withFiles(full);
    try {
      writeDropFile(sys, state);
      // A write that fails is a run-time error, unlike a file that cannot be created, which ends
      // with exit code 3.
      ADD_FAILURE() << "no end";
    } catch (const RunError& e) {
      EXPECT_EQ(e.code(), 101);
    }
    EXPECT_EQ(readFile(old), "the old DOOR.SYS\r\n");
    // The half-written new file must be gone too; door32.sys is still there from the first,
    // undisturbed write.
    EXPECT_EQ(listDir(t.host("c/DOORS")), (std::vector<std::string>{"CHAIN.TXT", "door.sys", "door32.sys"}));
  }
}

TEST_F(ExtraDropFiles, NothingExtraWithoutTheSetting) {
  t.environment.unset("VELGATE_EXTRA_DROPFILES");
  writeFor();
  EXPECT_EQ(listDir(t.host("c/DOORS")), std::vector<std::string>{"CHAIN.TXT"});
}

}  // namespace
}  // namespace velgate
