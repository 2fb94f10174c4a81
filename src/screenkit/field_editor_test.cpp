#include "screenkit/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TestSystem;

// The usual field of these tests takes spaces and symbols; a test of another
// kind of field names its options.
constexpr EditOptions kFreeText{.allowSpaces = true, .allowSymbols = true};

class FieldEditorTest : public ::testing::Test {
 protected:
  // A dotted background, so that what the editor writes (and does not) shows.
  FieldEditorTest() {
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) screen().putCell(x, y, '.', 0x07);
    // Differs from the 0x07 of the dots, so a cell's attribute also shows whether the editor wrote
    // it.
    screen().setTextAttr(0x1F);
  }
  TextScreen& screen() { return ts.console.screen(); }
  void keys(std::string_view bytes) { ts.console.keys().push(bytes); }
  void key(std::uint8_t scanCode) { ts.console.keys().pushExtended(scanCode); }
  void lines(const std::vector<std::string>& texts) {
    clearEditLines(kit);
    for (std::size_t i = 0; i < texts.size(); ++i) kit.editLines[static_cast<int>(i) + 1] = texts[i];
  }
  void edit(int left, int top, int right, int bottom, const EditOptions& options = kFreeText) {
    editText(kit, ts.system, left, top, right, bottom, options);
  }
  std::string line(int k) { return kit.editLines[k].text(); }
  std::string rowText(int row, int column, int length) {
    std::string s;
    for (int x = column; x < column + length; ++x) s.push_back(static_cast<char>(screen().charAt(x, row)));
    return s;
  }
  void expectEnd(std::uint8_t scanCode, bool up, bool down) {
    EXPECT_EQ(kit.lastScanCode, scanCode);
    EXPECT_EQ(kit.exitedUp, up);
    EXPECT_EQ(kit.exitedDown, down);
  }

  TestSystem ts;
  ScreenKit kit;
};

TEST_F(FieldEditorTest, WidthNineFieldTakesEightCharacters) {
  lines({});
  keys("abcdefghi");
  key(scan::kF10);
  // Columns 29 to 37 make a width of 9, so the ninth letter is refused. The cursor rests in the
  // last column, whose cell is still a dot.
  edit(29, 5, 37, 5);
  EXPECT_EQ(line(1), "abcdefgh");
  EXPECT_EQ(rowText(5, 29, 9), "abcdefgh.");
  EXPECT_EQ(screen().attrAt(29, 5), 0x1F);
  EXPECT_EQ(screen().cursorColumn(), 37);
  EXPECT_EQ(screen().cursorRow(), 5);
  expectEnd(field_end::kSave, false, false);
}

