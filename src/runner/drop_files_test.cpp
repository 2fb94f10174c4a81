#include "runner/drop_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "runner/drop_file_choice.h"
#include "testkit/crash_file_system.h"
#include "testkit/drop_file_fixture.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::fileExists;
using testing::hex;
using testing::listDir;
using testing::makeDirs;
using testing::readFile;
using testing::TestSystem;
using testing::writeFile;

// A lastuser.bbs record written out field by field, as Maximus lays it out.
struct CallerBytes {
  // Starts as all zeros, so whatever goldenCallerBytes does not set reaches the decoder as zero
  // bytes.
  std::array<std::uint8_t, CallerRecord::kSize> b{};
  // Copies the characters only, with no terminator and no bounds check: at plus the length of s
  // must stay within kSize. A text that fills its field would run straight into the next one.
  void text(std::size_t at, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<std::uint8_t>(s[i]);
  }
  // Stores the low byte first. 1234 is 0x04D2, so u16(108, 1234) puts D2 at 108 and 04 at 109.
  void u16(std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
};

CallerBytes goldenCallerBytes() {
  CallerBytes c;
  c.text(0, "Peter Marsh");
  c.text(36, "Halifax, NS");
  c.text(72, "Grey Falcon");
  c.text(93, "902-555-0147");
  c.u16(108, 1234);  // lastReadMessage
  c.u16(110, 60);    // timeRemaining
  c.text(112, "SECRET99");
  c.u16(128, 42);  // timesCalled
  c.u16(130, 2);   // helpLevel: expert
  c.b[138] = 0x20;  // graphics
  c.u16(140, 8);    // privilege
  c.text(142, kLastCallDate);
  c.u16(162, 25);  // minutesToday
  c.u16(166, 7);
  c.u16(168, 3);
  c.b[174] = 80;
  c.b[175] = 24;
  return c;
}

using testing::crlf;
using testing::splitLines;

// Copies exactly width bytes, zero bytes included, so a zero-filled field and a blank-filled one
// compare as different. The range at to at + width must lie inside the record.
std::string bytesAt(const std::array<std::uint8_t, kPcboardSize>& r, std::size_t at, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(r.data() + at), width);
}


// Googletest builds a new fixture for each test, so changes to state, clock or environment do not
// leak from one test to the next. Inside a test they stay, which matters in the loops over cases.
class DropFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    makeDirs(t.host("c/DOORS"));
    // A fixed time makes the clock-dependent lines predictable: 10:03 gives CALLINFO.BBS its
    // "09:58", five minutes earlier.
    t.clock.set(DateTime{2026, 12, 20, 10, 3, 7, 0});
    state.nodeNumber = 2;
    state.baudRate = 2400;
    state.comPort = 2;
    state.userNumber = 17;
    state.doorName = "TREK";
    state.config.bbsName = "HARBOUR LIGHT BBS";
    state.config.sysopFirstName = "ROBIN";
    state.config.sysopLastName = "ASHFORD";
    // The record goes through the real decoder, so the golden tests cover the field offsets of
    // CallerRecord as well as the writers.
    state.caller = CallerRecord::decode(goldenCallerBytes().b);
    state.door.name = "TREK";
    // Minutes. DORINFO and CALLINFO.BBS show 15 as it is, while CHAIN.TXT shows seconds, 15 * 60 =
    // 900.
    state.timeAllowance = 15;
    state.granted = true;
  }

  // Only prepares the state; nothing is written until writeDropFile runs. The kind is stored as
  // the plain byte the door record carries, which is why other tests can put an unknown mode
  // there.
  void setDoor(DropFileKind kind, std::string_view outputFile) {
    state.door.doorMode = static_cast<std::uint8_t>(kind);
    state.door.outputFile = outputFile;
  }
  std::string doorFile(std::string_view name) { return readFile(t.host("c/DOORS/" + std::string(name))); }
  std::vector<std::string> doorLines(std::string_view name) { return splitLines(doorFile(name)); }

  // Each kind written once to its usual name, for tests that look at one line of each.
  std::vector<std::string> dorinfoLines() {
    // A directory is enough here, because the file name is derived from the node number. Like its
    // two siblings below, this helper leaves state.door changed for whatever the test does next.
    setDoor(DropFileKind::Dorinfo, "C:\\DOORS\\");
    writeDropFile(t.system, state);
    // Only the first character of the node number goes into the name, so node 12 is read back from
    // DORINFO1.DEF.
    return doorLines("DORINFO" + std::string(1, std::to_string(state.nodeNumber)[0]) + ".DEF");
  }
  std::vector<std::string> callinfoLines() {
    setDoor(DropFileKind::Callinfo, "C:\\DOORS\\CALLINFO.BBS");
    writeDropFile(t.system, state);
    return doorLines("CALLINFO.BBS");
  }
  std::vector<std::string> chainLines() {
    setDoor(DropFileKind::Wwiv, "C:\\DOORS\\CHAIN.TXT");
    writeDropFile(t.system, state);
    return doorLines("CHAIN.TXT");
  }
  // Builds the record in memory from the clock and state as they are at the call. Tests of single
  // fields can therefore skip the disk and setDoor, and must set their values first.
  std::array<std::uint8_t, kPcboardSize> pcb12() { return pcboard12Record(t.clock, state); }
  std::array<std::uint8_t, kPcboardSize> pcb14() { return pcboard14Record(t.clock, state); }

  TestSystem t;
  RunState state;
};

// ---------------------------------------------------------------- golden files

TEST_F(DropFiles, DorinfoGolden) {
  // The name says node 1 while the fixture runs as node 2, so a writer that used the given name
  // would be caught by both checks below.
  setDoor(DropFileKind::Dorinfo, "C:\\DOORS\\DORINFO1.DEF");
  writeDropFile(t.system, state);
  EXPECT_EQ(doorFile("DORINFO2.DEF"), crlf({"HARBOUR LIGHT BBS", "ROBIN", "ASHFORD", "COM2", "2400 BAUD,N,8,1", "0",
                                            "Grey", "Falcon", "Halifax, NS", "1", "80", "15", "1"}));
  // Derived, not taken: the name the door record gives is not written.
  EXPECT_FALSE(fileExists(t.host("c/DOORS/DORINFO1.DEF")));
}

