// The door edit form as a program shows it: door_form_probe on the sample door,
// driven by a key script on the headless console (its snapshots beside the
// screen file), and inside a detached 80 x 25 tmux pane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "shared/door_record.h"
#include "testkit/testkit.h"
#include "tmux_support.h"

namespace {

using namespace velgate::tmux_testing;

// One cell the terminal must show. Column and row count from 1, and 0x4B stands for foreground 11
// on background 4.
struct Expected {
  int column, row;
  const char* glyph;
  std::uint8_t attr;  // the PC attribute, background << 4 | foreground
};

// The console's 16 colours as they are.
void expectCell(const Cells& rows, const Expected& e) {
  // A column or row of 0 would wrap to a huge index here, which the range checks below then reject
  // before anything is indexed.
  auto r = static_cast<std::size_t>(e.row - 1), k = static_cast<std::size_t>(e.column - 1);
  ASSERT_LT(r, rows.size()) << e.column << "," << e.row;
  ASSERT_LT(k, rows[r].size()) << e.column << "," << e.row;
  const Cell& cell = rows[r][k];
  EXPECT_EQ(cell.glyph, e.glyph) << e.column << "," << e.row;
  EXPECT_EQ(cell.fg, ansiColour(e.attr & 0x0F)) << e.column << "," << e.row;
  // Only three bits select the background, so bit 7 of the attribute takes no part in the
  // comparison.
  EXPECT_EQ(cell.bg, ansiColour((e.attr >> 4) & 0x07)) << e.column << "," << e.row;
}

std::string probe() {
  const char* bin = std::getenv("VELGATE_BIN");
  return shellQuote(std::string(bin ? bin : ".") + "/door_form_probe");
}

class DoorFormProbeTest : public ::testing::Test {
 protected:
  // Runs after `dir` is built and before the test body, so the probe finds a one-record DOORS.LCK
  // when it starts.
  DoorFormProbeTest() {
    const auto raw = velgate::sampleDoor().encode();
    velgate::testing::writeFile(dir / "DOORS.LCK", std::string(raw.begin(), raw.end()));
  }
  velgate::DoorRecord stored() {
    const std::string bytes = velgate::testing::readFile(dir / "DOORS.LCK");
    velgate::DoorRecord::Bytes1365 raw{};
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function with a
    // result. The copy below is bounded by the shorter length, and a short file leaves zeros at
    // the end.
    EXPECT_EQ(bytes.size(), raw.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
    return velgate::DoorRecord::decode(raw);
  }

  std::string file(const std::string& name) const { return velgate::testing::readFile(dir / name); }

  velgate::testing::TempDir dir;
};

TEST_F(DoorFormProbeTest, KeyScriptWithSnapshotsOnTheHeadlessConsole) {
  // The three snapshots catch the form, the help over it, and the form once "x" has closed the
  // help. That "x" is used up there: the stored name gains only "ab".
  velgate::testing::writeFile(dir / "keys.txt", "Snapshot F1 Snapshot \"x\" Snapshot \"ab\" F10\n");
  int status = -1;
  runCommand("cd " + shellQuote(dir.path()) +
                 " && env -u VELGATE_LINE VELGATE_CONSOLE=headless VELGATE_KEYS=keys.txt VELGATE_SCREEN=screen.txt " +
                 probe() + " DOORS.LCK 1 </dev/null",
             &status);
  EXPECT_EQ(status, 0);
  const std::string before = file("screen.txt.1"), help = file("screen.txt.2"), after = file("screen.txt.3");
  // Without this, two empty snapshots would pass the comparison of `after` with `before`.
  ASSERT_FALSE(before.empty());
  // The form waits in Door Name, the name already in capitals.
  EXPECT_NE(before.find("Door Name       :  GWAR23"), std::string::npos) << before;
  EXPECT_NE(before.find("--- cursor 29 9 visible ---"), std::string::npos) << before;
  EXPECT_NE(help.find(" Enter the Door Name you wish to use"), std::string::npos) << help;
  EXPECT_NE(help.find("\u2561 Help Information \u255E"), std::string::npos) << help;
  // After the help, cell for cell (attributes and cursor too) as before it.
  EXPECT_EQ(after, before);
  EXPECT_FALSE(velgate::testing::fileExists(dir / "screen.txt.4"));
  EXPECT_NE(file("screen.txt").find("ABGWAR23"), std::string::npos);
  // Two typed letters before the six of GWAR23 fill the eight-character name exactly.
  EXPECT_EQ(stored().name, velgate::CountedString<8>("ABGWAR23"));
}

class DoorFormTerminalTest : public DoorFormProbeTest {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
  void start() {
    ASSERT_TRUE(t.startCommand("cd " + shellQuote(dir.path()) +
                                   " && env TERM=xterm-256color LC_ALL=C.UTF-8 VELGATE_CONSOLE=terminal " + probe() +
                                   " DOORS.LCK 1",
                               80, 25));
  }
  // Declared in the derived class, so it is destroyed before the base's `dir`, in which its
  // program runs.
  Tmux t;
};

TEST_F(DoorFormTerminalTest, FormInColoursHelpShownAndClosedAndANameTyped) {
  // An ASSERT inside start() leaves only start(), so the test body has to stop itself here.
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(t.screenHas("GWAR23")) << t.screen();
  const Expected form[] = {
      {1, 1, "\u2588", 0x07},  {4, 3, "\u2588", 0x08},  {7, 2, "\u2554", 0x4B},  {11, 3, "V", 0x4E},
      {6, 3, " ", 0x4F},       {7, 7, "\u250C", 0x0A},  {10, 9, "D", 0x0E},      {26, 9, ":", 0x0E},
      {29, 9, "G", 0x70},      {29, 11, "P", 0x70},     {30, 13, " ", 0x7E},     {29, 15, "A", 0x70},
      {67, 13, "0", 0x70},     {9, 23, "F", 0x5F},      {17, 23, "\u2502", 0x5F}, {19, 23, "\u2191", 0x5F},
      {20, 23, "\u2193", 0x5F},
  };
  Cells cells = t.cells();
  for (const Expected& e : form) expectCell(cells, e);
  // tmux counts the cursor from 0, so 28,8 is the cell 29,9 of the table above.
  EXPECT_EQ(t.format("#{cursor_x},#{cursor_y}"), "28,8");

  t.keys("F1");
  ASSERT_TRUE(t.screenHas("Help Information")) << t.screen();
  cells = t.cells();
  // The box spans columns 39 to 79 and rows 6 to 12. The title with its two spaces takes 18
  // columns, 50 to 67, between the brackets at 49 and 68.
  const Expected help[] = {
      {39, 6, "\u2554", 0x1A}, {49, 6, "\u2561", 0x1A}, {68, 6, "\u255E", 0x1A}, {40, 7, " ", 0x1B},
      {41, 7, "E", 0x1B},      {78, 7, " ", 0x1B},      {79, 12, "\u255D", 0x1A},
  };
  for (const Expected& e : help) expectCell(cells, e);

  t.keys("x");
  ASSERT_TRUE(t.screenLacks("Help Information")) << t.screen();
  cells = t.cells();
  for (const Expected& e : form) expectCell(cells, e);
  // The cells in `form` all lie outside the help box, so these three inside it show that what it
  // covered came back.
  const Expected restored[] = {{49, 6, "\u2588", 0x07}, {41, 7, "\u2500", 0x0A}, {78, 10, "\u2588", 0x07}};
  for (const Expected& e : restored) expectCell(cells, e);

  // Three letters for two free places: the name is full at ABGWAR23, and the "c" leaves no trace
  // in it.
  t.keys("a b c");
  ASSERT_TRUE(t.screenHas("ABGWAR23")) << t.screen();
  t.keys("F10");
  // The record is read only once the program has ended with status 0, so its writing is over by
  // then.
  ASSERT_TRUE(t.ended(0)) << t.screen();
  EXPECT_EQ(stored().name, velgate::CountedString<8>("ABGWAR23"));
}

}  // namespace