TEST_F(FieldEditorTest, HowTheEditEnds) {
  struct Case {
    const char* name;
    std::uint8_t scanCode;  // 0: the Return key
    std::uint8_t lastScanCode;
    bool up, down;
  };
  const Case cases[] = {
      {"Return", 0, 0xFF, false, false},         {"Up", scan::kUp, 0xFF, true, false},
      {"Down", scan::kDown, 0xFF, false, true},  {"F1", scan::kF1, 0x3B, false, false},
      {"F5", scan::kF5, 0x3F, false, false},     {"F10", scan::kF10, 0x44, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit.exitedUp = kit.exitedDown = true;  // the call clears them
    lines({"door"});
    keys("x");
    if (c.scanCode == 0) keys("\r");
    else key(c.scanCode);
    // Queued behind the ending key, it shows that the loop stops at once instead of reading ahead.
    keys("z");  // must stay unread
    edit(29, 5, 37, 5);
    expectEnd(c.lastScanCode, c.up, c.down);
    EXPECT_EQ(line(1), "xdoor");
    EXPECT_EQ(ts.console.keys().pending(), 1u);
    // Takes the leftover z out of the queue, or the next case would begin by typing it.
    ts.console.keys().readKey();
  }
}

TEST_F(FieldEditorTest, ViewOnlyDrawsAndReadsNothing) {
  lines({"shown"});
  kit.viewOnly = true;
  // Stale values from an earlier edit; the call has to replace them although it reads no key.
  kit.lastScanCode = 0x44;
  kit.exitedDown = true;
  edit(10, 3, 20, 3);  // an empty key script would throw if read
  EXPECT_EQ(rowText(3, 10, 6), "shown.");
  expectEnd(0x20, false, false);
  // Drawing the text moved the cursor to its end, so this shows that it is put back on column 1
  // even for viewOnly.
  EXPECT_EQ(screen().cursorColumn(), 10);
}

TEST_F(FieldEditorTest, CharacterClasses) {
  struct Case {
    const char* name;
    EditOptions options;
    const char* typed;
    const char* stored;
  };
  // "\t" Tab, "\x1b" Esc, "\x82" an upper-half character, "\x7f" DEL: never typed.
  const char* all = "a1 2-b3\t\x1b\x82\x7f~";
  // The same keys go through every combination. digitsOnly overrules allowSymbols but not
  // allowSpaces, and the control codes and the upper-half byte are refused under all of them.
  const Case cases[] = {
      {"digits only", {.digitsOnly = true}, all, "123"},
      {"digits and spaces", {.allowSpaces = true, .digitsOnly = true}, all, "1 23"},
      {"digits ignore symbols", {.allowSpaces = true, .allowSymbols = true, .digitsOnly = true}, all, "1 23"},
      {"letters and digits", {}, all, "a12b3"},
      {"with spaces", {.allowSpaces = true}, all, "a1 2b3"},
      {"with symbols", {.allowSymbols = true}, all, "a12-b3~"},
      {"everything", {.allowSpaces = true, .allowSymbols = true}, all, "a1 2-b3~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines({});
    keys(c.typed);
    // The window has one line, so Return leaves the field rather than splitting the text.
    keys("\r");
    edit(5, 5, 40, 5, c.options);
    EXPECT_EQ(line(1), c.stored);
  }
  // Refused characters are dropped silently; the beep is for extended keys that have no function.
  EXPECT_EQ(ts.console.beeps(), 0);
}

TEST_F(FieldEditorTest, SymbolRangesAreExact) {
  std::string typed, expected;
  for (int c = 0x21; c <= 0x7E; ++c)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      typed.push_back(static_cast<char>(c));
      expected.push_back(static_cast<char>(c));
    }
  // There are 94 characters from 0x21 to 0x7E, and 62 of them are digits or letters. The window
  // below is 39 wide and takes 38, so all 32 fit.
  ASSERT_EQ(typed.size(), 32u);
  lines({});
  keys(typed);
  keys("\r");
  edit(2, 5, 40, 5);
  EXPECT_EQ(line(1), expected);
}

TEST_F(FieldEditorTest, UpperCaseStoresAndDraws) {
  // The empty second line ends the first drawing, which keeps "late" off the screen and in lower
  // case.
  lines({"door", "", "late"});
  keys("a");
  key(scan::kF10);
  edit(10, 5, 30, 7, {.upperCase = true, .allowSpaces = true, .allowSymbols = true});
  EXPECT_EQ(line(1), "ADOOR");
  EXPECT_EQ(rowText(5, 10, 6), "ADOOR.");
  EXPECT_EQ(line(3), "late");  // never shown, so never upper-cased
  EXPECT_EQ(rowText(7, 10, 4), "....");
}

TEST_F(FieldEditorTest, UpperCaseAppliesEvenWhenNothingIsTyped) {
  lines({"velgate"});
  keys("\r");
  edit(10, 5, 30, 5, {.upperCase = true});
  // The conversion happens while the starting lines are drawn, before any key is read.
  EXPECT_EQ(line(1), "VELGATE");
  EXPECT_EQ(kit.lastKeyChar, 13);
}

// With hostPathKeepsCase, only a line that starts with "/" keeps its letters;
// every other line is upper-cased as before.
TEST_F(FieldEditorTest, HostPathsKeepTheirCase) {
  struct Case {
    const char* start;  // line 1 before the edit
    const char* typed;  // typed after Home (at column 1) when `atStart`, else after End
    bool atStart;
    const char* stored;
  };
  const Case cases[] = {
      {"", "/srv/Bbs/velgate", true, "/srv/Bbs/velgate"},
      {"/srv/bbs", "/Velgate", false, "/srv/bbs/Velgate"},
      {"c:\\max", "\\velgate", false, "C:\\MAX\\VELGATE"},
      {"", "srv/x", true, "SRV/X"},
      {"c:\\max", "/", true, "/C:\\MAX"},  // shown in capitals first, so it stays so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + std::string(" + ") + c.typed);
    lines({c.start});
    key(c.atStart ? scan::kHome : scan::kEnd);
    keys(c.typed);
    key(scan::kF10);
    edit(3, 10, 78, 10, {.upperCase = true, .hostPathKeepsCase = true, .allowSymbols = true});
    EXPECT_EQ(line(1), c.stored);
    EXPECT_EQ(rowText(10, 3, static_cast<int>(line(1).size())), c.stored);
  }
}

TEST_F(FieldEditorTest, InitialDisplayStopsAtTheFirstEmptyLine) {
  lines({"first", "", "third"});
  kit.viewOnly = true;
  edit(10, 5, 30, 7);
  EXPECT_EQ(rowText(5, 10, 6), "first.");
  EXPECT_EQ(rowText(6, 10, 5), ".....");
  EXPECT_EQ(rowText(7, 10, 5), ".....");
}

TEST_F(FieldEditorTest, BackspaceAtColumnOneOfLineOneDoesNothing) {
  lines({"abc", "def"});
  // There is no character to the left and no line above, so neither branch of the backspace
  // applies.
  keys("\b");
  key(scan::kF10);
  edit(10, 5, 30, 6);
  EXPECT_EQ(line(1), "abc");
  EXPECT_EQ(line(2), "def");
  EXPECT_EQ(screen().cursorColumn(), 10);
}

TEST_F(FieldEditorTest, BackspaceAtColumnOneOfLineThreeJoins) {
  lines({"one", "alpha", "beta", "gamma"});  // "gamma" follows the 3-line window
  key(scan::kDown);
  key(scan::kDown);
  keys("\bX");
  key(scan::kF10);
  edit(10, 5, 30, 7);
  EXPECT_EQ(line(2), "alphaXbeta");
  EXPECT_EQ(line(3), "gamma");
  EXPECT_EQ(line(4), "gamma");  // copied up, not moved
  // The window is 21 wide and a redraw blanks 20 cells, so the dot in the last column survives.
  EXPECT_EQ(rowText(6, 10, 21), "alphaXbeta          .");
  EXPECT_EQ(rowText(7, 10, 21), "gamma               .");
  // "alpha" has five characters, so the seam is column 6; typing X moves on to column 7, which is
  // screen column 10 + 7 - 1 = 16.
  EXPECT_EQ(screen().cursorColumn(), 16);
  EXPECT_EQ(screen().cursorRow(), 6);
}

TEST_F(FieldEditorTest, BackspaceJoinInAFullHeightWindowEmptiesTheLastLine) {
  std::vector<std::string> texts;
  for (int k = 1; k <= 25; ++k) texts.push_back("L" + std::to_string(k));
  lines(texts);
  for (int i = 0; i < 24; ++i) key(scan::kDown);
  keys("\b");
  key(scan::kF10);
  edit(1, 1, 40, 25);
  EXPECT_EQ(line(24), "L24L25");
  EXPECT_EQ(line(25), "");
  // "L24" is three characters long, so the cursor stands at the seam in column 4.
  EXPECT_EQ(screen().cursorColumn(), 4);
  EXPECT_EQ(screen().cursorRow(), 24);
}

TEST_F(FieldEditorTest, TypingIntoAJoinedLineLongerThanTheWindowIsRefused) {
  lines({"abcd", "efgh"});
  key(scan::kDown);
  keys("\bX");
  key(scan::kF10);
  edit(10, 5, 15, 6);  // width 6: at most 5 typed characters a line
  EXPECT_EQ(line(1), "abcdefgh");
  // The join puts the cursor in column 5, screen column 14. The X is refused because eight
  // characters are already more than the five allowed, and so the cursor does not move.
  EXPECT_EQ(screen().cursorColumn(), 14);
}

TEST_F(FieldEditorTest, CtrlLeftFromColumnOneOfLineThree) {
  lines({"x", "hello world", "z"});
  key(scan::kDown);
  key(scan::kDown);
  // Goes up to column 12, just after "hello world", and on back to the w in column 7 within the
  // same key press.
  key(scan::kCtrlLeft);
  keys("Q");
  key(scan::kF10);
  edit(10, 5, 40, 7);
  EXPECT_EQ(line(2), "hello Qworld");
}

TEST_F(FieldEditorTest, WordMoves) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> moves;
    int column, row;  // 1-based inside the window
  };
  // Line 1 "ab  cd ef" (len 9), line 2 "next".
  const Case cases[] = {
      {"right to the next word", {scan::kCtrlRight}, 5, 1},
      {"right twice", {scan::kCtrlRight, scan::kCtrlRight}, 8, 1},
      {"right stops at the last character", {scan::kCtrlRight, scan::kCtrlRight, scan::kCtrlRight}, 9, 1},
      {"right from the last character to the next line",
       {scan::kCtrlRight, scan::kCtrlRight, scan::kCtrlRight, scan::kCtrlRight},
       1,
       2},
      {"right past the end does nothing", {scan::kEnd, scan::kCtrlRight}, 10, 1},
      {"left from the end", {scan::kEnd, scan::kCtrlLeft}, 8, 1},
      {"left twice", {scan::kEnd, scan::kCtrlLeft, scan::kCtrlLeft}, 5, 1},
      {"left to column one", {scan::kEnd, scan::kCtrlLeft, scan::kCtrlLeft, scan::kCtrlLeft}, 1, 1},
      {"left at column one of line one", {scan::kCtrlLeft}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines({"ab  cd ef", "next"});
    for (auto m : c.moves) key(m);
    key(scan::kF10);
    edit(10, 5, 40, 6);
    EXPECT_EQ(screen().cursorColumn(), 10 + c.column - 1);
    EXPECT_EQ(screen().cursorRow(), 5 + c.row - 1);
  }
}

