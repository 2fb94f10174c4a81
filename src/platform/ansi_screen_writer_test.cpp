/*
 * Runs byte strings through AnsiScreenWriter onto a TextScreen and checks the cells, cursor and
 * text attribute that result. One table holds the inputs with their expected outcome; the first
 * test checks them directly, and the second feeds the same inputs whole and byte by byte to show
 * that both write overloads agree. The remaining tests cover what a single input on a fresh screen
 * cannot show: state kept between calls, colours changed from outside and a smaller text window.
 */
#include "platform/ansi_screen_writer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velgate {
namespace {

// A std::string rather than a literal, so that + joins it to the pieces in the table. It must stay
// above kCases, whose initialiser uses it; objects in one source file are initialised in order of
// definition.
const std::string kEsc = "\x1b";

// One screen position to check, 1-based, with its attribute: background in the high digit,
// foreground in the low one.
struct Cell {
  int column, row;
  char ch;
  std::uint8_t attr;
};

// An empty cell list is allowed where only the cursor matters, as in the cases that just move it.
struct AnsiCase {
  const char* name;
  std::string input;
  std::vector<Cell> cells;
  int cursorColumn, cursorRow;
  std::uint8_t attr;  // the screen's text attribute afterwards
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Expected attributes use PC colour order, not ANSI's. In the reverse case 32 is green (PC 2) and
// 44 blue (PC 1); swapped they give foreground 1 and background 2, and bold adds 8 to the
// foreground: 0x29. In the overlong list sixteen parameters of 1 are kept and the 31 is lost, so
// the result is bold light grey, 0x0F, and not red. The huge row number is clamped first to 9999
// and then to the last row, 25.
const std::vector<AnsiCase> kCases = {
    {"plain text", "AB", {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}, {3, 1, ' ', 0x07}}, 3, 1, 0x07},
    {"CR LF and BS as the console", "AB\r\nC\bD", {{1, 1, 'A', 0x07}, {1, 2, 'D', 0x07}}, 2, 2, 0x07},
    {"foregrounds in ANSI order",
     kEsc + "[31mR" + kEsc + "[32mG" + kEsc + "[33mY" + kEsc + "[34mB" + kEsc + "[35mM" + kEsc + "[36mC" +
         kEsc + "[37mW" + kEsc + "[30mK",
     {{1, 1, 'R', 0x04}, {2, 1, 'G', 0x02}, {3, 1, 'Y', 0x06}, {4, 1, 'B', 0x01},
      {5, 1, 'M', 0x05}, {6, 1, 'C', 0x03}, {7, 1, 'W', 0x07}, {8, 1, 'K', 0x00}},
     9, 1, 0x00},
    {"backgrounds in ANSI order",
     kEsc + "[41mr" + kEsc + "[44mb" + kEsc + "[46mc" + kEsc + "[43my",
     {{1, 1, 'r', 0x47}, {2, 1, 'b', 0x17}, {3, 1, 'c', 0x37}, {4, 1, 'y', 0x67}},
     5, 1, 0x67},
    {"several parameters, bold is bright", kEsc + "[1;33;44mA", {{1, 1, 'A', 0x1E}}, 2, 1, 0x1E},
    {"0 and an empty list reset to light grey on black",
     kEsc + "[1;33;44mA" + kEsc + "[0mB" + kEsc + "[1;31mC" + kEsc + "[mD",
     {{1, 1, 'A', 0x1E}, {2, 1, 'B', 0x07}, {3, 1, 'C', 0x0C}, {4, 1, 'D', 0x07}},
     5, 1, 0x07},
    {"reset in the middle of a list", kEsc + "[1;44;0;32mA", {{1, 1, 'A', 0x02}}, 2, 1, 0x02},
    {"blink", kEsc + "[5;31mA", {{1, 1, 'A', 0x84}}, 2, 1, 0x84},
    {"reverse", kEsc + "[7mA", {{1, 1, 'A', 0x70}}, 2, 1, 0x70},
    {"reverse swaps the colours, bold stays on the foreground", kEsc + "[1;7;32;44mA",
     {{1, 1, 'A', 0x29}}, 2, 1, 0x29},
    {"the runner's banner start",
     "junk" + kEsc + "[40m" + kEsc + "[2J     " + kEsc + "[0;1;36mX",
     {{1, 1, ' ', 0x07}, {5, 1, ' ', 0x07}, {6, 1, 'X', 0x0B}, {80, 25, ' ', 0x07}},
     7, 1, 0x0B},
    {"2J clears in the current colours and homes",
     "abc\r\n\r\nxyz" + kEsc + "[44m" + kEsc + "[2J",
     {{1, 1, ' ', 0x17}, {2, 3, ' ', 0x17}, {80, 25, ' ', 0x17}}, 1, 1, 0x17},
    {"K clears from the cursor to the end of the line",
     "ABCDE\r\nFGH" + kEsc + "[1;3H" + kEsc + "[K",
     {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}, {3, 1, ' ', 0x07}, {5, 1, ' ', 0x07}, {1, 2, 'F', 0x07}},
     3, 1, 0x07},
    {"H is row;column, 1-based", kEsc + "[5;10HX", {{10, 5, 'X', 0x07}}, 11, 5, 0x07},
    {"H without parameters is home", "abc" + kEsc + "[HX", {{1, 1, 'X', 0x07}, {2, 1, 'b', 0x07}}, 2, 1, 0x07},
    {"f with the row left out", kEsc + "[;7fX", {{7, 1, 'X', 0x07}}, 8, 1, 0x07},
    {"H with the column left out", kEsc + "[3HX", {{1, 3, 'X', 0x07}}, 2, 3, 0x07},
    {"H beyond the screen stops at its edge", kEsc + "[99;200f", {}, 80, 25, 0x07},
    {"0 counts as 1", kEsc + "[0;0HX", {{1, 1, 'X', 0x07}}, 2, 1, 0x07},
    {"A up", kEsc + "[10;10H" + kEsc + "[2AU", {{10, 8, 'U', 0x07}}, 11, 8, 0x07},
    {"B down by default 1", kEsc + "[10;10H" + kEsc + "[BD", {{10, 11, 'D', 0x07}}, 11, 11, 0x07},
    {"C forward", kEsc + "[10;10H" + kEsc + "[5C", {}, 15, 10, 0x07},
    {"D back", kEsc + "[10;10H" + kEsc + "[D", {}, 9, 10, 0x07},
    {"moves stop at the top left", kEsc + "[3;3H" + kEsc + "[10A" + kEsc + "[10D", {}, 1, 1, 0x07},
    {"moves stop at the bottom right", kEsc + "[30B" + kEsc + "[100C", {}, 80, 25, 0x07},
    {"s saves and u restores the cursor",
     kEsc + "[4;6H" + kEsc + "[s" + kEsc + "[20;1HZ" + kEsc + "[uQ",
     {{1, 20, 'Z', 0x07}, {6, 4, 'Q', 0x07}}, 7, 4, 0x07},
    {"u without s goes home", kEsc + "[5;5H" + kEsc + "[uQ", {{1, 1, 'Q', 0x07}}, 2, 1, 0x07},
    {"private sequence dropped", kEsc + "[?25hA", {{1, 1, 'A', 0x07}}, 2, 1, 0x07},
    {"intermediate byte makes it unknown", kEsc + "[1 mA", {{1, 1, 'A', 0x07}}, 2, 1, 0x07},
    {"unknown final byte dropped", kEsc + "[2ZA", {{1, 1, 'A', 0x07}}, 2, 1, 0x07},
    {"other J and K forms dropped", "AB" + kEsc + "[1J" + kEsc + "[1D" + kEsc + "[2K",
     {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}}, 2, 1, 0x07},
    {"ESC and one character dropped", kEsc + "cA", {{1, 1, 'A', 0x07}}, 2, 1, 0x07},
    {"a control byte ends a broken sequence and still acts", kEsc + "[31\r\nA",
     {{1, 2, 'A', 0x07}}, 2, 2, 0x07},
    {"ESC inside a sequence starts a new one", kEsc + "[1;" + kEsc + "[32mA", {{1, 1, 'A', 0x02}}, 2, 1, 0x02},
    {"code page 437 bytes pass through", "\xC9\xCD\xBB", {{1, 1, '\xC9', 0x07}, {3, 1, '\xBB', 0x07}}, 4, 1, 0x07},
    {"overlong parameter list: the extra ones are ignored", kEsc + "[" + repeat("1;", 100) + "31mA",
     {{1, 1, 'A', 0x0F}}, 2, 1, 0x0F},
    {"a huge number is clamped", kEsc + "[99999999999999999999999;5HA", {{5, 25, 'A', 0x07}}, 6, 25, 0x07},
    {"a long sequence is still one sequence", kEsc + "[" + std::string(500, '0') + "1;32mA",
     {{1, 1, 'A', 0x0A}}, 2, 1, 0x0A},
};

