/*
 * Runs velrank over a temporary directory and checks the bulletin bytes, the screen, the exit code
 * and the files left behind. Fixture tests encode Door values into a database, run the program
 * through runGuarded and read the result back; others call the ranking, count field and file name
 * functions directly. The expected side is built by C, R and referenceTop. For failures, a faulty,
 * dying or recording file system is put between the program and the directory, so that full disks,
 * broken reads, interrupted runs and locking can be seen.
 */
#include "bulletin/bulletin.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "bulletin/ranking.h"
#include "platform/program_main.h"
#include "shared/door_record.h"
#include "testkit/crash_file_system.h"
#include "testkit/file_doubles.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TestSystem;

// Expected bytes are spelled out from the display-file notation here, never
// taken from the code under test.
std::string C(int colour) { return std::string("\x16\x01\x10", 3) + static_cast<char>(0x80 + colour); }
// A repeat is three bytes whatever its length: R(' ', 12) is 19 20 0C in hex and shows as twelve
// blanks.
std::string R(char ch, int times) { return std::string("\x19") + ch + static_cast<char>(times); }
const std::string kCrLf = "\r\n";

// Just the three record fields that the ranking and its rows use; the count has 16 bits, so the
// cases below can reach 32767 but no further.
struct Door {
  std::string name;
  std::int16_t timesOpened;
  std::string description;
};