TEST_F(FieldEditorTest, CursorKeysKeepToTheText) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> moves;
    int column, row;
  };
  // Line 1 "abcdef", line 2 "ab"; window width 5 (columns 10..14).
  const Case cases[] = {
      {"right stops at the window's last column", {scan::kRight, scan::kRight, scan::kRight, scan::kRight,
                                                   scan::kRight, scan::kRight}, 5, 1},
      {"end stops at the width", {scan::kEnd}, 5, 1},
      {"down limits the column", {scan::kEnd, scan::kDown}, 3, 2},
      {"right stops after the text", {scan::kDown, scan::kRight, scan::kRight, scan::kRight}, 3, 2},
      {"up keeps a column that fits", {scan::kDown, scan::kEnd, scan::kUp}, 3, 1},
      {"left and home", {scan::kEnd, scan::kLeft, scan::kLeft, scan::kHome, scan::kLeft}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines({"abcdef", "ab"});
    for (auto m : c.moves) key(m);
    key(scan::kF10);
    edit(10, 5, 14, 6);
    EXPECT_EQ(screen().cursorColumn(), 10 + c.column - 1);
    EXPECT_EQ(screen().cursorRow(), 5 + c.row - 1);
    expectEnd(0x44, false, false);
  }
}

TEST_F(FieldEditorTest, OtherExtendedKeysBeepAndEditingGoesOn) {
  lines({});
  keys("a");
  key(scan::kF3);
  keys("b");
  key(scan::kPgUp);
  // The literal is split because c is a hex digit: written together, the escape would be read as
  // \x1bc. Esc and Tab are dropped silently, so the two beeps come from F3 and PgUp.
  keys("\x1b" "c\t");
  key(scan::kF10);
  edit(10, 5, 30, 5);
  EXPECT_EQ(line(1), "abc");
  EXPECT_EQ(ts.console.beeps(), 2);
  expectEnd(0x44, false, false);
}