TEST(AnsiScreenWriter, Table) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new screen and writer for each case, so no colour, saved cursor or half-read sequence
    // leaks into the next one.
    TextScreen screen;
    AnsiScreenWriter ansi(screen);
    ansi.write(c.input);
    for (const auto& cell : c.cells) {
      // The casts to int make a failure print numbers instead of raw characters. The char goes
      // through uint8_t first, because '\xC9' may be negative as a plain char and would then not
      // equal 201.
      EXPECT_EQ(int{screen.charAt(cell.column, cell.row)}, int{static_cast<std::uint8_t>(cell.ch)})
          << "column " << cell.column << " row " << cell.row;
      EXPECT_EQ(int{screen.attrAt(cell.column, cell.row)}, int{cell.attr}) << "column " << cell.column << " row " << cell.row;
    }
    EXPECT_EQ(screen.cursorColumn(), c.cursorColumn);
    EXPECT_EQ(screen.cursorRow(), c.cursorRow);
    EXPECT_EQ(int{screen.textAttr()}, int{c.attr});
  }
}

// Text handed over whole takes the same path as byte by byte: cells, cursor,
// colours and what the echo saw.
TEST(AnsiScreenWriter, InOnePieceAsByteByByte) {
  std::vector<std::string> inputs;
  for (const auto& c : kCases) inputs.push_back(c.input);
  // Thirty lines are more than the 25 rows, so this input scrolls. It ends inside an open
  // sequence, which must leave both screens alike as well.
  inputs.push_back(repeat("line of text\r\n", 30) + kEsc + "[1;33mend" + kEsc + "[");
  // Mixes the paths where a bulk write could go astray: a dropped ESC x, a lone CR that lets b
  // overwrite a, a doubled ESC before a clear, a private sequence between two letters and a bell
  // at the end.
  inputs.push_back("a" + kEsc + "x\rb" + kEsc + kEsc + "[2Jc" + kEsc + "[?25ld\a");
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    TextScreen whole, bytes;
    std::string wholeEcho, bytesEcho;
    // The echoes are collected into strings because the pieces may be cut differently in the two
    // runs; only the joined text has to match.
    whole.setEcho([&](std::string_view t) { wholeEcho += t; });
    bytes.setEcho([&](std::string_view t) { bytesEcho += t; });
    AnsiScreenWriter a(whole), b(bytes);
    // This takes the string overload, which passes runs of plain text on in one piece, while the
    // loop below uses the single-byte overload throughout.
    a.write(std::string_view(input));
    for (char c : input) b.write(static_cast<std::uint8_t>(c));
    // The buffer is 80 x 25 cells of two bytes, character and attribute, hence 4000.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.videoBuffer()), 4000),
              std::string(reinterpret_cast<const char*>(bytes.videoBuffer()), 4000));
    EXPECT_EQ(whole.cursorColumn(), bytes.cursorColumn());
    EXPECT_EQ(whole.cursorRow(), bytes.cursorRow());
    EXPECT_EQ(int{whole.textAttr()}, int{bytes.textAttr()});
    EXPECT_EQ(whole.bellCount(), bytes.bellCount());
    EXPECT_EQ(wholeEcho, bytesEcho);
  }
}

