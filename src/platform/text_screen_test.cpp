/*
 * Checks the text screen through its public interface: cells and attributes read back, cursor
 * positions, and the bytes that reach an echo. Each test builds its own screen, so no state passes
 * between them. Control bytes and colour changes run as tables of cases, while windows, scrolling,
 * clearing and the echo have tests that place marker characters around the affected area to show
 * that its surroundings survive. The echo tests collect everything handed to the callback in one
 * string, so its order and line ends are checked too.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velgate {
namespace {

// Characters of columns from..to, both included, without their attributes. Columns off the screen
// would come back as NUL bytes, since charAt returns 0 there.
std::string rowText(const TextScreen& s, int row, int from = 1, int to = TextScreen::kColumns) {
  std::string out;
  for (int col = from; col <= to; ++col) out.push_back(static_cast<char>(s.charAt(col, row)));
  return out;
}

TEST(TextScreenTest, StartsBlankLightGreyWithTheCursorHome) {
  TextScreen s;
  EXPECT_EQ(s.charAt(1, 1), ' ');
  EXPECT_EQ(s.attrAt(80, 25), 0x07);
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_EQ(s.cursorRow(), 1);
  EXPECT_EQ(s.textAttr(), 0x07);
}

TEST(TextScreenTest, WritesInTheCurrentAttributeAndAdvances) {
  TextScreen s;
  s.setTextAttr(0x1E);
  s.gotoXY(5, 3);
  s.write("Door");
  EXPECT_EQ(rowText(s, 3, 5, 8), "Door");
  EXPECT_EQ(s.attrAt(5, 3), 0x1E);
  // Column 9 is where the cursor now waits; setting the attribute and moving there must not
  // recolour it.
  EXPECT_EQ(s.attrAt(9, 3), 0x07);
  EXPECT_EQ(s.whereX(), 9);
  EXPECT_EQ(s.whereY(), 3);
}

// The controls of the DOS console, each from the cursor at column 5 of row 3
// of a window at columns 11..30, rows 6..10.
struct ControlCase {
  // Printed when a check fails, to tell the cases of the table apart.
  const char* name;
  std::string bytes;
  int x, y;  // cursor afterwards, window-relative
  int bells;
};

class TextScreenControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(TextScreenControlTest, MovesTheCursorAsDos) {
  const ControlCase& c = GetParam();
  TextScreen s;
  // The window is 20 columns by 5 rows and setWindow homes the cursor, so gotoXY has to come after
  // it.
  s.setWindow(11, 6, 30, 10);
  s.gotoXY(5, 3);
  s.write(c.bytes);
  EXPECT_EQ(s.whereX(), c.x) << c.name;
  EXPECT_EQ(s.whereY(), c.y) << c.name;
  EXPECT_EQ(s.bellCount(), c.bells) << c.name;
}

// Two cases depend on the window's size. Sixteen characters from column 5 fill columns 5..20, and
// the wrap comes with the last of them, leaving the cursor at 1 of row 4. Of four line feeds from
// row 3, two move down to row 5 and the other two scroll.
INSTANTIATE_TEST_SUITE_P(
    Controls, TextScreenControlTest,
    ::testing::Values(ControlCase{"CR goes to the window's left edge", "\r", 1, 3, 0},
                      ControlCase{"LF goes down and keeps the column", "\n", 5, 4, 0},
                      ControlCase{"CR LF starts the next line", "\r\n", 1, 4, 0},
                      ControlCase{"BS goes left", "\b\b", 3, 3, 0},
                      ControlCase{"BS stops at the window's edge", std::string(9, '\b'), 1, 3, 0},
                      ControlCase{"BEL rings and does not move", "\a\a", 5, 3, 2},
                      ControlCase{"text wraps at the window's right edge", std::string(16, 'x'), 1, 4, 0},
                      ControlCase{"LF at the window's bottom stays on the bottom row", "\n\n\n\n", 5, 5, 0}));

TEST(TextScreenTest, BackspaceDoesNotErase) {
  TextScreen s;
  // The cursor goes from column 3 back to 2, onto the b, which must still be there.
  s.write("ab\b");
  EXPECT_EQ(rowText(s, 1, 1, 2), "ab");
  EXPECT_EQ(s.whereX(), 2);
}

TEST(TextScreenTest, WrapAtTheRightEdgeContinuesOnTheNextRowOfTheWindow) {
  TextScreen s;
  s.setWindow(11, 6, 20, 8);
  // Thirteen characters in a window ten wide: ten fill row 6 and three go on at column 11 of row
  // 7, not at column 1 of the screen.
  s.write("0123456789ABC");
  EXPECT_EQ(rowText(s, 6, 11, 20), "0123456789");
  EXPECT_EQ(rowText(s, 7, 11, 13), "ABC");
  EXPECT_EQ(s.charAt(21, 6), ' ');  // nothing outside the window
  EXPECT_EQ(s.charAt(10, 7), ' ');
}

TEST(TextScreenTest, WritingTheLastCellOfTheScreenScrollsAtOnce) {
  TextScreen s;
  s.gotoXY(1, 1);
  s.write("top");
  s.gotoXY(80, 25);
  s.write("Z");
  // Z was written in row 25 and moved up with the scroll, which also pushed "top" off row 1.
  EXPECT_EQ(s.charAt(80, 24), 'Z');
  EXPECT_EQ(s.charAt(80, 25), ' ');
  EXPECT_EQ(rowText(s, 1, 1, 3), "   ");
  EXPECT_EQ(s.cursorColumn(), 1);
  EXPECT_EQ(s.cursorRow(), 25);
}

TEST(TextScreenTest, ScrollMovesOnlyTheWindowAndFillsInTheCurrentAttribute) {
  TextScreen s;
  // Frame around the window that must survive the scroll.
  for (int col = 1; col <= 80; ++col) {
    s.putCell(col, 4, '=', 0x4F);
    s.putCell(col, 8, '=', 0x4F);
  }
  s.putCell(9, 6, '|', 0x4F);
  s.putCell(21, 6, '|', 0x4F);
  s.setWindow(10, 5, 20, 7);
  s.setTextAttr(0x1F);
  // The window has three rows, 5..7. The line end after "three" scrolls "one" away, leaving "two",
  // "three" and a blank row in 0x1F. "four" then fills that blank row, and its own line end
  // scrolls once more in 0x2E, so "three" and "four" remain above a new blank row.
  s.writeLine("one");
  s.writeLine("two");
  s.writeLine("three");
  s.setTextAttr(0x2E);
  s.writeLine("four");
  EXPECT_EQ(rowText(s, 5, 10, 20), "three      ");
  EXPECT_EQ(rowText(s, 6, 10, 20), "four       ");
  EXPECT_EQ(rowText(s, 7, 10, 20), "           ");
  EXPECT_EQ(s.attrAt(10, 5), 0x1F);
  EXPECT_EQ(s.attrAt(10, 6), 0x2E);
  EXPECT_EQ(s.attrAt(15, 7), 0x2E);  // the new bottom row takes the attribute of the scroll
  EXPECT_EQ(s.charAt(9, 6), '|');
  EXPECT_EQ(s.charAt(21, 6), '|');
  EXPECT_EQ(rowText(s, 4, 1, 3), "===");
  EXPECT_EQ(rowText(s, 8, 1, 3), "===");
  EXPECT_EQ(s.attrAt(5, 8), 0x4F);
}

TEST(TextScreenTest, ClearScreenClearsTheWindowOnlyAndHomesTheCursor) {
  TextScreen s;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) s.putCell(col, row, '#', 0x07);
  s.setWindow(5, 3, 10, 4);
  s.setTextAttr(0x30);
  // Moves the cursor off the corner, as setWindow has just put it there and the homing could not
  // be seen otherwise.
  s.gotoXY(3, 2);
  s.clearScreen();
  // Reads one column beyond the window on either side, so a clear that is too wide or too narrow
  // shows up.
  EXPECT_EQ(rowText(s, 3, 4, 11), "#      #");
  EXPECT_EQ(rowText(s, 4, 4, 11), "#      #");
  EXPECT_EQ(rowText(s, 2, 4, 11), "########");
  EXPECT_EQ(rowText(s, 5, 4, 11), "########");
  EXPECT_EQ(s.attrAt(5, 3), 0x30);
  EXPECT_EQ(s.attrAt(10, 4), 0x30);
  EXPECT_EQ(s.attrAt(11, 4), 0x07);
  EXPECT_EQ(s.cursorColumn(), 5);
  EXPECT_EQ(s.cursorRow(), 3);
}

TEST(TextScreenTest, ClearToEndOfLineStopsAtTheWindowsRightEdge) {
  TextScreen s;
  for (int col = 1; col <= 80; ++col) s.putCell(col, 2, '#', 0x07);
  // Starting the window at column 1 makes window and screen columns agree; its right edge at 40 is
  // what the clear must respect. Columns 30..40 are 11 cells.
  s.setWindow(1, 1, 40, 25);
  s.gotoXY(30, 2);
  s.setTextAttr(0x1E);
  s.clearToEndOfLine();
  EXPECT_EQ(s.charAt(29, 2), '#');
  EXPECT_EQ(rowText(s, 2, 30, 40), std::string(11, ' '));
  EXPECT_EQ(s.attrAt(40, 2), 0x1E);
  EXPECT_EQ(s.charAt(41, 2), '#');
  EXPECT_EQ(s.whereX(), 30);  // the cursor stays
}

TEST(TextScreenTest, GotoOutsideTheWindowIsIgnored) {
  TextScreen s;
  s.setWindow(10, 5, 20, 7);
  s.gotoXY(2, 2);
  // The window is 11 columns by 3 rows. The first four pairs lie one step past the left, top,
  // right and bottom edge, and the last has a negative column.
  const std::vector<std::pair<int, int>> outside = {{0, 1}, {1, 0}, {12, 1}, {1, 4}, {-3, 2}};
  for (auto [x, y] : outside) {
    s.gotoXY(x, y);
    EXPECT_EQ(s.whereX(), 2) << x << "," << y;
    EXPECT_EQ(s.whereY(), 2) << x << "," << y;
  }
  s.gotoXY(11, 3);  // the window's bottom-right corner is inside
  EXPECT_EQ(s.cursorColumn(), 20);
  EXPECT_EQ(s.cursorRow(), 7);
}

struct ColourCase {
  std::uint8_t before;
  // Chooses the setter: true for setTextColor, false for setTextBackground.
  bool foreground;
  int colour;
  std::uint8_t after;
};

class TextScreenColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TextScreenColourTest, ReplacesOnlyItsBits) {
  const ColourCase& c = GetParam();
  TextScreen s;
  s.setTextAttr(c.before);
  if (c.foreground) s.setTextColor(c.colour);
  else s.setTextBackground(c.colour);
  // The attribute is widened to int because a stream would print a std::uint8_t as a character.
  EXPECT_EQ(s.textAttr(), c.after) << std::hex << int{c.before} << " colour " << std::dec << c.colour;
}

// Worked through: 31 over 0x40 keeps 0x40, adds 31 & 15 = 0x0F and the blink bit 0x80, giving
// 0xCF. Colour 2 over 0x9F gives 0x12, so a colour below 16 also takes an earlier blink away.
// Background 9 over 0x7F is cut to 1, giving 0x1F.
INSTANTIATE_TEST_SUITE_P(Colours, TextScreenColourTest,
                         ::testing::Values(
                             // foreground: bits 0-3 and blink bit 7, background kept
                             ColourCase{0x17, true, 14, 0x1E}, ColourCase{0x9F, true, 2, 0x12},
                             ColourCase{0x10, true, 16 + 12, 0x9C}, ColourCase{0x40, true, 31, 0xCF},
                             ColourCase{0x70, true, 128 + 3, 0xF3}, ColourCase{0x00, true, 15, 0x0F},
                             // background: bits 4-6 from the low three bits, blink and foreground kept
                             ColourCase{0x0E, false, 1, 0x1E}, ColourCase{0x8E, false, 3, 0xBE},
                             ColourCase{0x7F, false, 9, 0x1F}, ColourCase{0x1E, false, 0, 0x0E}));

TEST(TextScreenTest, EchoReceivesEveryConsoleByteButNoDirectWrite) {
  TextScreen s;
  std::string echoed;
  s.setEcho([&](std::string_view b) { echoed.append(b); });
  s.write("Hi\a");
  s.writeChar(0xC9);
  s.writeLine("x");
  // None of the next three calls may add to the echo, although all of them change cells or hand
  // out the buffer.
  s.putCell(1, 1, 'Q', 0x07);
  s.videoBuffer()[10] = 'V';
  s.clearScreen();
  // The escape \xC9 ends before the x because x is no hexadecimal digit; a digit or a letter a..f
  // there would be read as part of it.
  EXPECT_EQ(echoed, std::string("Hi\a\xC9x\r\n"));
  s.setEcho({});
  s.write("more");
  EXPECT_EQ(echoed, std::string("Hi\a\xC9x\r\n"));
}

TEST(TextScreenTest, RevisionChangesWithEveryVisibleChange) {
  TextScreen s;
  auto r = s.revision();
  s.write("a");
  EXPECT_GT(s.revision(), r);
  r = s.revision();
  s.setCursorVisible(false);
  EXPECT_GT(s.revision(), r);
  r = s.revision();
  // The screen is not const, so this picks the overload that raises the revision; the const one
  // leaves it alone.
  s.videoBuffer();  // a block copy is about to follow
  EXPECT_GT(s.revision(), r);
}

}  // namespace
}  // namespace velgate

namespace velgate {
namespace {

TEST(TextScreenEcho, TextAfterACursorJumpStartsALine) {
  TextScreen screen;
  std::string echoed;
  screen.setEcho([&](std::string_view b) { echoed.append(b); });
  screen.gotoXY(10, 5);
  screen.write("Door");
  // Starts at column 14, where "Door" ended, so no line end comes between them. The jump to row 6
  // does put one before the next text.
  screen.write("Name");  // goes on where the last text stopped
  screen.gotoXY(10, 6);
  screen.write("GWAR23");
  // Closes the echoed line, which is why the jump to row 20 adds no second line end before "Bye".
  screen.writeLine("");
  screen.gotoXY(1, 20);
  screen.write("Bye");
  EXPECT_EQ(echoed, "DoorName\r\nGWAR23\r\nBye");
}

}  // namespace
}  // namespace velgate

namespace velgate {
namespace {

// A panel painted into the cells reaches a text-only console as its rows:
// each row whole, blank rows left out, on lines of their own.
TEST(TextScreenEcho, RowsPaintedIntoTheCellsAreEchoedAsTheScreenShowsThem) {
  TextScreen screen;
  std::string echoed;
  screen.setEcho([&](std::string_view b) { echoed.append(b); });
  screen.gotoXY(1, 8);
  screen.write("before");
  screen.setTextAttr(0x1E);
  screen.putText(3, 2, "Name :");
  // The length is given because the literal holds a NUL, where a plain conversion would stop.
  screen.putText(10, 2, std::string("Jo\0e\n", 5));  // stored bytes: a NUL and a LF show as blanks
  // Columns 78..80 take "cut" and the rest is dropped.
  screen.putText(78, 4, "cut at the edge");
  EXPECT_EQ(screen.attrAt(3, 2), 0x1E);
  EXPECT_EQ(screen.charAt(80, 4), 't');
  EXPECT_EQ(screen.cursorColumn(), 7);  // where "before" left it
  EXPECT_EQ(screen.cursorRow(), 8);
  EXPECT_EQ(echoed, "before");          // nothing of the cells yet
  screen.echoRows(1, 5);
  // The first line end closes "before". Row 2 has two blanks, "Name :" in columns 3..8, a blank,
  // then the stored bytes from column 10, where the NUL becomes a blank and the final LF is
  // trimmed with the trailing blanks. Row 4 keeps its 77 leading blanks.
  EXPECT_EQ(echoed, "before\r\n  Name : Jo e\r\n" + std::string(77, ' ') + "cut\r\n");
  screen.gotoXY(1, 9);
  screen.write("after");
  EXPECT_EQ(echoed.substr(echoed.size() - 5), "after");
  screen.endEchoLine();
  // With the line already closed this sends nothing; a second line end would shift the last seven
  // bytes compared below.
  screen.endEchoLine();  // once only
  EXPECT_EQ(echoed.substr(echoed.size() - 7), "after\r\n");
}

}  // namespace
}  // namespace velgate
