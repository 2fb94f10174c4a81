/*
 * Draws the local status panel on a test console and reads the result back cell by cell. makeState
 * supplies a returning caller and a door, showLocalStatus paints them, and expectPanel and
 * expectValue compare characters and attributes with fixed expectations. The panel is probed apart
 * from the values because these overwrite some of its cells. Columns and rows count from 1, as on
 * the screen itself. The remaining tests cover the cases that change a value: refusal, a first
 * visit, a long name and control bytes in the name.
 */
#include "runner/status_screen.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <string>

#include "testkit/testkit.h"

namespace velgate {
namespace {

using velgate::testing::TestSystem;

// A name array as Maximus leaves it: the name, its NUL, and bytes of an older name.
RunState makeState() {
  // The order matters: fresh() takes the name bytes from the caller, so rawName must be filled
  // before the entry is made, and the visit figures are set after it.
  RunState s;
  s.comPort = 2;
  s.doorName = "GWAR23";
  const char raw[] = "John Smith\0xyz";
  s.caller.name = "John Smith";
  // Copies 14 bytes: 10 of the name, the embedded NUL and "xyz". The literal's own closing NUL is
  // left off by the - 1.
  std::copy(raw, raw + sizeof raw - 1, s.caller.rawName.begin());
  s.door.name = "GWAR23";
  s.door.timesOpened = 124;
  s.door.minWait = 45;
  s.door.playLength = 15;
  s.door.playsPerDay = 3;
  s.entry = DoorUserEntry::fresh(s.caller);
  // A month other than 0 marks a returning caller; with 0 the screen would show the clock's date
  // and time instead.
  s.entry.lastMonth = 12;
  s.entry.lastDay = 19;
  s.entry.lastHour = 21;
  s.entry.lastMinute = 7;
  s.entry.totalPlays = 12;
  s.entry.playsToday = 1;
  return s;
}

// A screen left in another state by whatever ran before.
void dirty(TextScreen& screen) {
  // The small window matters most: clearing affects the current window, so showLocalStatus must
  // restore the full window before it clears, or the text and colours outside would survive.
  screen.setWindow(10, 16, 40, 22);
  screen.setTextAttr(0x4F);
  screen.clearScreen();
  screen.write("left over");
}

// One expected cell. Characters are code page 437 bytes, and the attribute holds the background in
// its high half and the foreground in its low half: 0x1E is yellow (E) on blue (1).
struct Probe {
  int column, row;
  std::uint8_t ch, attr;
};

// Both sides of every attribute boundary of every row, the frame's corners,
// junctions and ends, and the first and last letters of the texts. Cells that the
// values overwrite are left out.
const Probe kPanel[] = {
    {1, 1, ' ', 0x3F},    {80, 1, ' ', 0x3F},
    // top edge
    {1, 2, ' ', 0x3F},    {4, 2, ' ', 0x3F},    {5, 2, ' ', 0x1F},    {6, 2, 0xDA, 0x1A},   {7, 2, 0xC4, 0x1A},
    {41, 2, 0xC4, 0x1A},  {76, 2, 0xC4, 0x1A},  {77, 2, 0xBF, 0x1A},  {78, 2, ' ', 0x1A},   {79, 2, ' ', 0x3A},
    {80, 2, ' ', 0x3A},
    // title
    {1, 3, ' ', 0x3A},    {2, 3, ' ', 0x3A},    {3, 3, 0xDB, 0x18},   {4, 3, 0xDB, 0x18},   {5, 3, ' ', 0x18},
    {6, 3, 0xB3, 0x1A},   {7, 3, ' ', 0x1A},    {8, 3, 'V', 0x1E},    {19, 3, '0', 0x1E},   {20, 3, ' ', 0x1E},
    {76, 3, ' ', 0x1E},   {77, 3, 0xB3, 0x1A},  {78, 3, ' ', 0x1A},   {79, 3, ' ', 0x3A},   {80, 3, ' ', 0x3A},
    // bottom of the title box
    {2, 4, ' ', 0x3A},    {3, 4, 0xDB, 0x18},   {5, 4, ' ', 0x18},    {6, 4, 0xC0, 0x1A},   {7, 4, 0xC4, 0x1A},
    {41, 4, 0xC4, 0x1A},  {76, 4, 0xC4, 0x1A},  {77, 4, 0xD9, 0x1A},  {78, 4, ' ', 0x1A},   {79, 4, ' ', 0x3A},
    // top of the information box
    {2, 5, ' ', 0x3A},    {3, 5, 0xDB, 0x18},   {5, 5, ' ', 0x18},    {6, 5, 0xC9, 0x1A},   {7, 5, 0xCD, 0x1A},
    {40, 5, 0xCD, 0x1A},  {41, 5, 0xD1, 0x1A},  {42, 5, 0xCD, 0x1A},  {76, 5, 0xCD, 0x1A},  {77, 5, 0xBB, 0x1A},
    {78, 5, ' ', 0x1A},   {79, 5, ' ', 0x3A},
    // headings
    {2, 6, ' ', 0x3A},    {3, 6, 0xDB, 0x18},   {4, 6, 0xDB, 0x18},   {5, 6, ' ', 0x18},    {6, 6, 0xBA, 0x1A},
    {15, 6, ' ', 0x1A},   {16, 6, 'U', 0x1E},   {31, 6, 'n', 0x1E},   {32, 6, ' ', 0x1E},   {40, 6, ' ', 0x1E},
    {41, 6, 0xB3, 0x1A},  {50, 6, ' ', 0x1A},   {51, 6, 'D', 0x1E},   {66, 6, 'n', 0x1E},   {76, 6, ' ', 0x1E},
    {77, 6, 0xBA, 0x1A},  {78, 6, ' ', 0x1A},   {79, 6, ' ', 0x3A},   {80, 6, ' ', 0x3A},
    // divider
    {2, 7, ' ', 0x3A},    {3, 7, 0xDB, 0x18},   {5, 7, ' ', 0x18},    {6, 7, 0xC7, 0x1A},   {7, 7, 0xC4, 0x1A},
    {40, 7, 0xC4, 0x1A},  {41, 7, 0xC5, 0x1A},  {42, 7, 0xC4, 0x1A},  {76, 7, 0xC4, 0x1A},  {77, 7, 0xB6, 0x1A},
    {78, 7, ' ', 0x1A},   {79, 7, ' ', 0x3A},
    // field rows
    {2, 8, ' ', 0x3A},    {3, 8, 0xDB, 0x18},   {5, 8, ' ', 0x18},    {6, 8, 0xBA, 0x1A},   {9, 8, ' ', 0x1A},
    {10, 8, 'U', 0x1F},   {23, 8, ':', 0x1F},   {24, 8, ' ', 0x1F},   {39, 8, ' ', 0x1F},   {40, 8, ' ', 0x1F},
    {41, 8, 0xB3, 0x1A},  {44, 8, ' ', 0x1A},   {45, 8, 'D', 0x1F},   {58, 8, ':', 0x1F},   {61, 8, ' ', 0x1F},
    {76, 8, ' ', 0x1F},   {77, 8, 0xBA, 0x1A},  {78, 8, ' ', 0x1A},   {79, 8, ' ', 0x3A},   {80, 8, ' ', 0x3A},
    {2, 9, ' ', 0x3A},    {3, 9, 0xDB, 0x18},   {5, 9, ' ', 0x18},    {6, 9, 0xBA, 0x1A},   {9, 9, ' ', 0x1A},
    {10, 9, 'D', 0x1F},   {23, 9, ':', 0x1F},   {40, 9, ' ', 0x1F},   {41, 9, 0xB3, 0x1A},  {44, 9, ' ', 0x1A},
    {45, 9, 'T', 0x1F},   {58, 9, ':', 0x1F},   {76, 9, ' ', 0x1F},   {77, 9, 0xBA, 0x1A},  {78, 9, ' ', 0x1A},
    {79, 9, ' ', 0x3A},   {2, 10, ' ', 0x3A},   {3, 10, 0xDB, 0x18},  {5, 10, ' ', 0x18},   {6, 10, 0xBA, 0x1A},
    {9, 10, ' ', 0x1A},   {10, 10, 'L', 0x1F},  {23, 10, ':', 0x1F},  {40, 10, ' ', 0x1F},  {41, 10, 0xB3, 0x1A},
    {44, 10, ' ', 0x1A},  {45, 10, 'B', 0x1F},  {58, 10, ':', 0x1F},  {76, 10, ' ', 0x1F},  {77, 10, 0xBA, 0x1A},
    {78, 10, ' ', 0x1A},  {79, 10, ' ', 0x3A},  {2, 11, ' ', 0x3A},   {3, 11, 0xDB, 0x18},  {5, 11, ' ', 0x18},
    {6, 11, 0xBA, 0x1A},  {9, 11, ' ', 0x1A},   {10, 11, 'L', 0x1F},  {23, 11, ':', 0x1F},  {40, 11, ' ', 0x1F},
    {41, 11, 0xB3, 0x1A}, {44, 11, ' ', 0x1A},  {45, 11, 'T', 0x1F},  {58, 11, ':', 0x1F},  {76, 11, ' ', 0x1F},
    {77, 11, 0xBA, 0x1A}, {78, 11, ' ', 0x1A},  {79, 11, ' ', 0x3A},
    // bottom of the information box
    {2, 12, ' ', 0x3A},   {3, 12, 0xDB, 0x18},  {5, 12, ' ', 0x18},   {6, 12, 0xC8, 0x1A},  {7, 12, 0xCD, 0x1A},
    {40, 12, 0xCD, 0x1A}, {41, 12, 0xCF, 0x1A}, {42, 12, 0xCD, 0x1A}, {76, 12, 0xCD, 0x1A}, {77, 12, 0xBC, 0x1A},
    {78, 12, ' ', 0x1A},  {79, 12, ' ', 0x3A},
    // shadow below and ground
    {1, 13, ' ', 0x3A},   {2, 13, ' ', 0x3A},   {3, 13, 0xDB, 0x18},  {40, 13, 0xDB, 0x18}, {75, 13, 0xDB, 0x18},
    {76, 13, ' ', 0x38},  {80, 13, ' ', 0x38},  {1, 14, ' ', 0x38},   {80, 14, ' ', 0x38},
    // below the panel the screen is cleared
    {1, 15, ' ', 0x07},   {80, 15, ' ', 0x07},  {10, 16, ' ', 0x07},  {1, 25, ' ', 0x07},   {80, 25, ' ', 0x07},
};

void expectPanel(const TextScreen& screen) {
  // Each message names the cell, since one wrong span would fail at several probes and the
  // coordinates show which row and boundary moved.
  for (const Probe& p : kPanel) {
    EXPECT_EQ(screen.charAt(p.column, p.row), p.ch) << "char at " << p.column << "," << p.row;
    EXPECT_EQ(screen.attrAt(p.column, p.row), p.attr) << "attr at " << p.column << "," << p.row;
  }
}

// Returns the raw cell bytes, NULs included, so a comparison sees exactly what was stored and not
// what a terminal would draw.
std::string cellsText(const TextScreen& screen, int column, int row, int count) {
  std::string s;
  for (int c = column; c < column + count; ++c) s.push_back(static_cast<char>(screen.charAt(c, row)));
  return s;
}

// The text written at a place, in yellow on blue, and the panel's white on blue
// after it.
void expectValue(const TextScreen& screen, int column, int row, const std::string& text) {
  // The length comes from the string and not from a terminator, so a value with an embedded NUL is
  // checked to its end.
  int n = static_cast<int>(text.size());
  EXPECT_EQ(cellsText(screen, column, row, n), text) << "at " << column << "," << row;
  for (int c = column; c < column + n; ++c) EXPECT_EQ(screen.attrAt(c, row), 0x1E) << "attr at " << c << "," << row;
  // The cell after the value must still be the panel's own blank, which catches a value written
  // too long. For the 14-byte name at column 25 that is column 39, two columns before the divider
  // at 41.
  EXPECT_EQ(screen.charAt(column + n, row), ' ') << "after " << column << "," << row;
  EXPECT_EQ(screen.attrAt(column + n, row), 0x1F) << "after " << column << "," << row;
  EXPECT_EQ(screen.attrAt(column - 1, row), 0x1F) << "before " << column << "," << row;
}

// The name may hold bytes that a console acts on. Written as text, LF and CR would move the cursor
// to another row or to the row's start and BS would step back, so each byte has to be stored as a
// cell.
TEST(StatusScreen, ControlBytesInTheStoredNameStayInTheirCells) {
  testing::TestSystem ts;
  RunState state;
  state.doorName = "GWAR23";
  std::array<std::uint8_t, 180> rec{};
  const char raw[] = "Ann\0\n\rXY\b\b";
  std::memcpy(rec.data(), raw, sizeof raw - 1);
  // Goes through decode so that the bytes take the same way as a record read from lastuser.bbs,
  // from the 180-byte array into the entry.
  state.caller = CallerRecord::decode(rec);
  state.entry = DoorUserEntry::fresh(state.caller);
  showLocalStatus(ts.system, state, true);
  const TextScreen& screen = ts.console.screen();
  // The explicit length 10 is needed: a string built from the literal alone would stop at the NUL
  // after "Ann".
  EXPECT_EQ(cellsText(screen, 25, 8, 10), std::string("Ann\0\n\rXY\b\b", 10));
  EXPECT_EQ(screen.charAt(1, 9), ' ');   // nothing spilled onto the next row
  EXPECT_EQ(screen.charAt(6, 8), 0xBA);  // nor back over the frame
  EXPECT_EQ(cellsText(screen, 10, 8, 14), "Username     :");
}

TEST(StatusScreen, ImageIsFourteenRows) {
  // 14 rows of 80 columns with two bytes per cell make 2240 bytes.
  EXPECT_EQ(statusImage().size(), 2240u);
  EXPECT_EQ(statusImage()[0], ' ');
  EXPECT_EQ(statusImage()[1], 0x3F);
  // The last cell, column 80 of row 14, starts at (13 * 80 + 79) * 2 = 2238: character first,
  // attribute second.
  EXPECT_EQ(statusImage()[2238], ' ');
  EXPECT_EQ(statusImage()[2239], 0x38);
}

TEST(StatusScreen, GrantedCaller) {
  TestSystem ts;
  // Starts from a used screen so that the blank probes in rows 15 to 25 prove the clearing.
  dirty(ts.console.screen());
  RunState state = makeState();
  showLocalStatus(ts.system, state, true);
  const TextScreen& screen = ts.console.screen();

  expectPanel(screen);
  EXPECT_EQ(cellsText(screen, 8, 3, 12), "Velgate v1.0");
  EXPECT_EQ(cellsText(screen, 16, 6, 16), "User Information");
  EXPECT_EQ(cellsText(screen, 51, 6, 16), "Door Information");
  EXPECT_EQ(cellsText(screen, 10, 8, 14), "Username     :");
  EXPECT_EQ(cellsText(screen, 45, 8, 14), "Door Name    :");
  EXPECT_EQ(cellsText(screen, 10, 9, 14), "Door Status  :");
  EXPECT_EQ(cellsText(screen, 45, 9, 14), "Time Per Day :");
  EXPECT_EQ(cellsText(screen, 10, 10, 14), "Last Date on :");
  EXPECT_EQ(cellsText(screen, 45, 10, 14), "Between Delay:");
  EXPECT_EQ(cellsText(screen, 10, 11, 14), "Last Time on :");
  EXPECT_EQ(cellsText(screen, 45, 11, 14), "Time Opened  :");

  // The stored name bytes as they are: the NUL (drawn blank) and the old name's rest.
  expectValue(screen, 25, 8, std::string("John Smith\0xyz", 14));
  expectValue(screen, 25, 9, "Opened");
  // Day and month come from the entry, the year from the clock, because showLocalStatus always
  // prints the current year.
  expectValue(screen, 25, 10, "Dec 19 2026");
  expectValue(screen, 25, 11, "21:07");
  expectValue(screen, 62, 8, "GWAR23");
  expectValue(screen, 62, 9, "3");
  expectValue(screen, 62, 10, "45");
  expectValue(screen, 62, 11, "124");

  // Whatever runs next finds the cursor on the first row below the panel, the normal colour and
  // the full window. Leaving the value colour set would tint the following output.
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 15);
  EXPECT_EQ(screen.textAttr(), 0x07);
  EXPECT_EQ(screen.windowLeft(), 1);
  EXPECT_EQ(screen.windowBottom(), 25);
  EXPECT_GE(ts.console.presents(), 1);
}

TEST(StatusScreen, RefusedCaller) {
  TestSystem ts;
  RunState state = makeState();
  // A refused entry is not counted, so the door shows 123 where the granted caller's screen shows
  // 124.
  state.door.timesOpened = 123;
  showLocalStatus(ts.system, state, false);
  const TextScreen& screen = ts.console.screen();

  expectPanel(screen);
  expectValue(screen, 25, 9, "** Locked **");
  expectValue(screen, 25, 10, "Dec 19 2026");
  expectValue(screen, 62, 11, "123");
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 15);
  EXPECT_EQ(screen.textAttr(), 0x07);
}