TEST(AnsiScreenWriter, SequenceSplitAcrossWritesAndBell) {
  TextScreen screen;
  AnsiScreenWriter ansi(screen);
  // Each byte is a call of its own, so even the 3 and 5 of 35 arrive separately and must still add
  // up: 3 * 10 + 5. Bold with magenta gives 0x0D. The bell is counted but takes no cell, which
  // leaves the cursor in column 2.
  for (char c : kEsc + "[1;3" + "5mA\a") ansi.write(static_cast<std::uint8_t>(c));
  EXPECT_EQ(screen.charAt(1, 1), 'A');
  EXPECT_EQ(screen.attrAt(1, 1), 0x0D);
  EXPECT_EQ(screen.bellCount(), 1);
  EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST(AnsiScreenWriter, ColoursSetOnTheScreenMeanwhileAreBuiltOn) {
  TextScreen screen;
  AnsiScreenWriter ansi(screen);
  // Leaves the writer remembering green on black, so the attribute set next differs from its own
  // last one and makes it read the screen again.
  ansi.write(kEsc + "[32m");
  screen.setTextAttr(0x1E);  // yellow on blue, set by the program itself
  ansi.write(kEsc + "[31mA");
  EXPECT_EQ(screen.attrAt(1, 1), 0x1C);  // red replaces yellow; bright and blue stay
}

TEST(AnsiScreenWriter, PositionsAreInsideTheTextWindow) {
  TextScreen screen;
  // Columns 11 to 30 and rows 6 to 10 make a window of 20 by 5. Row 2, column 3 inside it is
  // screen row 6 + 2 - 1 = 7 and column 11 + 3 - 1 = 13.
  screen.setWindow(11, 6, 30, 10);
  AnsiScreenWriter ansi(screen);
  ansi.write(kEsc + "[2;3HX");
  EXPECT_EQ(screen.charAt(13, 7), 'X');
  // Clamped to the window's size, 20 and 5, not to the screen's; that is its bottom right corner
  // at column 30, row 10.
  ansi.write(kEsc + "[99;99f");
  EXPECT_EQ(screen.cursorColumn(), 30);
  EXPECT_EQ(screen.cursorRow(), 10);
}

}  // namespace
}  // namespace velgate