TEST_F(DropFiles, CallinfoGolden) {
  setDoor(DropFileKind::Callinfo, "C:\\DOORS\\CALLINFO.BBS");
  writeDropFile(t.system, state);
  // Three lines come from the clock at 10:03 on 20 December: "09:58" is five minutes earlier, the
  // next is time and date, and "12/20/26" is the date alone. The last line is the node number.
  std::string expected = crlf({"Grey Falcon", "0", "Halifax, NS", "80", "15", "COLOR", "SECRET99", "0", "5", "09:58",
                               "10:03 12/20/26", "ABCDEFGH", "0", "99999", "0", "99999", "902-555-0147",
                               kLastCallDate, "EXPERT", "Xmodem", "12/20/26", "42", "24", "1234", "7", "3", "0",
                               "REMOTE", "COM2", "0", "FALSE", "Normal Connection", "01/02/94 01:20", "0", "2"});
  std::string actual = doorFile("CALLINFO.BBS");
  EXPECT_EQ(actual, expected) << hex(actual);
}

TEST_F(DropFiles, ChainTxtGolden) {
  setDoor(DropFileKind::Wwiv, "C:\\DOORS\\CHAIN.TXT");
  writeDropFile(t.system, state);
  EXPECT_EQ(doorFile("CHAIN.TXT"),
            crlf({"17", "Grey Falcon", "Grey Falcon", "", "25", "M", "0.0", "01/01/91", "80", "24", "50", "0", "0", "1",
                  "1", "900", "C:\\MAX\\MISC\\", "C:\\MAX\\MISC\\", "C:\\MAX\\MAX.LOG", "2400", "2", "MAXIMUS-CBCS",
                  "ROBIN ASHFORD"}));
}

TEST_F(DropFiles, Pcboard12Golden) {
  setDoor(DropFileKind::Pcb12, "C:\\DOORS\\PCBOARD.SYS");
  writeDropFile(t.system, state);
  // The length is asserted first, so that a golden record of the wrong size stops the test here
  // instead of showing up as a long difference in hex.
  ASSERT_EQ(pcboard12Golden().size(), kPcboardSize);
  EXPECT_EQ(hex(doorFile("PCBOARD.SYS")), hex(pcboard12Golden()));
}

TEST_F(DropFiles, Pcboard14Golden) {
  // Both PCBoard versions use the same file name, so only the door mode decides which layout is
  // written.
  setDoor(DropFileKind::Pcb14, "C:\\DOORS\\PCBOARD.SYS");
  writeDropFile(t.system, state);
  ASSERT_EQ(pcboard14Golden().size(), kPcboardSize);
  EXPECT_EQ(hex(doorFile("PCBOARD.SYS")), hex(pcboard14Golden()));
}

// ---------------------------------------------------------------- connection

TEST_F(DropFiles, LocalCaller) {
  // A rate of zero is what makes a caller local. The port is set to 1 as well, to show that
  // DORINFO reports COM0 for a local caller while CALLINFO.BBS still names the configured port.
  state.baudRate = 0;
  state.comPort = 1;
  auto dorinfo = dorinfoLines();
  EXPECT_EQ(dorinfo[3], "COM0");
  EXPECT_EQ(dorinfo[4], "0 BAUD,N,8,1");
  auto callinfo = callinfoLines();
  EXPECT_EQ(callinfo[1], "5");
  EXPECT_EQ(callinfo[29], "5");
  EXPECT_EQ(callinfo[27], "LOCAL");
  EXPECT_EQ(callinfo[28], "COM1");
  auto chain = chainLines();
  EXPECT_EQ(chain[14], "0");
  EXPECT_EQ(chain[19], "0");
  // The version 12 field is four bytes wide, so "Local" loses its last letter. Version 14 has five
  // bytes at offset 18 and holds the whole word, with "9600 " in the other rate field at 13.
  EXPECT_EQ(bytesAt(pcb12(), 10, 4), "Loca");
  auto v14 = pcb14();
  EXPECT_EQ(bytesAt(v14, 13, 5), "9600 ");
  EXPECT_EQ(bytesAt(v14, 18, 5), "Local");
  EXPECT_EQ(bytesAt(v14, 125, 1), "0");
}

// One row per rate with what each table gives for it. A rate that PCBoard's tables do not know is
// expected as zero bytes, not blanks, which is why the fields are compared in hex.
struct RateCase {
  std::int16_t baudRate;
  const char* callinfoCode;  // nullptr: none
  std::string pcb12;
  std::string pcb14;  // offsets 13 and 18 alike
};

TEST_F(DropFiles, RateTables) {
  // 4800 is the uneven case: PCBoard has a text for it and CALLINFO has no code. The last row is
  // 38400 wrapped to 16 signed bits, 38400 - 65536 = -27136.
  const RateCase cases[] = {
      {300, "1", "300 ", "300  "},
      {1200, "2", "1200", "1200 "},
      {2400, "0", "2400", "2400 "},
      {4800, nullptr, "4800", "4800 "},
      {9600, "3", "9600", "9600 "},
      {19200, nullptr, zeros(4), zeros(5)},
      {-27136, nullptr, zeros(4), zeros(5)},  // 38400 as the runner holds it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baudRate);
    state.baudRate = c.baudRate;
    auto code = callinfoBaudCode(c.baudRate);
    if (c.callinfoCode) {
      // Has to be an assertion that stops the test, because the next line dereferences the
      // optional.
      ASSERT_TRUE(code);
      EXPECT_EQ(*code, c.callinfoCode);
    } else {
      EXPECT_FALSE(code);
    }
    EXPECT_EQ(hex(bytesAt(pcb12(), 10, 4)), hex(c.pcb12));
    auto v14 = pcb14();
    EXPECT_EQ(hex(bytesAt(v14, 13, 5)), hex(c.pcb14));
    EXPECT_EQ(hex(bytesAt(v14, 18, 5)), hex(c.pcb14));
  }
}