TEST_F(FieldEditorTest, F1ReturnsWithWhatWasTyped) {
  lines({});
  keys("ab");
  key(scan::kF1);
  keys("c");
  edit(10, 5, 30, 5);
  expectEnd(0x3B, false, false);
  EXPECT_EQ(line(1), "ab");
  // F1 arrives as a zero and a scan code, so the last character read is the zero and not the b.
  EXPECT_EQ(kit.lastKeyChar, 0);
  EXPECT_EQ(ts.console.keys().pending(), 1u);
  EXPECT_GE(ts.console.presents(), 3);  // the screen is shown before every wait
}

TEST_F(FieldEditorTest, DelRemovesAndWipesTheOldLastCharacter) {
  lines({"abcd"});
  key(scan::kRight);
  key(scan::kDel);
  key(scan::kEnd);
  key(scan::kDel);  // past the end: nothing
  key(scan::kF10);
  edit(10, 5, 30, 5);
  EXPECT_EQ(line(1), "acd");
  // The blank in column 4 is the wiped d. The second Del, with the cursor behind the text, removes
  // nothing.
  EXPECT_EQ(rowText(5, 10, 5), "acd .");
}

TEST_F(FieldEditorTest, BackspaceInsideALine) {
  lines({"abcd"});
  key(scan::kEnd);
  keys("\b\b");
  key(scan::kF10);
  edit(10, 5, 30, 5);
  EXPECT_EQ(line(1), "ab");
  // Each backspace shortens the text by one and wipes one cell, first the d and then the c.
  EXPECT_EQ(rowText(5, 10, 5), "ab  .");
  EXPECT_EQ(screen().cursorColumn(), 12);
}

TEST_F(FieldEditorTest, CtrlEndCutsTheLine) {
  lines({"hello world"});
  for (int i = 0; i < 5; ++i) key(scan::kRight);
  key(scan::kCtrlEnd);
  keys("!");
  key(scan::kF10);
  edit(10, 5, 30, 5);
  EXPECT_EQ(line(1), "hello!");
  // Columns 6 to 11 were blanked and the "!" took column 6, which leaves five spaces before the
  // first untouched dot.
  EXPECT_EQ(rowText(5, 10, 12), "hello!     .");
}

