/*
 * Checks the compatible dialect byte by byte against whole expected files, and then rule by rule.
 * The golden lists describe one caller, Grey Falcon at 2400 bps on node 2, and the table tests
 * state just the lines or fields in which another caller differs. Most tests change the fixture's
 * state, write a door's file and read it back from the test disk; a few call the name and date
 * functions directly. State set in one round of a loop lasts into the next, so each table sets all
 * the fields its cases depend on. The last part covers paths, file permissions, the choice of
 * dialect and the ways a run ends.
 */
#include "runner/drop_files_compatible.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "testkit/drop_file_fixture.h"

namespace velgate {
namespace {

using testing::fileExists;
using testing::hex;
using testing::listDir;
using testing::makeDirs;
using testing::readFile;
using testing::writeFile;

using CompatibleDropFiles = DropFileFixture;

// ---------------------------------------------------------------- golden files

const std::vector<std::string> kDorinfo = {
    "HARBOUR LIGHT BBS", "ROBIN", "ASHFORD", "COM2", "2400 BAUD,N,8,1", "0", "Grey", "Falcon", "Halifax, NS", "1",
    "80", "15", "-1"};

const std::vector<std::string> kCallinfo = {
    "Grey Falcon",  "0",        "Halifax, NS", "80",       "15",       "COLOR",    "SECRET99",
    "0",            "5",        "09:58",       "10:03 12/20/26", "ABCDEFGH", "0", "99999",
    "0",            "99999",    "902-555-0147", "12/19/26 21:45", "EXPERT", "Xmodem", "12/20/26",
    "42",           "24",       "1234",        "7",        "3",        "8",        "REMOTE",
    "COM2",         "01/01/70", "2400",        "FALSE",    "Normal Connection", "12/20/26 10:03", "2",
    "0"};

// Thirty-one lines, the empty fourth one included. "900.00" is the 15 minutes of the other files
// in seconds, and "50" is the level given to a caller who is no sysop and has no host level.
const std::vector<std::string> kChain = {
    "17", "Grey Falcon", "Grey Falcon", "", "25", "M", "0.0", "01/01/91", "80", "24", "50", "0", "0", "1", "1",
    "900.00", "C:\\MAX\\MISC\\", "C:\\MAX\\MISC\\", "C:\\MAX\\MAX.LOG", "2400", "2", "HARBOUR LIGHT BBS",
    "ROBIN ASHFOR",  // 12 characters at most: a reader takes 14 bytes with the CR LF
    "35887",  // 09:58:07, five minutes before now
    "300", "0", "7", "0", "3", "8N1", "2400"};

// The compatible dialect's version 14 writes the node number as a byte.
std::string compatiblePcboard14Golden() { return withFields(pcboard14Golden(), {{111, "\x02"}}); }


// Five writes leave four files, because both PCBOARD.SYS versions go to the same name and the
// second replaces the first. Each must therefore be read before the next write. The closing list
// also shows that no working file is left beside them.
TEST_F(CompatibleDropFiles, GoldenFilesOfATwoWordCallerAt2400) {
  write(DropFileKind::Dorinfo, "C:\\DOORS\\");
  EXPECT_EQ(doorFile("dorinfo2.def"), crlf(kDorinfo));
  write(DropFileKind::Callinfo, "C:\\DOORS\\");
  EXPECT_EQ(doorFile("callinfo.bbs"), crlf(kCallinfo));
  write(DropFileKind::Wwiv, "C:\\DOORS\\");
  EXPECT_EQ(doorFile("chain.txt"), crlf(kChain));
  // The expected records are measured first, so a slip in a golden record is reported as a wrong
  // size and not as a long hex difference.
  ASSERT_EQ(pcboard12Golden().size(), kPcboardSize);
  ASSERT_EQ(compatiblePcboard14Golden().size(), kPcboardSize);
  write(DropFileKind::Pcb12, "C:\\DOORS\\");
  EXPECT_EQ(hex(doorFile("PCBOARD.SYS")), hex(pcboard12Golden()));
  write(DropFileKind::Pcb14, "C:\\DOORS\\");
  EXPECT_EQ(hex(doorFile("PCBOARD.SYS")), hex(compatiblePcboard14Golden()));
  EXPECT_EQ(listDir(t.host("c/DOORS")),
            (std::vector<std::string>{"PCBOARD.SYS", "callinfo.bbs", "chain.txt", "dorinfo2.def"}));
}

// Each caller of the table, with the fields that differ from the golden files
// above. Names: "Gandalf" (one word) or "Grey Falcon".
struct CallerCase {
  // The inputs come first: rate, COM port, name and node. What follows is the expected DORINFO
  // file name and the differences in each file.
  std::int64_t rate;
  std::int16_t comPort;
  std::string name;
  std::int16_t node;
  std::string dorinfoName;
  // Keys are line numbers counted from 1, so 4 in the DORINFO map is the "COM" line. A line that
  // is not listed must equal the golden one.
  std::map<int, std::string> dorinfo, callinfo, chain;
  // Keys are byte offsets counted from 0, and each text covers as many bytes as it is long, so
  // short values must carry their blanks.
  std::map<std::size_t, std::string> pcb12, pcb14;
};

// The name is 7 characters long, and the blanks fill the fields of 25 and 15: 7 + 18 and 7 + 8.
const std::string kGandalf25 = "Gandalf" + blanks(18);
const std::string kGandalf15 = "Gandalf" + blanks(8);

// The nodes sit at the edges of the name rule: 9 is the last digit, 10 the first letter, 35 the
// last letter, and 36 falls back to 1. Byte 111 still holds the true node, "\x24" for 36. The
// first row has COM port 1 but a rate of 0, so its port is written as 0. 115200 is cut to "11520"
// in version 14 and lowered to "1920" in version 12.
const CallerCase kCallerCases[] = {
    {0, 1, "Gandalf", 1, "dorinfo1.def",
     {{4, "COM0"}, {5, "0 BAUD,N,8,1"}, {7, "Gandalf"}, {8, ""}},
     {{1, "Gandalf"}, {2, "5"}, {28, "LOCAL"}, {29, "COM0"}, {31, "0"}, {35, "1"}},
     {{2, "Gandalf"}, {3, "Gandalf"}, {15, "0"}, {20, "0"}, {21, "0"}, {31, "0"}},
     {{10, "Loca"}, {14, kGandalf25}, {41, kGandalf15}},
     {{13, "9600 "}, {18, "Local"}, {25, kGandalf15}, {84, kGandalf25}, {111, "\x01"}, {125, "0"}}},
    {2400, 2, "Grey Falcon", 9, "dorinfo9.def",
     {},
     {{35, "9"}},
     {},
     {},
     {{111, "\x09"}}},
    {19200, 1, "Gandalf", 10, "dorinfoA.def",
     {{4, "COM1"}, {5, "19200 BAUD,N,8,1"}, {7, "Gandalf"}, {8, ""}},
     {{1, "Gandalf"}, {2, "4"}, {29, "COM1"}, {31, "19200"}, {35, "10"}},
     {{2, "Gandalf"}, {3, "Gandalf"}, {20, "19200"}, {21, "1"}, {31, "19200"}},
     {{10, "1920"}, {14, kGandalf25}, {41, kGandalf15}},
     {{13, "19200"}, {18, "19200"}, {25, kGandalf15}, {84, kGandalf25}, {111, "\x0A"}, {125, "1"}}},
    {38400, 3, "Grey Falcon", 12, "dorinfoC.def",
     {{4, "COM3"}, {5, "38400 BAUD,N,8,1"}},
     {{2, "6"}, {29, "COM3"}, {31, "38400"}, {35, "12"}},
     {{20, "38400"}, {21, "3"}, {31, "38400"}},
     {{10, "1920"}},
     {{13, "38400"}, {18, "38400"}, {111, "\x0C"}, {125, "3"}}},
    {115200, 4, "Gandalf", 35, "dorinfoZ.def",
     {{4, "COM4"}, {5, "115200 BAUD,N,8,1"}, {7, "Gandalf"}, {8, ""}},
     {{1, "Gandalf"}, {2, "7"}, {29, "COM4"}, {31, "115200"}, {35, "35"}},
     {{2, "Gandalf"}, {3, "Gandalf"}, {20, "115200"}, {21, "4"}, {31, "115200"}},
     {{10, "1920"}, {14, kGandalf25}, {41, kGandalf15}},
     {{13, "11520"}, {18, "11520"}, {25, kGandalf15}, {84, kGandalf25}, {111, "\x23"}, {125, "4"}}},
    {57600, 1, "Grey Falcon", 36, "dorinfo1.def",
     {{4, "COM1"}, {5, "57600 BAUD,N,8,1"}},
     {{2, "7"}, {29, "COM1"}, {31, "57600"}, {35, "36"}},
     {{20, "57600"}, {21, "1"}, {31, "57600"}},
     {{10, "1920"}},
     {{13, "57600"}, {18, "57600"}, {111, "\x24"}, {125, "1"}}},
};

// Runs all five kinds for each row. The four inputs are set anew in each round, so no row depends
// on the one before it. The files of the earlier rows stay in the directory, but each kind is
// rewritten before it is read.
TEST_F(CompatibleDropFiles, GoldenFilesForEachRateNameAndNode) {
  for (const CallerCase& c : kCallerCases) {
    SCOPED_TRACE(std::to_string(c.rate) + " bps, node " + std::to_string(c.node) + ", " + c.name);
    setRate(c.rate);
    state.comPort = c.comPort;
    state.caller.alias = c.name;
    state.nodeNumber = c.node;
    write(DropFileKind::Dorinfo, "C:\\DOORS\\");
    EXPECT_EQ(doorFile(c.dorinfoName), crlf(withLines(kDorinfo, c.dorinfo)));
    write(DropFileKind::Callinfo, "C:\\DOORS\\");
    EXPECT_EQ(doorFile("callinfo.bbs"), crlf(withLines(kCallinfo, c.callinfo)));
    write(DropFileKind::Wwiv, "C:\\DOORS\\");
    EXPECT_EQ(doorFile("chain.txt"), crlf(withLines(kChain, c.chain)));
    write(DropFileKind::Pcb12, "C:\\DOORS\\");
    EXPECT_EQ(hex(doorFile("PCBOARD.SYS")), hex(withFields(pcboard12Golden(), c.pcb12)));
    write(DropFileKind::Pcb14, "C:\\DOORS\\");
    EXPECT_EQ(hex(doorFile("PCBOARD.SYS")), hex(withFields(compatiblePcboard14Golden(), c.pcb14)));
  }
}

// Covers rates between and outside the listed ones. 14400 has no text of its own in version 12 and
// drops to "9600", 28800 drops to "1920", and 110 lies below the table and gets "300 ". 4800 shows
// that the two tables differ: it has a version 12 text but shares the CALLINFO code "7".
TEST_F(CompatibleDropFiles, OtherRatesGetTextsTheReadersDecode) {
  struct Case {
    std::int64_t rate;
    const char* callinfo2;
    std::string pcb12;
  };
  const Case cases[] = {{300, "1", "300 "},   {1200, "2", "1200"},  {4800, "7", "4800"},  {9600, "3", "9600"},
                        {14400, "7", "9600"}, {28800, "7", "1920"}, {110, "7", "300 "}, {65536, "7", "1920"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    setRate(c.rate);
    auto callinfo = lines(DropFileKind::Callinfo, "callinfo.bbs");
    EXPECT_EQ(callinfo[1], c.callinfo2);
    EXPECT_EQ(callinfo[27], "REMOTE");  // 65536 is 0 in 16 bits, yet no local caller
    EXPECT_EQ(callinfo[30], std::to_string(c.rate));
    write(DropFileKind::Pcb12, "C:\\DOORS\\");
    EXPECT_EQ(doorFile("PCBOARD.SYS").substr(10, 4), c.pcb12);
  }
}

// The name is split at its first blank, and all the remaining words go to the last name.
TEST_F(CompatibleDropFiles, NamesSplitWhereBothKitsLookForThem) {
  struct Case {
    std::string name, alias;
    std::string dorinfo7, dorinfo8, first15;
  };
  // The third case shows that an alias is used in place of the name, and the fourth that outer
  // blanks do not make an empty first name. The last one has a first name of 21 characters:
  // DORINFO carries it whole, while both PCBOARD.SYS records cut it at 15, giving
  // "Bartholomew-Mon".
  const Case cases[] = {
      {"Sysop", "", "Sysop", "", padded("Sysop", 15)},
      {"Peter Marsh", "", "Peter", "Marsh", padded("Peter", 15)},
      {"Al Bo", "The Grey Falcon North", "The", "Grey Falcon North", padded("The", 15)},
      {" Gandalf ", "", "Gandalf", "", padded("Gandalf", 15)},
      {"Bartholomew-Montgomery Fitz", "", "Bartholomew-Montgomery", "Fitz", "Bartholomew-Mon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "/" + c.alias);
    state.caller.name = c.name;
    state.caller.alias = c.alias;
    auto dorinfo = lines(DropFileKind::Dorinfo, "dorinfo2.def");
    EXPECT_EQ(dorinfo[6], c.dorinfo7);
    EXPECT_EQ(dorinfo[7], c.dorinfo8);
    write(DropFileKind::Pcb14, "C:\\DOORS\\");
    // The first name lies at byte 25 in version 14 and at byte 41 in version 12, 15 bytes wide in
    // both.
    EXPECT_EQ(doorFile("PCBOARD.SYS").substr(25, 15), c.first15);
    write(DropFileKind::Pcb12, "C:\\DOORS\\");
    EXPECT_EQ(doorFile("PCBOARD.SYS").substr(41, 15), c.first15);
  }
}

// Checks that a host level, where there is one, decides alone and that the privilege counts
// otherwise.
TEST_F(CompatibleDropFiles, SysopAndSecurityLines) {
  struct Case {
    std::int16_t privilege;
    std::optional<std::uint16_t> hostLevel;  // a caller taken from a host BBS's drop file
    const char* level;
    const char* chain11;
    const char* chainSysop;
  };
  // The last two rows set the sources against each other: privilege 10 with host level 20 is no
  // sysop, and privilege 0 with host level 255 is one. Without a host level, CHAIN.TXT gets 255 or
  // 50 while the other files carry the level made from the privilege, such as 80 for 8.
  const Case cases[] = {{10, std::nullopt, "100", "255", "1"}, {8, std::nullopt, "80", "50", "0"},
                        {2, std::nullopt, "30", "50", "0"},    {-1, std::nullopt, "5", "50", "0"},
                        {10, 20, "20", "20", "0"},             {0, 255, "255", "255", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.privilege) + "/" + std::to_string(c.hostLevel.value_or(0)));
    state.caller.privilege = c.privilege;
    state.caller.securityLevel = c.hostLevel;
    auto chain = lines(DropFileKind::Wwiv, "chain.txt");
    EXPECT_EQ(chain[10], c.chain11);
    EXPECT_EQ(chain[11], c.chainSysop);
    // The flag is checked on both of its lines, since both must carry the same value.
    EXPECT_EQ(chain[12], c.chainSysop);
    EXPECT_EQ(lines(DropFileKind::Dorinfo, "dorinfo2.def")[10], c.level);
    EXPECT_EQ(lines(DropFileKind::Callinfo, "callinfo.bbs")[3], c.level);
  }
}

// Checks that the four files agree on the held minutes, whether as text, as seconds or as a number
// in the record.
TEST_F(CompatibleDropFiles, MinutesAreHeldWhereSecondsStillFitSixteenBits) {
  struct Case {
    std::int16_t allowance;
    const char* minutes;
    const char* chain16;
    std::string pcb14At109;
  };
  // 546 is the highest value passed through, and 600 must give the same results as 546. Bytes 109
  // and 110 hold the minutes with the low byte first: 546 is 0x0222, hence "\x22\x02". A negative
  // allowance becomes 0, not a large unsigned number.
  const Case cases[] = {{17, "17", "1020.00", std::string("\x11\x00", 2)},
                        {546, "546", "32760.00", std::string("\x22\x02", 2)},
                        {600, "546", "32760.00", std::string("\x22\x02", 2)},
                        {0, "0", "0.00", zeros(2)},
                        {-5, "0", "0.00", zeros(2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowance);
    state.timeAllowance = c.allowance;
    EXPECT_EQ(lines(DropFileKind::Wwiv, "chain.txt")[15], c.chain16);
    EXPECT_EQ(lines(DropFileKind::Dorinfo, "dorinfo2.def")[11], c.minutes);
    EXPECT_EQ(lines(DropFileKind::Callinfo, "callinfo.bbs")[4], c.minutes);
    write(DropFileKind::Pcb14, "C:\\DOORS\\");
    EXPECT_EQ(hex(doorFile("PCBOARD.SYS").substr(109, 2)), hex(c.pcb14At109));
  }
}

// At 00:02:30 on New Year's Day the times counted back fall on the day before. They must wrap to
// the evening while the lines with the current date keep 01/01/27.
TEST_F(CompatibleDropFiles, ClockTextsRunOnAcrossMidnight) {
  t.clock.set(DateTime{2027, 1, 1, 0, 2, 30, 0});
  state.caller.minutesToday = 30;
  auto callinfo = lines(DropFileKind::Callinfo, "callinfo.bbs");
  EXPECT_EQ(callinfo[9], "23:57");
  EXPECT_EQ(callinfo[10], "00:02 01/01/27");
  EXPECT_EQ(callinfo[33], "01/01/27 00:02");
  // Two and a half minutes past midnight are 150 seconds; 150 - 300 + 86400 = 86250.
  EXPECT_EQ(lines(DropFileKind::Wwiv, "chain.txt")[23], "86250");  // 23:57:30
  write(DropFileKind::Pcb12, "C:\\DOORS\\");
  EXPECT_EQ(doorFile("PCBOARD.SYS").substr(84, 5), "23:57");
  write(DropFileKind::Pcb14, "C:\\DOORS\\");
  // Counted from the minutes used today, not from the five minutes of the other log-on texts: 2 -
  // 30 + 1440 = 1412, which is 23:32.
  EXPECT_EQ(doorFile("PCBOARD.SYS").substr(56, 5), "23:32");  // 00:02 less 30 minutes
}

// The function is called directly, as the files would show just the fixed date for each text that
// is turned away.
TEST(MaximusCallDate, ReadsTheDateOrNothing) {
  struct Case {
    std::string bytes;
    const char* date;  // MM/DD/YY HH:MM; nullptr: none
  };
  // The lengths are given so that the NUL bytes stay part of the strings. Accepted are a text with
  // seconds, which are ignored, and one with a blank-padded day and a lower-case month. Turned
  // away are all zeros, day 32, an unknown month, hour 24, dashes for blanks and a text shorter
  // than 15 bytes.
  const Case cases[] = {
      {kLastCallDate, "12/19/26 21:45"},
      {std::string("05 Jan 95 07:09:33\0", 19), "01/05/95 07:09"},
      {std::string(" 5 jan 95 07:09\0\0\0\0", 19), "01/05/95 07:09"},
      {zeros(19), nullptr},
      {std::string("32 Jan 95 07:09\0\0\0\0", 19), nullptr},
      {std::string("05 Jum 95 07:09\0\0\0\0", 19), nullptr},
      {std::string("05 Jan 95 24:00\0\0\0\0", 19), nullptr},
      {std::string("05-Jan-95 07:09\0\0\0\0", 19), nullptr},
      {"05 Jan 95", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.bytes));
    auto t = maximusCallDate(asBytes(c.bytes));
    // Cases without a date end here, before the result is dereferenced.
    if (!c.date) {
      EXPECT_FALSE(t);
      continue;
    }
    ASSERT_TRUE(t);
    EXPECT_EQ(dateText(*t) + " " + timeText(*t), c.date);
  }
}

TEST_F(CompatibleDropFiles, UnreadableLastCallGivesAFixedDate) {
  state.caller.lastCallDate.fill(0);
  EXPECT_EQ(lines(DropFileKind::Callinfo, "callinfo.bbs")[17], "01/01/91 00:00");
}

// ---------------------------------------------------------------- bad input

TEST_F(CompatibleDropFiles, LineBreaksInTextsShiftNoLine) {
  // CR and LF each become a blank, so the full name has two between its words. DORINFO takes the
  // words apart and trims the second, so its lines show neither blank.
  state.caller.alias = "Grey\r\nFalcon";
  state.caller.city = "Hali\nfax";
  state.caller.password = "SEC\rRET\x1A";
  state.caller.phone = "902\n555";
  state.config.bbsName = "HARBOUR\rLIGHT";
  // The literal is split because a hex escape takes in as many hex digits as follow it, and the B
  // of "BIN" would be read as one.
  state.config.sysopFirstName = "RO\x1A" "BIN";
  auto dorinfo = lines(DropFileKind::Dorinfo, "dorinfo2.def");
  // The size is asserted before any indexing: a break that got through would add a line, and a
  // missing line would put the checks below out of range.
  ASSERT_EQ(dorinfo.size(), 13u);
  EXPECT_EQ(dorinfo[0], "HARBOUR LIGHT");
  EXPECT_EQ(dorinfo[1], "RO BIN");
  EXPECT_EQ(dorinfo[6], "Grey");
  EXPECT_EQ(dorinfo[7], "Falcon");
  EXPECT_EQ(dorinfo[8], "Hali fax");
  auto callinfo = lines(DropFileKind::Callinfo, "callinfo.bbs");
  ASSERT_EQ(callinfo.size(), 36u);
  EXPECT_EQ(callinfo[0], "Grey  Falcon");
  // The blank made from the closing Ctrl-Z stays, as the password is not trimmed the way names
  // are.
  EXPECT_EQ(callinfo[6], "SEC RET ");
  EXPECT_EQ(callinfo[16], "902 555");
  auto chain = lines(DropFileKind::Wwiv, "chain.txt");
  ASSERT_EQ(chain.size(), 31u);
  EXPECT_EQ(chain[1], "Grey  Falcon");
  EXPECT_EQ(chain[21], "HARBOUR LIGHT");
  // First and last name are joined before the cut at 12 characters, so the blanked character
  // counts towards the limit.
  EXPECT_EQ(chain[22], "RO BIN ASHFO");
}

// ---------------------------------------------------------------- names and places

TEST(DorinfoNodeCharacter, DigitsThenLettersThenOne) {
  // Both ends of each range are listed, then values outside them, zero and a negative node
  // included.
  const std::pair<std::int16_t, char> cases[] = {{1, '1'},  {9, '9'},  {10, 'A'}, {12, 'C'},  {35, 'Z'},
                                                 {36, '1'}, {99, '1'}, {0, '1'},  {-4, '1'}};
  for (const auto& [node, character] : cases) EXPECT_EQ(dorinfoNodeCharacter(node), character) << node;
}

// Covers paths alone; nothing is written, so most of the directories named need not exist.
TEST_F(CompatibleDropFiles, PathsKeepANamedFileAndNameADirectoryAsKitsOpenIt) {
  // "C:\GAMES" has no closing separator, so it counts as a directory only because one is on the
  // disk.
  makeDirs(t.host("c/GAMES"));
  struct Case {
    DropFileKind kind;
    std::string outputFile;
    std::int16_t node;
    std::string path;
  };
  const Case cases[] = {
      {DropFileKind::Wwiv, "C:\\DOORS\\", 2, "C:\\DOORS\\chain.txt"},
      {DropFileKind::Wwiv, "C:\\GAMES", 2, "C:\\GAMES\\chain.txt"},  // a directory that exists
      {DropFileKind::Wwiv, "c:/games/", 2, "c:/games/chain.txt"},
      {DropFileKind::Wwiv, "C:\\DOORS\\CHAIN.TXT", 2, "C:\\DOORS\\CHAIN.TXT"},
      {DropFileKind::Wwiv, "C:\\DOORS\\Chain.Txt", 2, "C:\\DOORS\\Chain.Txt"},
      {DropFileKind::Callinfo, "C:\\DOORS\\", 2, "C:\\DOORS\\callinfo.bbs"},
      {DropFileKind::Callinfo, "C:\\DOORS\\CALLINFO.BBS", 2, "C:\\DOORS\\CALLINFO.BBS"},
      {DropFileKind::Pcb12, "C:\\DOORS\\", 2, "C:\\DOORS\\PCBOARD.SYS"},
      {DropFileKind::Pcb14, "C:\\DOORS\\pcboard.sys", 2, "C:\\DOORS\\pcboard.sys"},
      {DropFileKind::Dorinfo, "C:\\DOORS\\", 12, "C:\\DOORS\\dorinfoC.def"},
      {DropFileKind::Dorinfo, "C:\\DOORS", 3, "C:\\DOORS\\dorinfo3.def"},
      {DropFileKind::Dorinfo, "C:\\DOORS\\DORINFO1.DEF", 12, "C:\\DOORS\\DORINFOC.DEF"},
      {DropFileKind::Dorinfo, "C:\\DOORS\\dorinfo1.def", 10, "C:\\DOORS\\dorinfoA.def"},
      {DropFileKind::Dorinfo, "C:\\DOORS\\DORINFO1.DEF", 36, "C:\\DOORS\\DORINFO1.DEF"},
      {DropFileKind::Dorinfo, "C:\\DORINFO\\DORINFO1.DEF", 2, "C:\\DORINFO\\DORINFO2.DEF"},
      {DropFileKind::Dorinfo, "C:\\DOORS\\DOOR.SYS", 2, "C:\\DOORS\\DOOR.SYS\\dorinfo2.def"},
      {DropFileKind::Dorinfo, "", 2, "\\dorinfo2.def"},
      {DropFileKind::Dorinfo, "C:\\DOORS\\GAMES\\TRADEWARS\\BBSFILES\\NODE2\\", 2,
       "C:\\DOORS\\GAMES\\TRADEWARS\\BBSFILES\\NODE2\\dorinfo2.def"},  // no cut at 42
  };
  // Mode, output file and node are all set in each round, because the path depends on the three
  // together.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputFile);
    state.door.doorMode = static_cast<std::uint8_t>(c.kind);
    state.door.outputFile = c.outputFile;
    state.nodeNumber = c.node;
    EXPECT_EQ(dropFilePath(t.files, state, DropFileDialect::compatible), c.path);
  }
  // The stored dialect's places are the stored ones.
  state.door.doorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  // The stored form uses the first character of the node's decimal text, so node 12 gives 1 where
  // the compatible form gives C.
  state.door.outputFile = "C:\\DOORS\\DORINFO1.DEF";
  state.nodeNumber = 12;
  EXPECT_EQ(dropFilePath(t.files, state, DropFileDialect::stored), "C:\\DOORS\\DORINFO1.DEF");
  state.door.doorMode = static_cast<std::uint8_t>(DropFileKind::Wwiv);
  // The stored dialect hands back the output file as it is, even when it names a directory.
  state.door.outputFile = "C:\\DOORS\\";
  EXPECT_EQ(dropFilePath(t.files, state, DropFileDialect::stored), "C:\\DOORS\\");
  // 7 is the mode of no kind, for which the path is empty whatever the output file says.
  state.door.doorMode = 7;
  EXPECT_EQ(dropFilePath(t.files, state, DropFileDialect::compatible), "");
}

// Nodes 1, 10 and 12 start with the same digit, so a name made from the first digit would put them
// all in one file. Four separate files show that the letters keep them apart.
TEST_F(CompatibleDropFiles, NodesApartWriteFilesApart) {
  for (std::int16_t node : std::initializer_list<std::int16_t>{1, 10, 12, 35}) {
    state.nodeNumber = node;
    write(DropFileKind::Dorinfo, "C:\\DOORS\\");
  }
  EXPECT_EQ(listDir(t.host("c/DOORS")),
            (std::vector<std::string>{"dorinfo1.def", "dorinfoA.def", "dorinfoC.def", "dorinfoZ.def"}));
}

TEST_F(CompatibleDropFiles, AnOldFileInAnotherCaseIsReplacedForTheOwnerOnly) {
  const std::string old = t.host("c/DOORS/CHAIN.TXT");
  // Longer than the new file and readable by others, so old bytes left at the end or old
  // permissions carried over would show.
  writeFile(old, std::string(4000, 'x'));
  chmod(old.c_str(), 0644);
  write(DropFileKind::Wwiv, "C:\\DOORS\\");
  EXPECT_EQ(listDir(t.host("c/DOORS")), std::vector<std::string>{"CHAIN.TXT"});
  EXPECT_EQ(readFile(old), crlf(kChain));
  EXPECT_EQ(modeOf(old), 0600u);
  write(DropFileKind::Pcb14, "C:\\DOORS\\");
  EXPECT_EQ(modeOf(t.host("c/DOORS/PCBOARD.SYS")), 0600u);
}

// ---------------------------------------------------------------- dialect, dispatch, failures

TEST(DropFileDialect, OnlyCompatibleChangesTheForms) {
  // A null pointer stands for a variable that is not set, which is kept apart from one set to an
  // empty text. "compat" shows that the beginning of the word is not enough.
  const std::pair<const char*, DropFileDialect> cases[] = {{nullptr, DropFileDialect::stored},
                                                           {"", DropFileDialect::stored},
                                                           {"stored", DropFileDialect::stored},
                                                           {"compatible", DropFileDialect::compatible},
                                                           {"Compatible", DropFileDialect::compatible},
                                                           {"compat", DropFileDialect::stored}};
  for (const auto& [value, dialect] : cases) {
    FixedEnvironment env;
    if (value) env.set("VELGATE_DROPFILES", value);
    EXPECT_EQ(dropFileDialect(env), dialect) << (value ? value : "unset");
  }
}

// The number of lines tells the dialects apart: the stored CHAIN.TXT has 23, the compatible one
// 31.
TEST_F(CompatibleDropFiles, UnsetWritesTheStoredForms) {
  t.environment.unset("VELGATE_DROPFILES");
  write(DropFileKind::Wwiv, "C:\\DOORS\\CHAIN.TXT");
  EXPECT_EQ(splitLines(doorFile("CHAIN.TXT")).size(), 23u);
}

TEST_F(CompatibleDropFiles, EveryRateHasACallinfoCode) {
  setRate(4800);  // the stored form ends the run here
  write(DropFileKind::Callinfo, "C:\\DOORS\\CALLINFO.BBS");
  EXPECT_EQ(splitLines(doorFile("CALLINFO.BBS")).size(), 36u);
}

// The mode is set by hand because 5 belongs to no kind. The empty directory at the end shows that
// the run ends before a file is created.
TEST_F(CompatibleDropFiles, UnknownDoorModeEndsWith200AndWritesNothing) {
  state.door.doorMode = 5;
  state.door.outputFile = "C:\\DOORS\\";
  try {
    writeDropFile(t.system, state);
    // Reached when nothing is thrown; without it the test would pass silently in that case.
    ADD_FAILURE() << "no end";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 200);
    EXPECT_FALSE(e.hasMessage);
  }
  EXPECT_TRUE(listDir(t.host("c/DOORS")).empty());
}

// The text kinds end the program with code 3 and a message, the PCBOARD.SYS kinds raise a run-time
// error instead. The two are caught as different types, so one cannot pass for the other.
TEST_F(CompatibleDropFiles, FailuresEndAsTheStoredOnesDo) {
  for (DropFileKind kind : {DropFileKind::Dorinfo, DropFileKind::Callinfo, DropFileKind::Wwiv}) {
    SCOPED_TRACE(static_cast<int>(kind));
    state.door.doorMode = static_cast<std::uint8_t>(kind);
    state.door.outputFile = "C:\\NODIR\\";
    // The expected path is worked out before the write, so the message can be compared in full,
    // with the file name added to the directory.
    const std::string path = dropFilePath(t.files, state, DropFileDialect::compatible);
    try {
      writeDropFile(t.system, state);
      ADD_FAILURE() << "no end";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 3);
      EXPECT_EQ(e.message, "An I/O error has occured trying to read/write the file :" + path);
    }
  }
  for (DropFileKind kind : {DropFileKind::Pcb12, DropFileKind::Pcb14}) {
    state.door.doorMode = static_cast<std::uint8_t>(kind);
    state.door.outputFile = "C:\\NODIR\\";
    try {
      writeDropFile(t.system, state);
      ADD_FAILURE() << "no end";
    } catch (const RunError& e) {
      // Here 3 is the DOS error for a path that was not found, passed on from the failed attempt,
      // and not the fixed exit code of the text files.
      EXPECT_EQ(e.code(), 3);
    }
  }
  // A failed write must not create the missing directory on its way.
  EXPECT_FALSE(fileExists(t.host("c/NODIR")));
}

}  // namespace
}  // namespace velgate