TEST(StatusScreen, FirstVisitShowsTheCurrentDateAndTime) {
  TestSystem ts;
  ts.clock.set({2026, 3, 7, 9, 5});
  RunState state = makeState();
  // A fresh entry has month 0, which selects the clock for both the date and the time.
  state.entry = DoorUserEntry::fresh(state.caller);
  showLocalStatus(ts.system, state, true);
  const TextScreen& screen = ts.console.screen();
  // Day, hour and minute are padded to two digits: 7 becomes "07", and 9 and 5 become "09:05".
  expectValue(screen, 25, 10, "Mar 07 2026");
  expectValue(screen, 25, 11, "09:05");
}

TEST(StatusScreen, NameIsCutAtFourteenBytes) {
  TestSystem ts;
  RunState state = makeState();
  state.caller.rawName = {};
  std::string_view longName = "Bartholomew Fitzgerald";
  std::copy(longName.begin(), longName.end(), state.caller.rawName.begin());
  state.entry = DoorUserEntry::fresh(state.caller);
  state.entry.lastMonth = 12;
  state.entry.lastDay = 19;
  showLocalStatus(ts.system, state, true);
  // The name has 22 bytes; 11 letters, the blank and "Fi" make the 14 that fit. The check on the
  // following cell shows that the 15th byte was not drawn.
  expectValue(ts.console.screen(), 25, 8, "Bartholomew Fi");
}

}  // namespace
}  // namespace velgate