TEST_F(FieldEditorTest, CtrlYRemovesTheLine) {
  lines({"aaa", "bbb", "ccc", "ddd"});  // "ddd" follows the 3-line window
  key(scan::kDown);
  key(scan::kRight);
  // 0x19 is Ctrl-Y. It also sets the cursor to column 1, although it stood in column 2, so the X
  // lands in front of the line that moved up.
  keys("\x19");
  keys("X");
  key(scan::kF10);
  edit(10, 5, 20, 7, {.upperCase = true, .allowSpaces = true, .allowSymbols = true});
  EXPECT_EQ(line(1), "AAA");
  EXPECT_EQ(line(2), "XCCC");
  EXPECT_EQ(line(3), "ddd");  // written whole and not upper-cased
  EXPECT_EQ(rowText(6, 10, 11), "XCCC      .");
  EXPECT_EQ(rowText(7, 10, 11), "ddd       .");
}

TEST_F(FieldEditorTest, ReturnSplitsTheLine) {
  lines({"helloworld", "second", "third"});
  // Five steps put the cursor in column 6, so "hello" stays and "world" starts the new line. The
  // cursor goes to column 1 of that line, where the X is typed.
  for (int i = 0; i < 5; ++i) key(scan::kRight);
  keys("\r");
  keys("X");
  key(scan::kF10);
  edit(10, 5, 30, 7);
  EXPECT_EQ(line(1), "hello");
  EXPECT_EQ(line(2), "Xworld");
  EXPECT_EQ(line(3), "second");  // "third" was the window's last line: lost
  EXPECT_EQ(rowText(5, 10, 21), "hello               .");
  EXPECT_EQ(rowText(6, 10, 21), "Xworld              .");
  EXPECT_EQ(rowText(7, 10, 21), "second              .");
}

TEST_F(FieldEditorTest, ReturnAtColumnOneLeavesAnEmptyLine) {
  lines({"abc"});
  // The window has two lines, so Return on the first one splits it; with nothing before the
  // cursor, the whole text moves down.
  keys("\r");
  key(scan::kF10);
  edit(10, 5, 30, 6);
  EXPECT_EQ(line(1), "");
  EXPECT_EQ(line(2), "abc");
  EXPECT_EQ(screen().cursorRow(), 6);
}

TEST_F(FieldEditorTest, FramedWindow) {
  lines({"x"});
  key(scan::kF10);
  edit(29, 5, 37, 5, {.drawBox = true, .allowSpaces = true, .allowSymbols = true});
  // The window covers columns 29 to 37 of row 5, so the corners are at 28, 4 and 38, 6. The codes
  // are those of the double-line frame in code page 437.
  EXPECT_EQ(screen().charAt(28, 4), 201);
  EXPECT_EQ(screen().charAt(38, 6), 188);
  EXPECT_EQ(screen().charAt(28, 5), 186);
  EXPECT_EQ(screen().charAt(29, 5), 'x');
}

TEST_F(FieldEditorTest, FramedWindowOffTheScreenIsRefused) {
  struct Case {
    int left, top, right, bottom;
  };
  // Each case breaks one limit: left, top, right, bottom. No keys are queued, as a refused call
  // must not read any.
  for (Case c : {Case{1, 5, 10, 5}, Case{5, 1, 10, 5}, Case{5, 5, 80, 5}, Case{5, 24, 10, 24}}) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    lines({"abc"});
    kit.lastScanCode = 0x44;
    kit.exitedUp = true;
    // Screen and kit are compared with their state before the call, since a refusal must leave no
    // half-drawn frame and no changed result.
    const std::string before = ts.allScreenText();
    edit(c.left, c.top, c.right, c.bottom, {.drawBox = true, .allowSpaces = true, .allowSymbols = true});
    EXPECT_EQ(ts.allScreenText(), before);
    EXPECT_EQ(kit.lastScanCode, 0x44);
    EXPECT_TRUE(kit.exitedUp);
  }
}

TEST_F(FieldEditorTest, EachCallStartsAtLineOneColumnOne) {
  lines({"abc", "def"});
  key(scan::kDown);
  key(scan::kEnd);
  key(scan::kF5);
  edit(10, 5, 30, 6);
  expectEnd(0x3F, false, false);
  keys("X");
  key(scan::kF10);
  edit(10, 5, 30, 6);
  EXPECT_EQ(line(1), "Xabc");
}

}  // namespace
}  // namespace velgate