// The caller's rate as start-up leaves it: in full in the link, in 16 bits
// for the stored forms. Each stored file is as its tables have it, and the run
// log warns exactly where the stored form cannot hold the rate.
TEST_F(DropFiles, RatesTheStoredFormsCannotHoldAreWarnedOf) {
  // The three flags say whether a format can express the rate; a warning is expected exactly where
  // the flag is false. DORINFO and CHAIN.TXT share textHeld, since both print the 16-bit number.
  struct Case {
    std::int64_t rate;
    std::string dorinfoLine5;   // CHAIN.TXT line 20 holds the same number
    const char* callinfoCode;   // nullptr: "Speed Error 200"
    std::string pcb12, pcb14;
    bool textHeld, callinfoHeld, pcbHeld;
  };
  // The text forms hold a rate up to 32767, so 19200 passes and 38400 does not. 115200 wraps
  // twice, 115200 - 131072 = -15872. At 4800 only CALLINFO.BBS is expected to warn.
  const Case cases[] = {
      {0, "0 BAUD,N,8,1", "5", "Loca", "9600 ", true, true, true},
      {300, "300 BAUD,N,8,1", "1", "300 ", "300  ", true, true, true},
      {2400, "2400 BAUD,N,8,1", "0", "2400", "2400 ", true, true, true},
      {4800, "4800 BAUD,N,8,1", nullptr, "4800", "4800 ", true, false, true},
      {9600, "9600 BAUD,N,8,1", "3", "9600", "9600 ", true, true, true},
      {19200, "19200 BAUD,N,8,1", nullptr, zeros(4), zeros(5), true, false, false},
      {38400, "-27136 BAUD,N,8,1", nullptr, zeros(4), zeros(5), false, false, false},
      {115200, "-15872 BAUD,N,8,1", nullptr, zeros(4), zeros(5), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // The cast keeps the low 16 bits, while link.rate below keeps the full number. The warning
    // quotes the full one, so both have to be set together for every case.
    state.baudRate = static_cast<std::int16_t>(c.rate);
    state.link.rate = c.rate;
    state.link.local = c.rate == 0;
    const std::string rate = std::to_string(c.rate);
    // True when exactly one log line since the last call names this rate, this kind and the
    // environment setting that avoids the problem. It also empties the log, so it must be called
    // after every write, even where no warning is expected, or the next check would see old lines.
    auto warned = [&](std::string_view kind) {
      std::size_t n = 0;
      for (const std::string& line : t.logLines)
        n += line.find("warning=\"the caller's rate " + rate + " does not fit " + std::string(kind)) !=
                 std::string::npos &&
             line.find("VELGATE_DROPFILES=compatible") != std::string::npos;
      t.logLines.clear();
      return n == 1;
    };

    auto dorinfo = dorinfoLines();
    EXPECT_EQ(dorinfo[4], c.dorinfoLine5);
    EXPECT_EQ(warned("DORINFO"), !c.textHeld);
    auto chain = chainLines();
    // Takes the part of the DORINFO text before the first blank: "2400 BAUD,N,8,1" gives "2400".
    EXPECT_EQ(chain[19], c.dorinfoLine5.substr(0, c.dorinfoLine5.find(' ')));
    EXPECT_EQ(warned("CHAIN.TXT"), !c.textHeld);
    // Does not use callinfoLines, because a rate without a code ends the write with ProgramExit
    // and that has to be caught here.
    setDoor(DropFileKind::Callinfo, "C:\\DOORS\\CALLINFO.BBS");
    if (c.callinfoCode) {
      writeDropFile(t.system, state);
      EXPECT_EQ(doorLines("CALLINFO.BBS")[1], c.callinfoCode);
    } else {
      EXPECT_THROW(writeDropFile(t.system, state), ProgramExit);
    }
    // Checked after the throw as well, so the warning has to be logged before the writer gives up.
    EXPECT_EQ(warned("CALLINFO.BBS"), !c.callinfoHeld);
    setDoor(DropFileKind::Pcb12, "C:\\DOORS\\PCBOARD.SYS");
    writeDropFile(t.system, state);
    // Reads the field back from the written file instead of calling pcb12(), so that one write is
    // checked for both its bytes and its warning.
    EXPECT_EQ(hex(doorFile("PCBOARD.SYS").substr(10, 4)), hex(c.pcb12));
    EXPECT_EQ(warned("PCBOARD.SYS version 12"), !c.pcbHeld);
    setDoor(DropFileKind::Pcb14, "C:\\DOORS\\PCBOARD.SYS");
    writeDropFile(t.system, state);
    EXPECT_EQ(hex(doorFile("PCBOARD.SYS").substr(13, 5)), hex(c.pcb14));
    EXPECT_EQ(warned("PCBOARD.SYS version 14"), !c.pcbHeld);

    // The compatible dialect holds every rate: nothing to warn of.
    t.environment.set("VELGATE_DROPFILES", "compatible");
    for (DropFileKind kind : {DropFileKind::Dorinfo, DropFileKind::Callinfo, DropFileKind::Wwiv, DropFileKind::Pcb12,
                              DropFileKind::Pcb14}) {
      setDoor(kind, "C:\\DOORS\\");
      writeDropFile(t.system, state);
    }
    EXPECT_EQ(t.logLines, std::vector<std::string>{});
    // Without this the next rate would be written in the compatible dialect and the checks at the
    // top of the loop would fail.
    t.environment.unset("VELGATE_DROPFILES");
  }
}

TEST_F(DropFiles, NegativeRateIsRemoteNowhere) {
  state.baudRate = -27136;
  auto dorinfo = dorinfoLines();
  EXPECT_EQ(dorinfo[3], "COM2");
  EXPECT_EQ(dorinfo[4], "-27136 BAUD,N,8,1");
  auto chain = chainLines();
  EXPECT_EQ(chain[14], "1");
  EXPECT_EQ(chain[19], "-27136");
  EXPECT_EQ(bytesAt(pcb14(), 125, 1), "2");
}

TEST_F(DropFiles, SpeedErrorLeavesOnlyTheFirstLine) {
  // One rate that fits 16 bits but has no CALLINFO code, and one that has wrapped. The message
  // quotes the stored number, so the second one shows the negative value.
  const std::pair<std::int16_t, std::string> cases[] = {{4800, "Speed Error 200, 4800 Bauds"},
                                                         {-27136, "Speed Error 200, -27136 Bauds"}};
  for (const auto& [rate, message] : cases) {
    state.baudRate = rate;
    setDoor(DropFileKind::Callinfo, "C:\\DOORS\\CALLINFO.BBS");
    try {
      writeDropFile(t.system, state);
      // Reached only if the writer returns normally; without it a missing error would pass
      // unnoticed.
      ADD_FAILURE() << "no speed error for " << rate;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 200);
      EXPECT_TRUE(e.hasMessage);
      EXPECT_EQ(e.message, message);
    }
    EXPECT_EQ(doorFile("CALLINFO.BBS"), "Grey Falcon\r\n");
  }
}

