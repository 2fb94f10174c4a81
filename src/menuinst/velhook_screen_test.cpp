/*
 * Checks the box, dialogue, centring and key functions against a simulated console. A test draws
 * through the system object, takes a Shot of the screen and compares characters, colours and
 * cursor with literal values. Shot positions are those of the whole screen, while the drawing
 * functions may work inside a text window, so the expected columns include the window's offset.
 */
#include "menuinst/velhook_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/velhook_harness.h"

namespace velgate {
namespace {

using velhook_testing::Shot;

// Holds a fresh TestSystem for each test, so no window, colour or pending key carries over to the
// next.
class VelhookScreenTest : public ::testing::Test {
 protected:
  TextScreen& screen() { return ts.console.screen(); }
  Shot shot() { return Shot::of(screen()); }
  testing::TestSystem ts;
};

TEST_F(VelhookScreenTest, SingleBoxWithADivider) {
  screen().setTextAttr(0x1B);
  // Columns 3 to 12 give ten cells per row, the length of the strings below. Rows 5 and 8 lie on
  // either side of the divider in row 6.
  drawSingleBox(ts.system, 3, 4, 12, 9, 6);
  const Shot s = shot();
  EXPECT_EQ(s.text(3, 4, 10), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(s.text(3, 5, 10), "\xB3        \xB3");
  EXPECT_EQ(s.text(3, 6, 10), "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4");
  EXPECT_EQ(s.text(3, 8, 10), "\xB3        \xB3");
  EXPECT_EQ(s.text(3, 9, 10), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(s.attrAt(3, 4), 0x1B);
  EXPECT_EQ(s.attrAt(12, 9), 0x1B);
  // The interior is not touched.
  EXPECT_EQ(s.attrAt(4, 5), 0x07);
  EXPECT_EQ(s.cursorColumn, 4);
  EXPECT_EQ(s.cursorRow, 5);
}

TEST_F(VelhookScreenTest, TheDialogueBox) {
  // An unusual colour is set first to show that the dialogue picks its own colours whatever was in
  // force.
  screen().setTextAttr(0x4E);
  showDialogBox(ts.system);
  const Shot s = shot();
  const struct {
    int column, row;
    std::uint8_t ch, attr;
  } cells[] = {
      {1, 1, 176, 0x07},   {80, 24, 176, 0x07}, {1, 25, ' ', 0x07},  {9, 3, 176, 0x07},  {10, 3, ' ', 0x1B},
      {11, 3, 201, 0x1B},  {12, 3, 205, 0x1B},  {69, 3, 205, 0x1B},  {70, 3, 187, 0x1B}, {71, 3, ' ', 0x1B},
      {72, 3, 176, 0x07},  {10, 4, ' ', 0x1B},  {11, 4, 186, 0x1B},  {40, 12, ' ', 0x1B}, {70, 20, 186, 0x1B},
      {11, 21, 200, 0x1B}, {40, 21, 205, 0x1B}, {70, 21, 188, 0x1B}, {71, 21, ' ', 0x1B}, {10, 22, 176, 0x07},
      {40, 2, 176, 0x07},
  };
  // The cells sit on both sides of each edge: 9 is backdrop, 10 the blank margin, 11 the frame and
  // 12 the filling. Row 25 stays blank because the backdrop ends at row 24.
  for (const auto& c : cells) {
    EXPECT_EQ(s.charAt(c.column, c.row), c.ch) << c.column << "," << c.row;
    EXPECT_EQ(s.attrAt(c.column, c.row), c.attr) << c.column << "," << c.row;
  }
  EXPECT_EQ(screen().windowLeft(), 12);
  EXPECT_EQ(screen().windowTop(), 4);
  EXPECT_EQ(screen().windowRight(), 69);
  EXPECT_EQ(screen().windowBottom(), 20);
  EXPECT_EQ(screen().textAttr(), 0x07);
}

TEST_F(VelhookScreenTest, CentredLinesInTheDialogueWindow) {
  showDialogBox(ts.system);
  screen().setTextAttr(0x1B);
  screen().gotoXY(1, 1);
  writeCentred(ts.system, "Press Return To Continue");  // (58 - 24) / 2 + 1 = 18
  writeCentred(ts.system, "C:\\MAX\\MENUS.CTL", true);  // (58 - 16) / 2 + 1 = 22
  writeCentred(ts.system, "odd");                       // (58 - 3) / 2 + 1 = 28
  writeCentred(ts.system, std::string(60, 'x'));        // wider than the window: no blanks, it wraps
  const Shot s = shot();
  // Window column 18 is screen column 12 + 18 - 1 = 29, so 17 blanks come first and carry the box
  // colour.
  EXPECT_EQ(s.text(12, 4, 17), std::string(17, ' '));
  EXPECT_EQ(s.attrAt(12, 4), 0x1B);
  EXPECT_EQ(s.text(29, 4, 24), "Press Return To Continue");
  EXPECT_EQ(s.attrAt(29, 4), 0x1B);
  // Highlighted: the cursor jumps to the column, the cells before keep the box.
  EXPECT_EQ(s.attrAt(32, 5), 0x1B);
  EXPECT_EQ(s.text(33, 5, 16), "C:\\MAX\\MENUS.CTL");
  EXPECT_EQ(s.attrAt(33, 5), 0x0F);
  EXPECT_EQ(s.attrAt(48, 5), 0x0F);
  EXPECT_EQ(s.attrAt(49, 5), 0x1B);
  EXPECT_EQ(s.text(39, 6, 3), "odd");
  EXPECT_EQ(s.text(12, 7, 58), std::string(58, 'x'));
  EXPECT_EQ(s.text(12, 8, 2), "xx");
  EXPECT_EQ(screen().textAttr(), 0x1B);
  // The four calls fill five window rows, since the 60 characters wrap after 58, and the last line
  // break leads to row 6.
  EXPECT_EQ(screen().whereY(), 6);
}

TEST_F(VelhookScreenTest, WaitForEnterPassesOverOtherKeys) {
  // F1 arrives as two bytes and both must be passed over. Only the "b" after Return may remain,
  // which proves that reading stops right there.
  ts.console.keys().append(parseKeyScript("\"a\" F1 Esc Return \"b\""));
  screen().gotoXY(5, 5);
  waitForEnter(ts.system);
  EXPECT_EQ(ts.console.keys().pending(), 1u);
  EXPECT_EQ(screen().cursorColumn(), 5);
  EXPECT_EQ(screen().charAt(5, 5), ' ');
}

}  // namespace
}  // namespace velgate