// Records are joined back to back with no header, so an empty list gives an empty file, and a file
// is torn by cutting bytes off its end.
std::string databaseBytes(const std::vector<Door>& doors) {
  std::string bytes;
  for (const Door& d : doors) {
    DoorRecord r;
    r.name = d.name;
    r.timesOpened = d.timesOpened;
    r.statisticsName = d.description;
    auto encoded = r.encode();
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  return bytes;
}

// Each test gets its own TestSystem with its own directory. That directory already holds a
// subdirectory "c", which is why "c" turns up in the listings the tests expect.
struct Velrank : ::testing::Test {
  TestSystem ts;

  // The default name is lower case although velrank opens DOORS.LCK, so nearly every run also
  // depends on the file system finding names in any case.
  void writeDatabase(const std::vector<Door>& doors, const std::string& fileName = "doors.lck") {
    testing::writeFile(ts.host(fileName), databaseBytes(doors));
  }
  // runGuarded turns a run-time error into the exit code, so a test can compare a failed write
  // with 101 just as it compares a normal return with 0 or 1.
  int run(std::vector<std::string> args) { return runGuarded(ts.system, std::move(args), velrankMain); }
  int run(const std::string& outName) { return run({"velrank", outName}); }
  // Splits at CR LF only, so a lone CR or LF stays visible inside its line. A last line without
  // its ending is marked: "a\r\nb" gives "a" and "b<no CR LF>", while a file that ends in CR LF
  // adds no empty line.
  std::vector<std::string> outputLines(const std::string& hostName) {
    std::string bytes = testing::readFile(ts.host(hostName));
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t end = bytes.find(kCrLf, at);
      if (end == std::string::npos) {
        lines.push_back(bytes.substr(at) + "<no CR LF>");
        break;
      }
      lines.push_back(bytes.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
};

// ---------------------------------------------------------------- the bulletin file

TEST_F(Velrank, GoldenBulletinOfFourDoors) {
  writeDatabase({{"GWAR", 5, "Global War"},
                 {"LORD", 9, "Red Dragon"},
                 {"TW2002", 5, "Trade Wars 2002"},
                 {"NEWDOOR", 0, "Brand new door"}});
  ASSERT_EQ(run("bull"), 0);

  const std::string grey = C(7), blue = C(9), green = C(10), cyan = C(11), red = C(12), magenta = C(13),
                    yellow = C(14), white = C(15);
  const std::string in12 = R(' ', 12);
  std::string want;
  // 1: clear screen and the top of the frame
  want += grey + "\x0C" + in12 + green + "\xD6" + R('\xC4', 54) + "\xB7" + kCrLf;
  // 2: title
  want += in12 + "\xBA" + " " + cyan + "Doors Statistics bulletin, produced by Velgate v 1.0 " + green + "\xBA" + kCrLf;
  // 3: rule with down tees
  want += in12 + "\xC7" + "\xC4" + R('\xC4', 9) + "\xC2" + R('\xC4', 32) + "\xC2" + "\xC4" + R('\xC4', 9) + "\xB6" +
          kCrLf;
  // 4: headings
  want += in12 + "\xBA" + " " + red + "Position " + green + "\xB3" + R(' ', 8) + red + "Door Description" + R(' ', 8) +
          green + "\xB3" + red + "Times Open" + green + "\xBA" + kCrLf;
  // 5: rule with crosses
  want += in12 + "\xC7" + "\xC4" + R('\xC4', 9) + "\xC5" + R('\xC4', 32) + "\xC5" + "\xC4" + R('\xC4', 9) + "\xB6" +
          kCrLf;
  // 6-9: the four doors, 9 first, the two 5s in file order, the 0 with a blank count
  want += in12 + "\xBA" + R(' ', 5) + blue + "1" + R(' ', 4) + green + "\xB3" + R(' ', 6) + blue +
          "Red Dragon          " + R(' ', 6) + green + "\xB3" + "   " + blue + "   9" + "   " + green + "\xBA" + kCrLf;
  // Inside the frame each row must fill 54 columns like the top rule: 5 + 1 + 4 for the position,
  // a bar, 6 + 20 + 6 for the description, a bar, and 3 + 4 + 3 for the count.
  want += in12 + "\xBA" + R(' ', 5) + cyan + "2" + R(' ', 4) + green + "\xB3" + R(' ', 6) + cyan +
          "Global War          " + R(' ', 6) + green + "\xB3" + "   " + cyan + "   5" + "   " + green + "\xBA" + kCrLf;
  want += in12 + "\xBA" + R(' ', 5) + magenta + "3" + R(' ', 4) + green + "\xB3" + R(' ', 6) + magenta +
          "Trade Wars 2002     " + R(' ', 6) + green + "\xB3" + "   " + magenta + "   5" + "   " + green + "\xBA" +
          kCrLf;
  // A door that was never opened still takes a row with its description; only its count is blank,
  // which tells it apart from the filler rows that follow.
  want += in12 + "\xBA" + R(' ', 5) + yellow + "4" + R(' ', 4) + green + "\xB3" + R(' ', 6) + yellow +
          "Brand new door      " + R(' ', 6) + green + "\xB3" + "   " + yellow + "    " + "   " + green + "\xBA" +
          kCrLf;
  // 10-20: empty rows 5..15: blank description, blank count
  const int rowColours[] = {15, 9, 11, 13, 14, 15, 9, 11, 13, 14, 15};
  // The colours go round in a cycle of five: 9, 11, 13, 14, 15. Rows 1 to 4 used the first four,
  // so row 5 starts at 15 and row 6 is back at 9.
  for (int k = 5; k <= 15; ++k) {
    const std::string c = C(rowColours[k - 5]);
    // From row 10 the position has two digits, so the blanks before it drop from five to four to
    // keep the bar in place: 5 + 1 equals 4 + 2. The four are expected as plain blanks, not as a
    // repeat code.
    want += in12 + "\xBA" + (k <= 9 ? R(' ', 5) : std::string("    ")) + c + std::to_string(k) + R(' ', 4) + green +
            "\xB3" + R(' ', 6) + c + std::string(20, ' ') + R(' ', 6) + green + "\xB3" + "   " + c + "    " + "   " +
            green + "\xBA" + kCrLf;
  }
  // 21: bottom rule
  want += in12 + "\xD3" + "\xC4" + R('\xC4', 9) + "\xC1" + R('\xC4', 32) + "\xC1" + "\xC4" + R('\xC4', 9) + "\xBD" +
          kCrLf;
  // 22: the rainbow prompt and the end-of-file code
  want += R(' ', 28) + white + "P" + yellow + "r" + magenta + "e" + red + "s" + cyan + "s" + " " + green + "R" + blue +
          "e" + white + "t" + yellow + "u" + magenta + "r" + red + "n" + " " + cyan + "T" + green + "o" + blue + "C" +
          white + "o" + yellow + "n" + magenta + "t" + red + "i" + cyan + "n" + green + "u" + blue + "e" + grey + " " +
          "\x0F\x4E" + kCrLf;

  // The argument was "bull"; the program makes the upper-case name with its extension.
  std::string got = testing::readFile(ts.host("BULL.BBS"));
  // Compared as hex because the bytes are full of control codes that a failure message could not
  // show readably.
  EXPECT_EQ(testing::hex(got), testing::hex(want));
}

// The count field and the description slot, one door per case, seen in row 1.
TEST_F(Velrank, RankingRowFields) {
  // Descriptions are padded on the right to 20 columns, and one of exactly 20 has no padding.
  // Counts are right-aligned in 4, but 12345 and -1234 need 5 and are written whole, which pushes
  // the right frame out by one column instead of losing a digit.
  struct Case {
    std::int16_t count;
    std::string description;
    std::string countField;    // as it must stand in the file
    std::string descriptionField;
  };
  const Case cases[] = {
      {0, "Zero", "    ", "Zero                "},
      {7, "", "   7", std::string(20, ' ')},
      {9999, "Twenty characters!!!", "9999", "Twenty characters!!!"},
      {12345, "Five digits", "12345", "Five digits         "},
      {32767, "Most", "32767", "Most                "},
      {-5, "Minus", "  -5", "Minus               "},
      {-1234, "Minus four", "-1234", "Minus four          "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    writeDatabase({{"DOOR", c.count, c.description}});
    ASSERT_EQ(run("bull"), 0);
    auto lines = outputLines("BULL.BBS");
    // Stops the test here if lines are missing, since the next check indexes into the list.
    ASSERT_EQ(lines.size(), 22u);
    const std::string blue = C(9), green = C(10);
    // Five heading lines come first, at indexes 0 to 4, so index 5 is the first ranked row.
    EXPECT_EQ(testing::hex(lines[5]),
              testing::hex(R(' ', 12) + "\xBA" + R(' ', 5) + blue + "1" + R(' ', 4) + green + "\xB3" + R(' ', 6) +
                           blue + c.descriptionField + R(' ', 6) + green + "\xB3" + "   " + blue + c.countField +
                           "   " + green + "\xBA"));
  }
}

// -999 just fills the four columns. -32768 is the lowest 16-bit value and has no positive
// counterpart in that type, so a conversion that negated it in 16 bits would go wrong here.
TEST(CountField, Widths) {
  EXPECT_EQ(countField(0), "    ");
  EXPECT_EQ(countField(1), "   1");
  EXPECT_EQ(countField(999), " 999");
  EXPECT_EQ(countField(-999), "-999");
  EXPECT_EQ(countField(-32768), "-32768");
}

TEST_F(Velrank, EmptyDatabaseGivesFifteenBlankRows) {
  writeDatabase({});
  ASSERT_EQ(run("bull"), 0);
  auto lines = outputLines("BULL.BBS");
  ASSERT_EQ(lines.size(), 22u);
  // Even with no doors the layout keeps its full height, and the filler rows are checked at both
  // ends of the list and in between.
  for (int k = 1; k <= 15; ++k) {
    SCOPED_TRACE(k);
    // Row k stands at index 4 + k, after the five heading lines. Its last 12 bytes are 4 for the
    // count, 3 for the gap, 4 for the colour code and 1 for the frame.
    const std::string& row = lines[static_cast<std::size_t>(4 + k)];
    // Description slot: 20 literal blanks between the two 6-blank repeats.
    EXPECT_NE(row.find(std::string(20, ' ') + R(' ', 6) + C(10) + "\xB3"), std::string::npos);
    // Count: four blanks between the three-blank gaps, then the frame.
    EXPECT_EQ(row.substr(row.size() - 12), "    " + std::string("   ") + C(10) + "\xBA");
  }
}

// ---------------------------------------------------------------- ranking

std::vector<std::string> rankedNames(const DoorRanking& r) {
  std::vector<std::string> names;
  // Stops at used(), so the filler entries of a short ranking don't appear as empty names.
  for (std::size_t i = 0; i < r.used(); ++i) names.emplace_back(r.entry(i).name.text());
  return names;
}

// The order a full stable sort gives: largest count first, ties in file order.
std::vector<std::string> referenceTop(const std::vector<Door>& doors, std::size_t rows) {
  std::vector<Door> sorted = doors;
  // The comparison is strictly greater, so equal counts compare as equivalent and the stable sort
  // leaves them in file order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Door& a, const Door& b) { return a.timesOpened > b.timesOpened; });
  std::vector<std::string> names;
  // A short list gives fewer names than rows, in step with used() on the other side.
  for (std::size_t i = 0; i < std::min(rows, sorted.size()); ++i) names.push_back(sorted[i].name);
  return names;
}

// Sends the doors through encoded records on disk, so the decoding of the fields is tested along
// with the order. It calls rankDoorDatabase directly, without velrankMain, and each call replaces
// the database of the one before.
DoorRanking rankThroughFile(Velrank& fixture, const std::vector<Door>& doors) {
  fixture.writeDatabase(doors);
  File f = fixture.ts.files.open("DOORS.LCK", OpenMode::Read);
  return rankDoorDatabase(f);
}

TEST_F(Velrank, RankingTable) {
  struct Case {
    const char* what;
    std::vector<std::int16_t> counts;
  };
  // Each list strains the table in its own way. Ascending counts make every new door the best so
  // far; descending ones let nobody in after the 15th. In ties100, 33 doors share the top count 2,
  // so file order alone decides: D2, D5 and so on up to D44. mixed300 runs from -3 to 7.
  std::vector<std::int16_t> ascending200, descending40, ties100, mixed300;
  for (int i = 0; i < 200; ++i) ascending200.push_back(static_cast<std::int16_t>(i));
  for (int i = 0; i < 40; ++i) descending40.push_back(static_cast<std::int16_t>(100 - i));
  for (int i = 0; i < 100; ++i) ties100.push_back(static_cast<std::int16_t>(i % 3));
  for (int i = 0; i < 300; ++i) mixed300.push_back(static_cast<std::int16_t>((i * 37) % 11 - 3));
  // Sixteen doors are one more than the table holds, so D0 with count 1 must drop out. In the
  // negative case the order is D2, D0, D1, D3: zero ranks above -1, and -1 above -1234.
  const Case cases[] = {
      {"5 9 5", {5, 9, 5}},
      {"one door", {4}},
      {"all equal", {3, 3, 3, 3}},
      {"negative below zero", {0, -1, 2, -1234}},
      {"16 doors", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"200 doors, best at the end", ascending200},
      {"40 doors, best first", descending40},
      {"100 doors, many ties", ties100},
      {"300 doors, mixed with negatives", mixed300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Door> doors;
    // The name carries the index of the door, which lets the loop below find the source of each
    // ranked entry.
    for (std::size_t i = 0; i < c.counts.size(); ++i) doors.push_back({"D" + std::to_string(i), c.counts[i], ""});
    DoorRanking r = rankThroughFile(*this, doors);
    // Doors that won no row are counted too: 300 for the last case, though the table keeps only
    // 15.
    EXPECT_EQ(r.doorsSeen(), static_cast<std::int64_t>(doors.size()));
    EXPECT_EQ(rankedNames(r), referenceTop(doors, DoorRanking::kRows));
    for (std::size_t i = 0; i < r.used(); ++i) {
      std::size_t door = std::stoul(std::string(r.entry(i).name.text().substr(1)));
      // Checks that a count moved together with its name when entries were shifted to make room.
      EXPECT_EQ(r.entry(i).timesOpened, doors[door].timesOpened);
    }
  }
}

// SECOND arrives with 9 and must move FIRST down; THIRD equals FIRST with 5 and must stay behind
// it because it comes later in the file.
TEST_F(Velrank, FiveNineFiveRanksSecondFirstThird) {
  DoorRanking r = rankThroughFile(*this, {{"FIRST", 5, "a"}, {"SECOND", 9, "b"}, {"THIRD", 5, "c"}});
  EXPECT_EQ(rankedNames(r), (std::vector<std::string>{"SECOND", "FIRST", "THIRD"}));
  EXPECT_EQ(r.entry(0).description.text(), "b");
  // Entries beyond the three doors must still read as empty names and zero counts, since the
  // bulletin prints a row for each of them.
  for (std::size_t i = 3; i < DoorRanking::kRows; ++i) {
    EXPECT_EQ(r.entry(i).name.text(), "");
    EXPECT_EQ(r.entry(i).timesOpened, 0);
    EXPECT_EQ(r.entry(i).description.text(), "");
  }
}

// 200 doors where the best stand at the end of the file and the 15th place is
// shared: the bulletin shows the top 15, the tied ones in file order.
TEST_F(Velrank, LargeDatabaseBulletinShowsTopFifteen) {
  std::vector<Door> doors;
  // Four neighbouring doors share each count, for example 196 to 199 with 49, so both the order
  // within a tie and the cut through the last one are tested.
  for (int i = 0; i < 200; ++i) doors.push_back({"D" + std::to_string(i), static_cast<std::int16_t>(i / 4), "Door " + std::to_string(i)});
  writeDatabase(doors);
  ASSERT_EQ(run("bull"), 0);
  auto lines = outputLines("BULL.BBS");
  ASSERT_EQ(lines.size(), 22u);
  // Counts 49 (doors 196..199), 48 (192..195), 47 (188..191), 46 (184..187): rows
  // 1..15 hold doors 196..199, 192..195, 188..191, 184, 185, 186.
  const int expected[] = {196, 197, 198, 199, 192, 193, 194, 195, 188, 189, 190, 191, 184, 185, 186};
  for (int k = 1; k <= 15; ++k) {
    SCOPED_TRACE(k);
    int door = expected[k - 1];
    std::string description = "Door " + std::to_string(door);
    // Padding to the full slot width makes the search match the whole description field and not
    // just the start of a longer text.
    description.resize(20, ' ');
    const std::string& row = lines[static_cast<std::size_t>(4 + k)];
    EXPECT_NE(row.find(description), std::string::npos);
    // The expected counts have two digits, so the field of four starts with two blanks, and the
    // three blanks of the gap follow: "  49   ".
    EXPECT_NE(row.find("  " + std::to_string(door / 4) + "   "), std::string::npos);
  }
}

// ---------------------------------------------------------------- file names

TEST(BulletinFileName, Rule) {
  struct Case {
    std::string argument, name;
  };
  // The 300 letters are cut to 251, so that the name with ".BBS" comes to 255 characters. In
  // "x.bbs.bbs" the first extension ends the name and the second is dropped.
  const Case cases[] = {
      {"bull", "BULL.BBS"},
      {"c:\\max\\misc\\doors.bbs", "C:\\MAX\\MISC\\DOORS.BBS"},
      {"doors.txt", "DOORS.TXT.BBS"},
      {"bulletin.Bbs", "BULLETIN.BBS"},
      {"a.bbs.old", "A.BBS"},
      {"x.bbs.bbs", "X.BBS"},
      {"BULL.BBS", "BULL.BBS"},
      {"\x84t\xE9.bbs", "\x84T\xE9.BBS"},  // only a..z change case
      {std::string(300, 'a'), std::string(251, 'A') + ".BBS"},
  };
  for (const Case& c : cases) EXPECT_EQ(bulletinFileName(c.argument), c.name) << c.argument;
}

TEST_F(Velrank, OutputGoesToTheNamedDirectoryInAnyCase) {
  writeDatabase({{"GWAR", 1, "Global War"}});
  // The directory exists as "Misc" while the argument says "misc"; the bulletin has to land in the
  // existing one. The exact listing below also shows that no temporary file stays behind.
  testing::makeDirs(ts.host("c/max/Misc"));
  ASSERT_EQ(run("c:\\max\\misc\\doors.bbs"), 0);
  EXPECT_EQ(testing::listDir(ts.host("c/max/Misc")), (std::vector<std::string>{"DOORS.BBS"}));
  EXPECT_EQ(outputLines("c/max/Misc/DOORS.BBS").size(), 22u);
}

TEST_F(Velrank, ReplacesAnOldBulletinWhateverItsCase) {
  writeDatabase({{"GWAR", 1, "Global War"}}, "Doors.Lck");
  // The old file is far longer than a bulletin, so any of its bytes left at the end would break
  // the line count or the final code. Its lower-case name also has to survive the replacement, as
  // the listing shows.
  testing::writeFile(ts.host("bull.bbs"), std::string(50000, 'x'));
  // A third argument has no effect, since velrank reads only the first one after its name.
  ASSERT_EQ(run({"velrank", "bull", "ignored"}), 0);
  EXPECT_EQ(testing::listDir(ts.dir.path()), (std::vector<std::string>{"Doors.Lck", "bull.bbs", "c"}));
  auto lines = outputLines("bull.bbs");
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[21].substr(lines[21].size() - 2), "\x0F\x4E");
}

// ---------------------------------------------------------------- console and failures

TEST_F(Velrank, ConsoleOnSuccess) {
  writeDatabase({{"GWAR", 1, "Global War"}});
  ASSERT_EQ(run("bull"), 0);
  const TextScreen& s = ts.console.screen();
  // Banner: indented by two, 50 wide inside the frame.
  EXPECT_EQ(s.charAt(3, 1), 0xC9);
  // Screen columns count from 1: two of indent, the corner in column 3, fifty fill characters in 4
  // to 53 and the other corner in 54.
  for (int col = 4; col <= 53; ++col) EXPECT_EQ(s.charAt(col, 1), 0xCD) << col;
  EXPECT_EQ(s.charAt(54, 1), 0xBB);
  EXPECT_EQ(ts.screenRow(2), "  \xBA" + std::string(18, ' ') + "Velrank v 1.0" + std::string(19, ' ') + "\xBA");
  EXPECT_EQ(ts.screenRow(3), "  \xC7" + std::string(50, '\xC4') + "\xB6");
  EXPECT_EQ(ts.screenRow(4), "  \xBA" + std::string(50, ' ') + "\xBA");
  for (int row = 5; row <= 6; ++row) {
    EXPECT_EQ(s.charAt(3, row), 0xBA);
    EXPECT_EQ(s.charAt(54, row), 0xBA);
    // The two text rows are checked only for their frame and total width, 2 + 1 + 50 + 1, so their
    // wording may change while it still fits.
    EXPECT_EQ(ts.screenRow(row).size(), 54u);
  }
  EXPECT_EQ(ts.screenRow(7), "  \xBA" + std::string(50, ' ') + "\xBA");
  EXPECT_EQ(ts.screenRow(8), "  \xC8" + std::string(50, '\xCD') + "\xBC");
  EXPECT_EQ(ts.screenRow(9), "");
  EXPECT_EQ(ts.screenRow(10), "");
  EXPECT_EQ(ts.screenRow(11), "Processing Doors statistics");
  EXPECT_EQ(ts.screenRow(12), "");
  EXPECT_EQ(ts.screenRow(13), "File BULL.BBS created, exiting");
  // The closing message ends its line, so the cursor stands at the start of the next row, unlike
  // after the failure messages, which leave it behind their text.
  EXPECT_EQ(s.cursorRow(), 14);
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_EQ(s.attrAt(3, 1), 0x07);
  EXPECT_EQ(ts.clock.sleptMs(), 0);
}

TEST_F(Velrank, NoArgument) {
  writeDatabase({{"GWAR", 1, "Global War"}});
  // The vector is spelled out because a bare {"velrank"} would fit both overloads of run.
  EXPECT_EQ(run(std::vector<std::string>{"velrank"}), 1);
  EXPECT_EQ(ts.screenRow(8), "  \xC8" + std::string(50, '\xCD') + "\xBC");
  EXPECT_EQ(ts.screenRow(11), "Command line error.");
  EXPECT_EQ(ts.screenRow(12), "Syntax : velrank <outfilename>");
  EXPECT_EQ(ts.screenRow(13), "");
  EXPECT_EQ(ts.screenRow(14), "Aborting");
  EXPECT_EQ(ts.screenRow(15), "");
  EXPECT_EQ(ts.clock.sleptMs(), 1500);
  EXPECT_GE(ts.console.presents(), 1);  // the sysop sees the message during the pause
  // The program returns before it opens the database or makes an output name, so the directory is
  // unchanged.
  EXPECT_EQ(testing::listDir(ts.dir.path()), (std::vector<std::string>{"c", "doors.lck"}));
}

TEST_F(Velrank, MissingDatabase) {
  EXPECT_EQ(run("bull"), 1);
  EXPECT_EQ(ts.screenRow(1), "The file Doors.lck was not found, Aborting");
  // The banner must be gone: all 25 rows are compared, and everything after the first is empty.
  EXPECT_EQ(ts.allScreenText(), ts.screenRow(1) + "\n" + std::string(24, '\n'));
  // No line end after the message.
  EXPECT_EQ(ts.console.screen().cursorRow(), 1);
  // The message has 42 characters, so the cursor waits in column 43.
  EXPECT_EQ(ts.console.screen().cursorColumn(), 43);
  EXPECT_EQ(testing::listDir(ts.dir.path()), (std::vector<std::string>{"c"}));
}

TEST_F(Velrank, OutputCannotBeCreated) {
  writeDatabase({{"GWAR", 1, "Global War"}});
  // "c" exists but "nowhere" does not. The failure must be reported without creating the
  // directory, which the empty listing of "c" confirms at the end.
  EXPECT_EQ(run("c:\\nowhere\\bull"), 1);
  EXPECT_EQ(ts.screenRow(1), "The file C:\\NOWHERE\\BULL.BBS could not be opened, Aborting");
  EXPECT_EQ(ts.screenRow(2), "");
  EXPECT_EQ(ts.console.screen().cursorRow(), 1);
  EXPECT_EQ(testing::listDir(ts.dir.path()), (std::vector<std::string>{"c", "doors.lck"}));
  EXPECT_TRUE(testing::listDir(ts.host("c")).empty());
}

// A torn last record (a writer killed during its append) is no door: the
// whole records are ranked and the bulletin written.
TEST_F(Velrank, ATornLastRecordIsLeftOutOfTheRanking) {
  std::string bytes = databaseBytes({{"GWAR", 1, "Global War"}, {"LORD", 2, "Red Dragon"}});
  // One byte less leaves the first record whole and the second incomplete. The torn door has the
  // higher count, so it would stand in row 1 if it were ranked.
  bytes.resize(bytes.size() - 1);
  testing::writeFile(ts.host("DOORS.LCK"), bytes);
  testing::writeFile(ts.host("BULL.BBS"), "old bulletin");
  EXPECT_EQ(run("bull"), 0);
  const std::string bulletin = testing::readFile(ts.host("BULL.BBS"));
  EXPECT_NE(bulletin.find("Global War"), std::string::npos);
  EXPECT_EQ(bulletin.find("Red Dragon"), std::string::npos);
}

TEST_F(Velrank, AFullDiskWhileTheBulletinIsWrittenIsRuntimeError101) {
  writeDatabase({{"GWAR", 1, "Global War"}});
  testing::FaultyFileSystem faulty(ts.files);
  // The limit is tied to the temporary name, and 100 bytes are too few for a bulletin, so the
  // write fails partway.
  faulty.diskFullAfter(100, "BULL.BB$");  // the new bulletin, written beside the old one
  System system = ts.withFiles(faulty);
  EXPECT_EQ(runGuarded(system, {"velrank", "bull"}, velrankMain), 101);
  // A write failure passes through velrankMain as an error and not through abortWith, so the
  // banner stays and the error line follows the progress text. Only its beginning is compared, as
  // the rest depends on the place of the error.
  EXPECT_EQ(ts.screenRow(13).rfind("Runtime error 101 at ", 0), 0u) << ts.screenRow(13);
  EXPECT_EQ(ts.screenRow(14), "");  // no "created" line after it
}

// The new bulletin is written beside the old one and renamed over it once
// whole: a disk that fills at any byte of it leaves the old bulletin as it was
// and nothing beside it, and the next run replaces it.
TEST_F(Velrank, AFullDiskAtEveryByteOfTheBulletinLeavesTheOldOneWhole) {
  writeDatabase({{"GWAR", 1, "Global War"}});
  ASSERT_EQ(run("bull"), 0);
  const std::string fresh = testing::readFile(ts.host("BULL.BBS"));
  const std::string old = "old bulletin\r\n\x0F\x4E";
  // Stops one byte short of the full size, because with room for the whole bulletin the write
  // would succeed.
  for (std::size_t room = 0; room < fresh.size(); ++room) {
    SCOPED_TRACE(room);
    testing::writeFile(ts.host("BULL.BBS"), old);
    // The rounds share one screen; clearing it keeps the message of the previous round from
    // satisfying the check.
    ts.console.screen().clearScreen();
    testing::FaultyFileSystem full(ts.files);
    full.diskFullAfter(static_cast<std::int64_t>(room));
    System system = ts.withFiles(full);
    ASSERT_EQ(runGuarded(system, {"velrank", "bull"}, velrankMain), 101);
    EXPECT_EQ(ts.screenRow(13).rfind("Runtime error 101 at ", 0), 0u) << ts.screenRow(13);
    EXPECT_EQ(testing::readFile(ts.host("BULL.BBS")), old);
    // No BULL.BB$ may be listed: the half-written file has to be removed even though the run ended
    // in an error.
    EXPECT_EQ(testing::listDir(ts.dir.path()), (std::vector<std::string>{"BULL.BBS", "c", "doors.lck"}));
  }
  // This run uses the plain file system again, so it shows that the failures left nothing that
  // hinders a later success.
  ASSERT_EQ(run("bull"), 0);
  EXPECT_EQ(testing::readFile(ts.host("BULL.BBS")), fresh);
}

// A file left at the temporary name (a run that never ended, or a planted
// link) is removed, never written through.
TEST_F(Velrank, ALeftoverOrALinkAtTheTemporaryNameIsReplaced) {
  writeDatabase({{"GWAR", 1, "Global War"}});
  testing::writeFile(ts.host("target"), "keep");
  // The order matters little, but each round needs the temporary name free at its start, and the
  // check at the end of the round before makes sure of it.
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "leftover");
    if (link) {
      ASSERT_EQ(::symlink(ts.host("target").c_str(), ts.host("BULL.BB$").c_str()), 0);
    } else {
      testing::writeFile(ts.host("BULL.BB$"), "half a bulletin");
    }
    ASSERT_EQ(run("bull"), 0);
    // A write that followed the link would have changed this file.
    EXPECT_EQ(testing::readFile(ts.host("target")), "keep");
    EXPECT_FALSE(testing::fileExists(ts.host("BULL.BB$")));
    EXPECT_EQ(outputLines("BULL.BBS").size(), 22u);
  }
}

TEST_F(Velrank, AFailingReadOfTheDatabaseIsRuntimeError100AndWritesNothing) {
  writeDatabase({{"GWAR", 1, "Global War"}});
  testing::FaultyFileSystem faulty(ts.files);
  faulty.failReadAt(1);
  System system = ts.withFiles(faulty);
  EXPECT_EQ(runGuarded(system, {"velrank", "bull"}, velrankMain), 100);
  // The ranking is complete before writeBulletin is called, so an error while reading leaves no
  // bulletin at all.
  EXPECT_FALSE(testing::fileExists(ts.host("BULL.BBS")));
}

TEST_F(Velrank, DatabaseThatIsADirectoryIsNotFound) {
  // A directory under the right name cannot be opened as a database, and the program reports it
  // exactly like a missing file.
  testing::makeDirs(ts.host("doors.lck"));
  EXPECT_EQ(run("bull"), 1);
  EXPECT_EQ(ts.screenRow(1), "The file Doors.lck was not found, Aborting");
  EXPECT_FALSE(testing::fileExists(ts.host("BULL.BBS")));
}

// Killed or cut off at any change, BULL.BBS is the old bulletin or the new
// one, whole; a link planted at the bulletin or at its temporary name is
// replaced, never written through; the next run puts the new one in place.
TEST(VelrankCrash, AtEveryChangeTheBulletinIsTheOldOrTheNewOneWhole) {
  for (bool powerCut : {false, true}) {
    SCOPED_TRACE(powerCut ? "power cut" : "kill");
    testing::TempDir stash, elsewhere;
    // Held outside the lambdas because the first one replaces the system for every run, while the
    // other two work on whichever is current.
    std::unique_ptr<TestSystem> ts;
    std::string fresh;
    {
      // An undisturbed run in a separate system supplies the bytes that count as the new bulletin.
      TestSystem once;
      testing::writeFile(once.host("doors.lck"), databaseBytes({{"GWAR", 7, "Global War"}}));
      ASSERT_EQ(runGuarded(once.system, {"velrank", "bull"}, velrankMain), 0);
      fresh = testing::readFile(once.host("BULL.BBS"));
    }
    const int changes = testing::dieAtEveryChange(
        stash.path(), powerCut,
        [&]() -> FileSystem& {
          // Every run starts from the same database and old bulletin, so the state after one death
          // cannot influence the next.
          ts = std::make_unique<TestSystem>();
          testing::writeFile(ts->host("doors.lck"), databaseBytes({{"GWAR", 7, "Global War"}}));
          testing::writeFile(ts->host("BULL.BBS"), "the old bulletin");
          return ts->files;
        },
        [&](FileSystem& f) {
          System system = ts->withFiles(f);
          // Called without runGuarded, so no error is turned into an exit code inside the run that
          // is being cut short.
          velrankMain(system, {"velrank", "bull"});
        },
        [&](int n) {
          SCOPED_TRACE("died at change " + std::to_string(n));
          const std::string now = testing::readFile(ts->host("BULL.BBS"));
          // Compared inside EXPECT_TRUE so that a failure prints the size, which hints at a
          // fragment, and not two whole bulletins.
          EXPECT_TRUE(now == "the old bulletin" || now == fresh) << now.size() << " bytes";
          // The next run goes through the ordinary file system and must cope with whatever the
          // interrupted one left, including a file at the temporary name.
          EXPECT_EQ(runGuarded(ts->system, {"velrank", "bull"}, velrankMain), 0);
          EXPECT_TRUE(testing::readFile(ts->host("BULL.BBS")) == fresh);
          EXPECT_EQ(testing::listDir(ts->dir.path()), (std::vector<std::string>{"BULL.BBS", "c", "doors.lck"}));
        });
    // doors.lck closed; the new bulletin created, written, synced, closed, renamed, its directory synced
    EXPECT_EQ(changes, 7);
  }
  for (const char* name : {"BULL.BBS", "BULL.BB$"}) {
    SCOPED_TRACE(name);
    TestSystem ts;
    testing::TempDir elsewhere;
    // The target lies in another directory, so a change to it could only come from writing through
    // the link.
    testing::writeFile(elsewhere / "victim", "not velgate's");
    testing::writeFile(ts.host("doors.lck"), databaseBytes({{"GWAR", 7, "Global War"}}));
    ASSERT_EQ(::symlink((elsewhere / "victim").c_str(), ts.host(name).c_str()), 0);
    EXPECT_EQ(runGuarded(ts.system, {"velrank", "bull"}, velrankMain), 0);
    EXPECT_EQ(testing::readFile(elsewhere / "victim"), "not velgate's");
    // The temporary name must be gone in both rounds, also when the link was planted there.
    EXPECT_EQ(testing::listDir(ts.dir.path()), (std::vector<std::string>{"BULL.BBS", "c", "doors.lck"}));
  }
}

// The ranking reads doors.lck under a shared lock over the whole file, so that
// no record half written by the editor is ranked.
TEST_F(Velrank, TheDatabaseIsReadUnderASharedLockOverTheFile) {
  writeDatabase({{"GWAR", 1, "Global War"}, {"LORD", 2, "Red Dragon"}});
  testing::RecordingFileSystem rec(ts.files);
  System system = ts.withFiles(rec);
  ASSERT_EQ(runGuarded(system, {"velrank", "bull"}, velrankMain), 0);
  using K = testing::FileEvent::Kind;
  const auto locks = rec.eventsOf(K::Lock, "doors.lck");
  // Exactly one lock is expected for the whole scan; a lock for each record would let the editor
  // write between two reads.
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].target, "shared");
  EXPECT_EQ(locks[0].offset, 0);
  // Offset 0 with length 0 stands for the whole file and not for an empty range.
  EXPECT_EQ(locks[0].length, 0);
  const auto reads = rec.eventsOf(K::Read, "doors.lck");
  // Without any read the loop at the end would check nothing and still pass.
  ASSERT_FALSE(reads.empty());
  // Every read between the lock and its release.
  std::size_t lockAt = 0, unlockAt = 0, i = 0;
  for (const auto& e : rec.events()) {
    if (e.kind == K::Lock && e.hostPath == locks[0].hostPath) lockAt = i;
    if (e.kind == K::Unlock && e.hostPath == locks[0].hostPath) unlockAt = i;
    // Closing the file also ends the lock, so a close counts as the release when no unlock came
    // before it. Zero can mean "not found yet" because the lock itself comes earlier in the list
    // than its release.
    if (e.kind == K::Close && e.hostPath == locks[0].hostPath && unlockAt == 0) unlockAt = i;
    ++i;
  }
  i = 0;
  for (const auto& e : rec.events()) {
    if (e.kind == K::Read && e.hostPath == locks[0].hostPath) {
      EXPECT_GT(i, lockAt);
      // If no release was recorded, unlockAt is still 0 and this check fails.
      EXPECT_LT(i, unlockAt);
    }
    ++i;
  }
}

}  // namespace
}  // namespace velgate