// ---------------------------------------------------------------- caller

TEST_F(DropFiles, ColourBitCountsOnlyWhereColourIsAsked) {
  // The numbers in the field names count lines from one, so dorinfo10 is compared with index 9.
  struct Case {
    std::uint8_t flags;
    const char* dorinfo10;
    const char* callinfo6;
    const char* chain14;
    const char* pcb12graphics;
    const char* pcb14graphics;
  };
  // Two flag bits matter. 0x20 counts in all the formats checked; 0x04 counts as colour in
  // CALLINFO.BBS and CHAIN.TXT but not in DORINFO or PCBOARD.SYS. 0xDB is 0xFF with just those two
  // bits cleared, so no other bit may have an effect.
  const Case cases[] = {
      {0x20, "1", "COLOR", "1", "-1", "Y"},
      {0x04, "0", "COLOR", "1", " 0", "N"},
      {0x00, "0", "MONO", "0", " 0", "N"},
      {0xDB, "0", "MONO", "0", " 0", "N"},  // every other bit set
  };
  for (const auto& c : cases) {
    // Cast to int because an eight-bit value would be traced as a character.
    SCOPED_TRACE(int(c.flags));
    state.caller.flags = c.flags;
    EXPECT_EQ(dorinfoLines()[9], c.dorinfo10);
    EXPECT_EQ(callinfoLines()[5], c.callinfo6);
    EXPECT_EQ(chainLines()[13], c.chain14);
    EXPECT_EQ(bytesAt(pcb12(), 56, 2), c.pcb12graphics);
    EXPECT_EQ(bytesAt(pcb14(), 11, 1), c.pcb14graphics);
  }
}

TEST_F(DropFiles, NamesAndAliases) {
  struct Case {
    std::string name, alias;
    std::string dorinfo7, dorinfo8, display, firstWord;
  };
  // The alias is used if there is one, otherwise the name. It is split at the first blank: "The
  // Grey Falcon North" gives "The" and "Grey Falcon North". Without a blank the whole text becomes
  // the last name and the first name is empty.
  const Case cases[] = {
      {"Peter Marsh", "Grey Falcon", "Grey", "Falcon", "Grey Falcon", "Grey"},
      {"Peter Marsh", "Falcon", "", "Falcon", "Falcon", ""},
      {"Peter Marsh", "", "Peter", "Marsh", "Peter Marsh", "Peter"},
      {"Sysop", "", "", "Sysop", "Sysop", ""},
      {"Al Bo", "The Grey Falcon North", "The", "Grey Falcon North", "The Grey Falcon North", "The"},
      {"Bartholomew Montgomery-Fitzwilliam", "", "Bartholomew", "Montgomery-Fitzwilliam",
       "Bartholomew Montgomery-Fitzwilliam", "Bartholomew"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + "/" + c.alias);
    state.caller.name = c.name;
    state.caller.alias = c.alias;
    auto dorinfo = dorinfoLines();
    EXPECT_EQ(dorinfo[6], c.dorinfo7);
    EXPECT_EQ(dorinfo[7], c.dorinfo8);
    EXPECT_EQ(callinfoLines()[0], c.display);
    auto chain = chainLines();
    EXPECT_EQ(chain[1], c.display);
    EXPECT_EQ(chain[2], c.display);
    // Fixed-width fields: cut at the width, blank-filled.
    std::string name25 = (c.display + blanks(25)).substr(0, 25);
    std::string first15 = (c.firstWord + blanks(15)).substr(0, 15);
    auto v12 = pcb12();
    EXPECT_EQ(bytesAt(v12, 14, 25), name25);
    EXPECT_EQ(bytesAt(v12, 41, 15), first15);
    auto v14 = pcb14();
    EXPECT_EQ(bytesAt(v14, 84, 25), name25);
    EXPECT_EQ(bytesAt(v14, 25, 15), first15);
  }
}

TEST_F(DropFiles, PasswordIsCutToTwelveInPcboard) {
  // Sixteen characters, four more than the PCBoard fields hold. CALLINFO.BBS has no fixed width
  // and must show all of them.
  state.caller.password = "ABCDEFGHIJKLMNOP";
  EXPECT_EQ(bytesAt(pcb12(), 58, 12), "ABCDEFGHIJKL");
  EXPECT_EQ(bytesAt(pcb14(), 40, 12), "ABCDEFGHIJKL");
  EXPECT_EQ(callinfoLines()[6], "ABCDEFGHIJKLMNOP");
}

TEST_F(DropFiles, PrivilegeTexts) {
  struct Case {
    std::int16_t privilege;
    const char* text;
    const char* chain11;
    const char* chain12;
  };
  // 3 and -1 stand for values outside the table and fall back to "5". CHAIN.TXT does not use these
  // texts: it has 50 for the ordinary cases, and only privilege 10 gets 255 and the sysop flag.
  const Case cases[] = {{2, "30", "50", "0"}, {8, "80", "50", "0"}, {10, "100", "255", "1"}, {3, "5", "50", "0"},
                        {-1, "5", "50", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.privilege);
    state.caller.privilege = c.privilege;
    EXPECT_EQ(dorinfoLines()[10], c.text);
    EXPECT_EQ(callinfoLines()[3], c.text);
    auto chain = chainLines();
    EXPECT_EQ(chain[10], c.chain11);
    EXPECT_EQ(chain[11], c.chain12);
  }
}

// A caller from a host BBS's drop file has a numeric security level, which the
// drop files carry as it is, whatever Maximus class the privilege field holds.
TEST_F(DropFiles, HostSecurityLevelsStandAsTheyAre) {
  struct Case {
    std::uint16_t level;
    const char* text;
    const char* sysop;  // CHAIN.TXT lines 12 and 13
  };
  // The sysop flag starts at 255, so 254 and 255 test both sides of the limit. Level 0 has to come
  // out as "0", which shows that a level that is set to zero is not taken for an absent one.
  const Case cases[] = {{0, "0", "0"}, {10, "10", "0"}, {90, "90", "0"}, {254, "254", "0"}, {255, "255", "1"},
                        {65535, "65535", "1"}};
  state.caller.privilege = 10;  // the Maximus sysop class must not count
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    state.caller.securityLevel = c.level;
    EXPECT_EQ(dorinfoLines()[10], c.text);
    EXPECT_EQ(callinfoLines()[3], c.text);
    auto chain = chainLines();
    // Guards the indexes below: a shorter file stops the test here instead of reading past the
    // vector.
    ASSERT_EQ(chain.size(), 23u);
    EXPECT_EQ(chain[10], c.text);
    EXPECT_EQ(chain[11], c.sysop);
    EXPECT_EQ(chain[12], c.sysop);
  }
}

