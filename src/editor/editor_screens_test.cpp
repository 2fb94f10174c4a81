/*
 * Checks the five stored editor screens against characters and attributes written out by hand, so
 * a wrong coordinate, colour or painting order shows up as a differing cell. Small readers pick
 * single cells out of an image, and the expect helpers compare lists of cells, texts or stretches
 * of a row. On top of these, expectFrame covers what the form, view and command screens share, and
 * the two panel helpers cover what each pair of screens adds. The tests then check the legends,
 * while the help screen is compared on its own because it paints over most of the frame.
 */
#include "editor/editor_screens.h"

#include <gtest/gtest.h>

#include <string>

namespace velgate {
namespace {

// Attribute bytes as the video buffer holds them (background << 4 | foreground),
// written out by hand.
constexpr std::uint8_t kGreyOnBlack = 0x07, kDarkGreyOnBlack = 0x08, kWhiteOnRed = 0x4F, kLightCyanOnRed = 0x4B,
                       kYellowOnRed = 0x4E, kWhiteOnBlack = 0x0F, kLightGreenOnBlack = 0x0A,
                       kWhiteOnMagenta = 0x5F, kYellowOnBlack = 0x0E, kYellowOnGrey = 0x7E,
                       kLightCyanOnBlack = 0x0B, kLightRedOnBlack = 0x0C;

// One expected screen cell; column and row count from 1, as in the painting code.
struct Cell {
  int column, row;
  std::uint8_t ch, attr;
};

// The image holds 80 cells to a row and two bytes to a cell, the character first. Column 7 of row
// 2 is cell 86, so its character is byte 172 and its attribute byte 173.
std::uint8_t charAt(const ScreenImage& image, int column, int row) {
  return image[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
}
std::uint8_t attrAt(const ScreenImage& image, int column, int row) {
  return image[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
}
std::string textAt(const ScreenImage& image, int column, int row, int length) {
  std::string s;
  // The cast to char lets codes above 127, such as the separator \xB3, compare equal to the same
  // bytes in a string literal.
  for (int x = column; x < column + length; ++x) s.push_back(static_cast<char>(charAt(image, x, row)));
  return s;
}

// Uses EXPECT, so one run lists each differing cell, and the trace names the position that the two
// comparisons alone would not show.
void expectCells(const ScreenImage& image, std::initializer_list<Cell> cells) {
  for (const Cell& c : cells) {
    SCOPED_TRACE("column " + std::to_string(c.column) + ", row " + std::to_string(c.row));
    EXPECT_EQ(charAt(image, c.column, c.row), c.ch);
    EXPECT_EQ(attrAt(image, c.column, c.row), c.attr);
  }
}

// A text and the one attribute all its cells have.
void expectText(const ScreenImage& image, int column, int row, std::string_view text, std::uint8_t attr) {
  SCOPED_TRACE(std::string(text));
  EXPECT_EQ(textAt(image, column, row, static_cast<int>(text.size())), text);
  // The attribute is checked on every cell, blanks inside the text included, so a text painted in
  // two colours fails.
  for (int x = column; x < column + static_cast<int>(text.size()); ++x) EXPECT_EQ(attrAt(image, x, row), attr) << x;
}

// Checks a stretch of one row for a single character and attribute; left and right are both
// included.
void expectRowAttr(const ScreenImage& image, int row, int left, int right, std::uint8_t ch, std::uint8_t attr) {
  for (int x = left; x <= right; ++x) {
    EXPECT_EQ(charAt(image, x, row), ch) << "column " << x << " row " << row;
    EXPECT_EQ(attrAt(image, x, row), attr) << "column " << x << " row " << row;
  }
}

// The frame every editor screen but the context help shares.
void expectFrame(const ScreenImage& image) {
  // The top line of the content frame is left out here: the settings screens have it on row 7 and
  // the command screens on row 8, so the panel helpers check it. Several cells lie just outside an
  // edge, such as column 74 on row 5, which must still be backdrop because the shadow stops at
  // column 73.
  expectCells(image, {
                         // backdrop: light grey full blocks wherever nothing else stands
                         {1, 1, 219, kGreyOnBlack},
                         {80, 1, 219, kGreyOnBlack},
                         {3, 10, 219, kGreyOnBlack},
                         {76, 10, 219, kGreyOnBlack},
                         {80, 22, 219, kGreyOnBlack},
                         {4, 2, 219, kGreyOnBlack},
                         {40, 6, 219, kGreyOnBlack},
                         {4, 7, 219, kGreyOnBlack},
                         {74, 21, 219, kGreyOnBlack},
                         {4, 22, 219, kGreyOnBlack},
                         // title panel, red, double frame from column 7 to 74
                         {6, 2, ' ', kWhiteOnRed},
                         {75, 4, ' ', kWhiteOnRed},
                         {7, 2, 201, kLightCyanOnRed},
                         {8, 2, 205, kLightCyanOnRed},
                         {74, 2, 187, kLightCyanOnRed},
                         {7, 3, 186, kLightCyanOnRed},
                         {74, 3, 186, kLightCyanOnRed},
                         {7, 4, 200, kLightCyanOnRed},
                         {73, 4, 205, kLightCyanOnRed},
                         {74, 4, 188, kLightCyanOnRed},
                         {10, 3, ' ', kWhiteOnRed},
                         {43, 3, ' ', kWhiteOnRed},
                         // its shadow: columns 4-5 from row 3 to 5, and row 5 to column 73
                         {4, 3, 219, kDarkGreyOnBlack},
                         {5, 5, 219, kDarkGreyOnBlack},
                         {73, 5, 219, kDarkGreyOnBlack},
                         {74, 5, 219, kGreyOnBlack},
                         // content panel, single light green frame from column 7 to 74
                         {6, 10, ' ', kWhiteOnBlack},
                         {75, 10, ' ', kWhiteOnBlack},
                         {7, 20, 192, kLightGreenOnBlack},
                         {74, 20, 217, kLightGreenOnBlack},
                         {7, 12, 179, kLightGreenOnBlack},
                         {74, 12, 179, kLightGreenOnBlack},
                         {40, 20, 196, kLightGreenOnBlack},
                         // its shadow: columns 4-5 from row 8 to 21, row 21 to column 73
                         {4, 8, 219, kDarkGreyOnBlack},
                         {5, 21, 219, kDarkGreyOnBlack},
                         {73, 21, 219, kDarkGreyOnBlack},
                     });
  // The title is 32 characters long and fills columns 11 to 42, which is why columns 10 and 43 are
  // expected to be blank panel above.
  expectText(image, 11, 3, "VELGATE DOOR MANAGER version 1.0", kYellowOnRed);
  // Only the two ends of row 23 are checked here, because the text between them differs from
  // screen to screen; each test checks its own legend.
  expectRowAttr(image, 23, 1, 1, ' ', kWhiteOnMagenta);
  expectRowAttr(image, 23, 80, 80, ' ', kWhiteOnMagenta);
  expectRowAttr(image, 24, 1, 80, ' ', kWhiteOnBlack);
  expectRowAttr(image, 25, 1, 80, ' ', kWhiteOnBlack);
}

// Covers what the door form and the door view have in common: the frame's top line on row 7 and
// the ten labels with their colons and bars. The two screens differ only in their legends.
void expectSettingsPanel(const ScreenImage& image) {
  expectCells(image, {{7, 7, 218, kLightGreenOnBlack}, {8, 7, 196, kLightGreenOnBlack}, {74, 7, 191, kLightGreenOnBlack}});
  struct Label {
    int column, row;
    std::string_view text;
    int colon, barLeft, barRight;
  };
  // Repeats the coordinates by hand instead of using the tables the painter reads, so a slip in
  // those tables cannot hide itself.
  const Label labels[] = {
      {10, 9, "Door Name", 26, 29, 36},        {10, 11, "DoorMode", 26, 29, 36},   {10, 13, "Play Per Day", 26, 29, 30},
      {10, 15, "Direct Exec", 26, 29, 29},     {10, 17, "Statistics name", 26, 29, 48},
      {10, 19, "Output File", 26, 29, 70},     {50, 9, "Time Per Play", 64, 67, 68},
      {50, 11, "Wait Between", 64, 67, 68},    {50, 13, "Times Open", 64, 67, 71},
      {50, 15, "Node Number", 64, 67, 68},
  };
  for (const Label& l : labels) {
    expectText(image, l.column, l.row, l.text, kYellowOnBlack);
    // The cells on both sides of the bar must be plain panel, which catches a bar that is one
    // column too long or starts too early.
    expectCells(image, {{l.colon, l.row, ':', kYellowOnBlack},
                        {l.barLeft - 1, l.row, ' ', kWhiteOnBlack},
                        {l.barRight + 1, l.row, ' ', kWhiteOnBlack}});
    expectRowAttr(image, l.row, l.barLeft, l.barRight, ' ', kYellowOnGrey);
  }
  // Rows between the labels are empty panel.
  expectRowAttr(image, 10, 8, 73, ' ', kWhiteOnBlack);
  // Columns 8 to 73 are the inside of the frame, so a label or bar painted on a wrong row would
  // show here.
  expectRowAttr(image, 18, 8, 73, ' ', kWhiteOnBlack);
}

// The legend's 63 characters start at column 9 and end at column 71, so blanks are expected in
// columns 1 to 8 and 72 to 80.
TEST(EditorScreens, DoorForm) {
  const ScreenImage& image = doorFormImage();
  expectFrame(image);
  expectSettingsPanel(image);
  // "F1 Help | (24)(25) To Move between Fields | F5 Jump to Dos | F10 Save": 63 cells from column 9.
  expectText(image, 9, 23, "F1 Help \xB3 \x18\x19 To Move between Fields \xB3 F5 Jump to Dos \xB3 F10 Save",
             kWhiteOnMagenta);
  expectRowAttr(image, 23, 1, 8, ' ', kWhiteOnMagenta);
  expectRowAttr(image, 23, 72, 80, ' ', kWhiteOnMagenta);
}

// The panel must equal the door form's; only the legend text tells the two screens apart.
TEST(EditorScreens, DoorView) {
  const ScreenImage& image = doorViewImage();
  expectFrame(image);
  expectSettingsPanel(image);
  // 60 cells centred: from column 11.
  expectText(image, 11, 23, "F1 - Help \xB3 Press Return to See Dos Commands \xB3 F5 Dos Shell", kWhiteOnMagenta);
  expectRowAttr(image, 23, 1, 10, ' ', kWhiteOnMagenta);
}

// Covers what the command editor and command view share. The cells on row 8 follow the frame's top
// line up to column 23, into the tab's side at 24, through the blank inside, and out again from
// column 57. Row 7 at columns 7 and 74 must be blank, which proves that the shared frame's own top
// line was cleared.
void expectCommandPanel(const ScreenImage& image) {
  expectCells(image, {
                         // the panel is black from row 7, its frame starts on row 8
                         {7, 7, ' ', kWhiteOnBlack},
                         {74, 7, ' ', kWhiteOnBlack},
                         {7, 8, 218, kLightGreenOnBlack},
                         {23, 8, 196, kLightGreenOnBlack},
                         {74, 8, 191, kLightGreenOnBlack},
                         {7, 19, 179, kLightGreenOnBlack},
                         // the title tab, rows 7-9, columns 24-57
                         {24, 7, 218, kLightGreenOnBlack},
                         {40, 7, 196, kLightGreenOnBlack},
                         {57, 7, 191, kLightGreenOnBlack},
                         {24, 8, 180, kLightGreenOnBlack},
                         {57, 8, 195, kLightGreenOnBlack},
                         {58, 8, 196, kLightGreenOnBlack},
                         {25, 8, ' ', kWhiteOnBlack},
                         {56, 8, ' ', kWhiteOnBlack},
                         {24, 9, 192, kLightGreenOnBlack},
                         {57, 9, 217, kLightGreenOnBlack},
                         {23, 9, ' ', kWhiteOnBlack},
                         {58, 9, ' ', kWhiteOnBlack},
                         {4, 8, 219, kDarkGreyOnBlack},
                     });
  expectText(image, 31, 8, "Dos Command Editing", kLightCyanOnBlack);
  // Starts at row 10 because the tab's bottom line still occupies row 9; row 20 is the frame
  // itself.
  for (int row = 10; row <= 19; ++row) expectRowAttr(image, row, 8, 73, ' ', kWhiteOnBlack);
}

// With 75 characters this legend fills columns 3 to 77, leaving little margin on the 80 column
// row.
TEST(EditorScreens, CommandEditor) {
  const ScreenImage& image = commandEditorImage();
  expectFrame(image);
  expectCommandPanel(image);
  // 75 cells centred: from column 3.
  expectText(image, 3, 23,
             "F1 Help \xB3 Enter Dos Command Use to run this door \xB3 F5  Dos Shell \xB3 F10 Save",
             kWhiteOnMagenta);
}

TEST(EditorScreens, CommandView) {
  const ScreenImage& image = commandViewImage();
  expectFrame(image);
  expectCommandPanel(image);
  // A lone entry gets no separator: its 35 characters fill columns 23 to 57, and the rest of the
  // row stays blank in the legend's colour.
  expectText(image, 23, 23, "Press Return to Return to main menu", kWhiteOnMagenta);
  expectRowAttr(image, 23, 1, 22, ' ', kWhiteOnMagenta);
  expectRowAttr(image, 23, 58, 80, ' ', kWhiteOnMagenta);
}

// expectFrame is not used, because this screen covers the content panel, the shadows and all but
// the top line of the title panel.
TEST(EditorScreens, ContextHelp) {
  const ScreenImage& image = contextHelpImage();
  // Cells (4, 3) and (4, 12) are shadow on the other screens, so finding blank panel there shows
  // that the help panel was painted over it.
  expectCells(image, {
                         {1, 1, 219, kGreyOnBlack},
                         // row 2: the title panel's top line
                         {5, 2, 219, kGreyOnBlack},
                         {6, 2, ' ', kWhiteOnRed},
                         {7, 2, 201, kLightCyanOnRed},
                         {74, 2, 187, kLightCyanOnRed},
                         {76, 2, 219, kGreyOnBlack},
                         // rows 3-21: backdrop at the sides, no shadow
                         {1, 3, 219, kGreyOnBlack},
                         {3, 21, 219, kGreyOnBlack},
                         {77, 3, 219, kGreyOnBlack},
                         {80, 21, 219, kGreyOnBlack},
                         {4, 3, ' ', kWhiteOnBlack},
                         {76, 21, ' ', kWhiteOnBlack},
                         {4, 12, ' ', kWhiteOnBlack},
                         // the light red frame, its rule on row 5
                         {5, 3, 218, kLightRedOnBlack},
                         {40, 3, 196, kLightRedOnBlack},
                         {75, 3, 191, kLightRedOnBlack},
                         {5, 4, 179, kLightRedOnBlack},
                         {5, 5, 195, kLightRedOnBlack},
                         {6, 5, 196, kLightRedOnBlack},
                         {74, 5, 196, kLightRedOnBlack},
                         {75, 5, 180, kLightRedOnBlack},
                         {75, 12, 179, kLightRedOnBlack},
                         {5, 21, 192, kLightRedOnBlack},
                         {75, 21, 217, kLightRedOnBlack},
                         // the yellow double box of "The main Menu"
                         {7, 6, 201, kYellowOnBlack},
                         {23, 6, 187, kYellowOnBlack},
                         {7, 7, 186, kYellowOnBlack},
                         {23, 7, 186, kYellowOnBlack},
                         {7, 8, 200, kYellowOnBlack},
                         {15, 8, 205, kYellowOnBlack},
                         {23, 8, 188, kYellowOnBlack},
                     });
  expectText(image, 27, 4, "Velgate Context Sensitive Help", kLightGreenOnBlack);
  expectText(image, 9, 7, "The main Menu", kLightCyanOnBlack);
  expectText(image, 15, 10, "The Main menu is the central point of Velgate's setup", kYellowOnBlack);
  expectText(image, 12, 11, "program.  Using the Arrow keys you may select any doors", kYellowOnBlack);
  expectText(image, 12, 12, "installed under Velgate.  Pressing return will let you see", kYellowOnBlack);
  expectText(image, 12, 13, "the setup for the selected door.  The various functions", kYellowOnBlack);
  expectText(image, 12, 14, "keys will let you edit, create a new setting or simply", kYellowOnBlack);
  expectText(image, 12, 15, "delete the current door.  F5 will always shell you to Dos", kYellowOnBlack);
  expectText(image, 12, 16, "Use 'Exit' at the Dos prompt to re-enter Velgate's setup.", kYellowOnBlack);
  expectText(image, 9, 18, "F10 - Will save everything you've modified during the session.", kLightCyanOnBlack);
  expectText(image, 9, 20, "Esc - Will DISCARD ALL changes you've made during the session.", kLightCyanOnBlack);
  // Row 17 separates the last body line on row 16 from the F10 line on row 18, so a body text that
  // ran one row too far would fail here.
  expectRowAttr(image, 17, 6, 74, ' ', kWhiteOnBlack);
  // Row 22 lies between the help panel, which ends on row 21, and the legend, and must be backdrop
  // across the full width.
  expectRowAttr(image, 22, 1, 80, 219, kGreyOnBlack);
  // The door list's legend, 76 cells from column 3.
  expectText(image, 3, 23,
             "F1 Help \xB3 F2 Edit \xB3 F3 New \xB3 F4 Delete \xB3 F5 Dos Shell \xB3 F10 Save \xB3 Esc Abort",
             kWhiteOnMagenta);
  // The 76 characters end at column 78, leaving two blank cells on each side.
  expectRowAttr(image, 23, 1, 2, ' ', kWhiteOnMagenta);
  expectRowAttr(image, 23, 79, 80, ' ', kWhiteOnMagenta);
  expectRowAttr(image, 24, 1, 80, ' ', kWhiteOnBlack);
  expectRowAttr(image, 25, 1, 80, ' ', kWhiteOnBlack);
}

}  // namespace
}  // namespace velgate