TEST_F(DropFiles, HelpLevelAndCounters) {
  state.caller.helpLevel = 1;
  // The counters here are above 32767 on purpose. Read as signed they would print as -1 and -25536
  // instead of 65535 and 40000.
  state.caller.timesCalled = 65535;
  state.caller.lastReadMessage = 40000;
  state.caller.word166 = 65535;
  auto callinfo = callinfoLines();
  EXPECT_EQ(callinfo[18], "NOVICE");
  EXPECT_EQ(callinfo[21], "65535");
  EXPECT_EQ(callinfo[23], "40000");
  EXPECT_EQ(callinfo[24], "65535");
}

// ---------------------------------------------------------------- node, time

TEST_F(DropFiles, NodeNumbers) {
  struct Case {
    std::int16_t node;
    const char* dorinfoName;
    char pcb14Node;
  };
  // Node 12 shows that the formats differ. DORINFO takes the first digit, version 14 adds the
  // number to the character '0' (48 + 12 = 60, which is '<'), and CALLINFO.BBS prints it in full.
  const Case cases[] = {{3, "DORINFO3.DEF", '3'}, {12, "DORINFO1.DEF", '<'}, {1, "DORINFO1.DEF", '1'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    state.nodeNumber = c.node;
    setDoor(DropFileKind::Dorinfo, "C:\\DOORS\\DORINFO1.DEF");
    writeDropFile(t.system, state);
    EXPECT_EQ(doorLines(c.dorinfoName).size(), 13u);
    EXPECT_EQ(callinfoLines()[34], std::to_string(c.node));
    EXPECT_EQ(pcb14()[111], c.pcb14Node);
  }
}

TEST_F(DropFiles, RefusedCallerCarriesNoMinutes) {
  // A refused caller has both no minutes and no grant, and every time field has to follow.
  state.timeAllowance = 0;
  state.granted = false;
  EXPECT_EQ(dorinfoLines()[11], "0");
  EXPECT_EQ(callinfoLines()[4], "0");
  EXPECT_EQ(chainLines()[15], "0");
  EXPECT_EQ(hex(bytesAt(pcb12(), 76, 4)), hex(zeros(4)));
  auto v14 = pcb14();
  EXPECT_EQ(hex(bytesAt(v14, 109, 2)), hex(zeros(2)));
  // The length 2 is given because the zero byte in the literal would otherwise end the string
  // after one character.
  EXPECT_EQ(hex(bytesAt(v14, 61, 2)), hex(std::string("\x1C\x00", 2)));  // 0 + 25 + 3
}

TEST_F(DropFiles, ChainSecondsWrapAtSixteenBits) {
  // 600 minutes are 36000 seconds, and 36000 - 65536 = -29536. The second case, 546 * 60 = 32760,
  // is the last whole minute below the limit of 32767.
  state.timeAllowance = 600;  // 36000 does not fit
  EXPECT_EQ(chainLines()[15], "-29536");
  state.timeAllowance = 546;  // 32760 still does
  EXPECT_EQ(chainLines()[15], "32760");
}

TEST_F(DropFiles, LogOnTimeFromMinutesToday) {
  struct Case {
    DateTime now;
    std::uint16_t minutesToday;
    std::string minutes52, minus54, logOn56;
  };
  // Offset 52 holds the minutes since midnight, 54 the minutes used today as a negative number and
  // 56 their sum as a time. In the second row 10:03 is 603 or 0x025B, 63 is stored as 0xFFC1, and
  // 603 - 63 = 540 gives "09:00". Both words are stored low byte first.
  const Case cases[] = {
      {{2026, 12, 20, 10, 3, 7, 0}, 0, std::string("\x5B\x02", 2), zeros(2), "10:03"},
      {{2026, 12, 20, 10, 3, 7, 0}, 63, std::string("\x5B\x02", 2), std::string("\xC1\xFF", 2), "09:00"},
      {{2026, 12, 20, 0, 4, 0, 0}, 4, std::string("\x04\x00", 2), std::string("\xFC\xFF", 2), "00:00"},
      {{2026, 12, 20, 23, 59, 0, 0}, 1, std::string("\x9F\x05", 2), std::string("\xFF\xFF", 2), "23:58"},
      // Time begun before midnight: a negative minute count, written as it falls.
      {{2026, 12, 20, 0, 10, 0, 0}, 30, std::string("\x0A\x00", 2), std::string("\xE2\xFF", 2), "00:-2"},
      {{2026, 12, 20, 0, 10, 0, 0}, 75, std::string("\x0A\x00", 2), std::string("\xB5\xFF", 2), "-1:-5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logOn56);
    t.clock.set(c.now);
    state.caller.minutesToday = c.minutesToday;
    auto v14 = pcb14();
    // In the last two rows the log-on time is below zero. 10 - 30 = -20 would read "00:-20" and is
    // cut to five characters; 10 - 75 = -65 divides toward zero into -1 hour and -5 minutes.
    EXPECT_EQ(hex(bytesAt(v14, 52, 2)), hex(c.minutes52));
    EXPECT_EQ(hex(bytesAt(v14, 54, 2)), hex(c.minus54));
    EXPECT_EQ(bytesAt(v14, 56, 5), c.logOn56);
  }
}

TEST_F(DropFiles, Pcboard12ClockFields) {
  // The last second of the day. Offsets 72 and 80 must hold the same four bytes, and the text at
  // 84 is five minutes earlier than the clock, 23:54.
  t.clock.set(DateTime{2026, 12, 20, 23, 59, 59, 0});  // 86399 s
  auto v12 = pcb12();
  EXPECT_EQ(hex(bytesAt(v12, 72, 4)), hex(std::string("\x80\xBF\x28\x91", 4)));
  EXPECT_EQ(hex(bytesAt(v12, 80, 4)), hex(std::string("\x80\xBF\x28\x91", 4)));
  EXPECT_EQ(bytesAt(v12, 84, 5), "23:54");
  // Two minutes past midnight less five is borrowed from the hour, which becomes -1 and not 23.
  t.clock.set(DateTime{2026, 12, 20, 0, 2, 0, 0});  // the hour does not wrap
  EXPECT_EQ(bytesAt(pcb12(), 84, 5), "-1:57");
}

// A clock that moves on by one minute at each reading.
class SteppingClock final : public Clock {
 public:
  DateTime now() override {
    // Readings come out as 23:58, 23:59 and then, when the minute reaches 60, 00:00 on 1 January
    // 2027. The next line carries over one hour only, enough for the first 62 readings.
    DateTime t{2026, 12, 31, 23, 58 + readings_, 30, 0};
    if (t.minute >= 60) t = DateTime{2027, 1, 1, 0, t.minute - 60, 30, 0};
    ++readings_;
    return t;
  }
  void sleepMs(int) override {}

 private:
  int readings_ = 0;
};

TEST_F(DropFiles, CallinfoReadsTheClockForEachTimeLine) {
  SteppingClock clock;
  // Replaces only the clock; the files are still those of the fixture, so doorLines can read the
  // result.
  System sys{clock, t.environment, t.files, t.processes, t.console, t.line};
  setDoor(DropFileKind::Callinfo, "C:\\DOORS\\CALLINFO.BBS");
  writeDropFile(sys, state);
  auto lines = doorLines("CALLINFO.BBS");
  EXPECT_EQ(lines[9], "23:53");            // 23:58 less 5 minutes
  EXPECT_EQ(lines[10], "23:59 12/31/26");  // read again
  EXPECT_EQ(lines[20], "01/01/27");        // and again, after midnight
}

// ---------------------------------------------------------------- paths

TEST(DorinfoPath, Derivations) {
  struct Case {
    std::string outputFile;
    std::int16_t node;
    std::string path;
  };
  // The path is put in capitals and cut before the first "DORINFO"; if there is none, all of it is
  // taken as a directory, even "door.sys". A missing backslash is added, so an empty text becomes
  // a path in the root. The result is limited to 42 characters, which is where the long path
  // stops, after "DORINF". Node -4 contributes its first character, the minus sign.
  const Case cases[] = {
      {"C:\\DOORS\\DORINFO1.DEF", 2, "C:\\DOORS\\DORINFO2.DEF"},
      {"C:\\DOORS", 2, "C:\\DOORS\\DORINFO2.DEF"},
      {"C:\\DOORS\\", 2, "C:\\DOORS\\DORINFO2.DEF"},
      {"C:\\DOORS\\DORINFO1.DEF", 12, "C:\\DOORS\\DORINFO1.DEF"},
      {"", 2, "\\DORINFO2.DEF"},
      {"c:\\doors\\dorinfo1.def", 2, "C:\\DOORS\\DORINFO2.DEF"},
      {"c:\\doors\\door.sys", 3, "C:\\DOORS\\DOOR.SYS\\DORINFO3.DEF"},
      {"DORINFO1.DEF", 5, "\\DORINFO5.DEF"},
      {"C:\\DORINFO\\DORINFO1.DEF", 2, "C:\\DORINFO2.DEF"},  // the first occurrence counts
      {"C:\\DOORS\\GAMES\\TRADEWARS\\BBSFILES\\X\\", 2, "C:\\DOORS\\GAMES\\TRADEWARS\\BBSFILES\\X\\DORINF"},
      {"C:\\DOORS", -4, "C:\\DOORS\\DORINFO-.DEF"},
  };
  for (const auto& c : cases) EXPECT_EQ(dorinfoPath(c.outputFile, c.node), c.path) << c.outputFile;
  EXPECT_EQ(dorinfoPath("C:\\DOORS\\GAMES\\TRADEWARS\\BBSFILES\\X\\", 2).size(), 42u);
}

TEST_F(DropFiles, DorinfoPathFindsTheDirectoryInAnyCase) {
  // The derived path is in capitals, while the host directory is in mixed case. The file has to
  // land in this existing directory, under the name in capitals.
  makeDirs(t.host("c/Games/Lord"));
  setDoor(DropFileKind::Dorinfo, "c:\\games\\lord\\dorinfo1.def");
  writeDropFile(t.system, state);
  EXPECT_EQ(listDir(t.host("c/Games/Lord")), std::vector<std::string>{"DORINFO2.DEF"});
}

TEST_F(DropFiles, EmptyOutputFileWritesToTheRootOfTheCurrentDrive) {
  // The current directory is C:\DOORS, so a file that went to the current directory instead of the
  // root would not be found by the read below.
  PosixFileSystem files(DosPaths(DriveMap::parse("C=" + t.host("c")), t.host("c/DOORS")));
  System sys{t.clock, t.environment, files, t.processes, t.console, t.line};
  setDoor(DropFileKind::Dorinfo, "");
  writeDropFile(sys, state);
  EXPECT_EQ(splitLines(readFile(t.host("c/DORINFO2.DEF"))).size(), 13u);
}

TEST_F(DropFiles, DispatchWritesOneFileOfTheKind) {
  const std::pair<DropFileKind, std::string> cases[] = {
      {DropFileKind::Pcb14, "PCBOARD.SYS"}, {DropFileKind::Pcb12, "PCBOARD.SYS"},
      {DropFileKind::Dorinfo, "DORINFO2.DEF"}, {DropFileKind::Callinfo, "CALLINFO.BBS"},
      {DropFileKind::Wwiv, "CHAIN.TXT"}};
  for (const auto& [kind, name] : cases) {
    // Each kind gets a directory of its own, because both PCBoard kinds write the same name and
    // one could hide a missing file of the other.
    std::string dir = "c/K" + std::to_string(static_cast<int>(kind));
    makeDirs(t.host(dir));
    setDoor(kind, "C:\\K" + std::to_string(static_cast<int>(kind)) + "\\" + name);
    writeDropFile(t.system, state);
    EXPECT_EQ(listDir(t.host(dir)), std::vector<std::string>{name});
  }
}

TEST_F(DropFiles, UnknownDoorModeEndsWith200AndWritesNothing) {
  // The mode is set directly, without setDoor, since these values are not kinds the writer knows.
  for (std::uint8_t mode : std::initializer_list<std::uint8_t>{5, 7, 255}) {
    state.door.doorMode = mode;
    state.door.outputFile = "C:\\DOORS\\DORINFO1.DEF";
    try {
      writeDropFile(t.system, state);
      ADD_FAILURE() << "mode " << int(mode);
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 200);
      EXPECT_FALSE(e.hasMessage);
      EXPECT_EQ(e.message, "");
    }
  }
  // An unknown mode must be refused before the output file is created, although the door record
  // names a valid one.
  EXPECT_TRUE(listDir(t.host("c/DOORS")).empty());
}

// ---------------------------------------------------------------- failures

TEST_F(DropFiles, UncreatableTextFileEndsWithExit3NamingThePath) {
  const std::pair<DropFileKind, std::string> cases[] = {
      {DropFileKind::Dorinfo, "C:\\NODIR\\DORINFO2.DEF"},
      {DropFileKind::Callinfo, "C:\\NODIR\\CALLINFO.BBS"},
      {DropFileKind::Wwiv, "C:\\NODIR\\CHAIN.TXT"},
  };
  for (const auto& [kind, path] : cases) {
    // For DORINFO a directory in small letters is given, so the message has to name the derived
    // path in capitals and not the text of the door record.
    setDoor(kind, kind == DropFileKind::Dorinfo ? "c:\\nodir\\" : path);
    try {
      writeDropFile(t.system, state);
      ADD_FAILURE() << path;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 3);
      EXPECT_TRUE(e.hasMessage);
      EXPECT_EQ(e.message, "An I/O error has occured trying to read/write the file :" + path);
    }
  }
}

TEST_F(DropFiles, PcboardFailuresAreRunErrors) {
  makeDirs(t.host("c/DOORS/PCBOARD.SYS"));  // a directory in the file's place: access denied
  // The same writers report a missing directory and a blocked file differently: 3 is the DOS code
  // for path not found and 5 the one for access denied. Unlike the text formats, these come as
  // RunError and not as ProgramExit.
  const std::pair<std::string, int> cases[] = {{"C:\\NODIR\\PCBOARD.SYS", 3}, {"C:\\DOORS\\PCBOARD.SYS", 5}};
  for (DropFileKind kind : {DropFileKind::Pcb12, DropFileKind::Pcb14}) {
    for (const auto& [path, code] : cases) {
      setDoor(kind, path);
      try {
        writeDropFile(t.system, state);
        ADD_FAILURE() << path;
      } catch (const RunError& e) {
        EXPECT_EQ(e.code(), code) << path;
      }
    }
  }
}

// ---------------------------------------------------------------- safety

mode_t modeOf(const std::string& hostPath) {
  struct stat st{};
  // An impossible result for these tests: 07777 equals neither 0600 nor 0644, so a file that is
  // missing fails the comparison.
  if (stat(hostPath.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

TEST_F(DropFiles, FilesAreForTheOwnerOnlyNewOrReplaced) {
  const std::pair<DropFileKind, std::string> cases[] = {
      {DropFileKind::Pcb14, "PCBOARD.SYS"}, {DropFileKind::Pcb12, "PCBOARD.SYS"},
      {DropFileKind::Dorinfo, "DORINFO2.DEF"}, {DropFileKind::Callinfo, "CALLINFO.BBS"},
      {DropFileKind::Wwiv, "CHAIN.TXT"}};
  for (const auto& [kind, name] : cases) {
    SCOPED_TRACE(name);
    std::string host = t.host("c/DOORS/" + name);
    // The two PCBoard kinds share one name, so the file is removed first to make sure that the
    // mode check sees a newly created one.
    std::remove(host.c_str());
    setDoor(kind, "C:\\DOORS\\" + name);
    writeDropFile(t.system, state);
    EXPECT_EQ(modeOf(host), 0600u);
    std::remove(host.c_str());

    // An old, world-readable file of the same name in another letter case is
    // the one replaced.
    std::string lower = name;
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string old = t.host("c/DOORS/" + lower);
    // Longer than the drop files written here, so a writer that only overwrote the beginning would
    // leave the size at 4000.
    writeFile(old, std::string(4000, 'x'));
    chmod(old.c_str(), 0644);
    writeDropFile(t.system, state);
    EXPECT_EQ(modeOf(old), 0600u);
    EXPECT_LT(readFile(old).size(), 4000u);  // replaced, not overwritten in part
    // One entry in small letters proves two things: the writer found the old file despite the
    // different case, and it kept that spelling instead of adding a second file in capitals.
    EXPECT_EQ(listDir(t.host("c/DOORS")), std::vector<std::string>{lower});
    std::remove(old.c_str());
  }
}

// A symbolic link at the drop file's path (to a file the runner may write) and
// a world-readable file planted there by another user are both replaced by the
// runner's own new file, mode 0600; the link's target and the planted file's
// bytes (seen through a second name) are not touched.
TEST_F(DropFiles, ALinkOrAForeignFileAtThePathIsReplacedNeverWrittenThrough) {
  const std::pair<DropFileKind, std::string> cases[] = {
      {DropFileKind::Pcb14, "PCBOARD.SYS"}, {DropFileKind::Pcb12, "PCBOARD.SYS"},
      {DropFileKind::Dorinfo, "DORINFO2.DEF"}, {DropFileKind::Callinfo, "CALLINFO.BBS"},
      {DropFileKind::Wwiv, "CHAIN.TXT"}};
  // Lies outside the door directory, so it does not appear in the listing at the end of each
  // round.
  const std::string victim = t.host("victim");
  const std::string planted = t.host("c/DOORS/planted");
  for (const auto& [kind, name] : cases) {
    for (bool link : {true, false}) {
      SCOPED_TRACE(name + (link ? " over a link" : " over a foreign file"));
      const std::string host = t.host("c/DOORS/" + name);
      // Both names are cleared first, since symlink and link fail when the new name already
      // exists.
      std::remove(host.c_str());
      std::remove(planted.c_str());
      if (link) {
        writeFile(victim, "the sysop's file");
        chmod(victim.c_str(), 0644);
        ASSERT_EQ(::symlink(victim.c_str(), host.c_str()), 0);
      } else {
        writeFile(planted, "planted");
        chmod(planted.c_str(), 0666);
        // Only root can give a file away. For other users the planted file keeps the test's own
        // owner, and the contents and link count still tell whether it was replaced.
        if (::geteuid() == 0) {
          ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
        }
        // A second hard link to the same file: if the runner wrote into it in place, the change
        // would be visible under the name "planted".
        ASSERT_EQ(::link(planted.c_str(), host.c_str()), 0);
      }
      setDoor(kind, "C:\\DOORS\\" + name);
      writeDropFile(t.system, state);

      struct stat st{};
      // lstat looks at the entry itself. stat would follow a link that was left in place and
      // report the regular file behind it.
      ASSERT_EQ(::lstat(host.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_uid, ::geteuid());
      // A count of one means that the file no longer shares its data with the planted name.
      EXPECT_EQ(st.st_nlink, 1u);
      // Both earlier contents are shorter than this, so a file left as it was cannot pass.
      EXPECT_GT(readFile(host).size(), 20u);
      if (link) {
        EXPECT_EQ(readFile(victim), "the sysop's file");
        EXPECT_EQ(modeOf(victim), 0644u);
      } else {
        EXPECT_EQ(readFile(planted), "planted");
      }
      std::vector<std::string> left = listDir(t.host("c/DOORS"));
      // The planted file belongs to the test. Once it is taken out, only the drop file may be
      // left, with no temporary beside it.
      std::erase(left, std::string("planted"));
      EXPECT_EQ(left, std::vector<std::string>{name});
      std::remove(host.c_str());
    }
  }
}

TEST_F(DropFiles, LineBreaksInsideCallerTextsCannotShiftLines) {
  // Each carriage return, line feed and 0x1A becomes one blank, so the pair here turns into two.
  // The password ends in 0x1A, the old DOS end-of-file mark, at which some programs stop reading
  // text.
  state.caller.alias = "Grey\r\nFalcon";
  state.caller.city = "Hali\nfax";
  state.caller.password = "SEC\rRET\x1A";
  state.config.bbsName = "HARBOUR\rLIGHT";
  state.caller.phone = "902\n555";
  auto dorinfo = dorinfoLines();
  // The line count is the main check: a single break let through would add a line and move every
  // value after it. The lines following a changed text are compared for the same reason.
  ASSERT_EQ(dorinfo.size(), 13u);
  EXPECT_EQ(dorinfo[0], "HARBOUR LIGHT");
  // The name is split before the breaks are replaced, so the new blanks do not count as a
  // separator.
  EXPECT_EQ(dorinfo[6], "");  // the name holds no blank of its own
  EXPECT_EQ(dorinfo[7], "Grey  Falcon");
  EXPECT_EQ(dorinfo[8], "Hali fax");
  EXPECT_EQ(dorinfo[10], "80");
  auto callinfo = callinfoLines();
  ASSERT_EQ(callinfo.size(), 35u);
  EXPECT_EQ(callinfo[0], "Grey  Falcon");
  EXPECT_EQ(callinfo[3], "80");
  EXPECT_EQ(callinfo[6], "SEC RET ");
  EXPECT_EQ(callinfo[16], "902 555");
  EXPECT_EQ(callinfo[17], kLastCallDate);
  auto chain = chainLines();
  ASSERT_EQ(chain.size(), 23u);
  EXPECT_EQ(chain[1], "Grey  Falcon");
  // The binary file keeps the bytes as the record holds them.
  EXPECT_EQ(bytesAt(pcb12(), 14, 12), "Grey\r\nFalcon");
  // Eight bytes of password with the control characters intact, then four blanks to fill the field
  // of twelve.
  EXPECT_EQ(bytesAt(pcb14(), 40, 12), "SEC\rRET\x1A    ");
}

TEST(LineSafe, BlanksOnlyLineAndFileEnds) {
  // The literal is split after \x1A because the "d" would otherwise be read as part of the hex
  // number. Tab, escape and bytes above 0x7F have to pass unchanged.
  EXPECT_EQ(lineSafe(std::string("a\rb\nc\x1A" "d\te\x1B\xDB", 11)), std::string("a b c d\te\x1B\xDB", 11));
}

// Killed or cut off at any change, the door's drop file is the old one or the
// new one, whole, with the caller's password never readable by others; the
// next run of the node puts the new one in place and leaves no temporary.
TEST_F(DropFiles, AtEveryChangeTheDropFileIsTheOldOrTheNewOneWhole) {
  setDoor(DropFileKind::Wwiv, "C:\\DOORS\\CHAIN.TXT");
  writeDropFile(t.system, state);
  // The fixture's clock stands still, so every later write of the same state must give these bytes
  // again.
  const std::string fresh = doorFile("CHAIN.TXT");
  for (bool powerCut : {false, true}) {
    SCOPED_TRACE(powerCut ? "power cut" : "kill");
    testing::TempDir stash;
    const int changes = testing::dieAtEveryChange(
        stash.path(), powerCut,
        [&]() -> FileSystem& {
          // Puts the old content back as the starting point. It differs from the new file, so the
          // check can tell which of the two is there.
          writeFile(t.host("c/DOORS/CHAIN.TXT"), "the chain.txt of the last caller");
          return t.files;
        },
        [&](FileSystem& f) {
          // Only the file system is exchanged, so the write goes through the one that fails.
          System system = t.withFiles(f);
          writeDropFile(system, state);
        },
        [&](int n) {
          SCOPED_TRACE("died at change " + std::to_string(n));
          const std::string now = doorFile("CHAIN.TXT");
          // Accepts old or new, but nothing between: an empty or partly written file fails.
          EXPECT_TRUE(now == "the chain.txt of the last caller" || now == fresh) << now;
          // A normal write after the interrupted one has to succeed and also clear up whatever
          // temporary was left, as the listing below checks.
          writeDropFile(t.system, state);
          EXPECT_EQ(doorFile("CHAIN.TXT"), fresh);
          EXPECT_EQ(listDir(t.host("c/DOORS")), std::vector<std::string>{"CHAIN.TXT"});
          struct stat st{};
          ASSERT_EQ(::stat(t.host("c/DOORS/CHAIN.TXT").c_str(), &st), 0);
          EXPECT_EQ(st.st_mode & 0777, 0600u);
        });
    // The count is exact for both ways of dying. If the writer gains or loses a step that changes
    // the disk, this number has to change with it.
    EXPECT_EQ(changes, 4);  // created, written, closed, renamed: remade for every entry, it is not synced
  }
}

}  // namespace
}  // namespace velgate
