/*
 * Drives the screen kit on a test console and reads characters, attributes and cursor back from
 * that console's own TextScreen, so a check does not rest on the kit's word. The kit's video
 * buffer pointer and the screen are the same memory once locateVideoBuffer or a save has run,
 * which is why tests that show images locate the buffer first. Image tests compare whole buffers
 * byte for byte; box and help window tests sample single cells, some over a background of dots so
 * that untouched cells can be told from written ones.
 */
#include "screenkit/screen_kit.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TestSystem;

// Byte offset of a 1-based cell: 80 cells a row, two bytes a cell, the attribute right after the
// character. Column 1 of row 25 gives (24 * 80 + 0) * 2 = 3840, its attribute 3841.
std::size_t offsetOf(int column, int row) { return static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2); }

class ScreenKitTest : public ::testing::Test {
 protected:
  TextScreen& screen() { return ts.console.screen(); }
  std::string rowText(int row, int column, int length) {
    std::string s;
    for (int x = column; x < column + length; ++x) s.push_back(static_cast<char>(screen().charAt(x, row)));
    return s;
  }
  // Every cell different from its neighbours, so a shifted or partial copy shows.
  ScreenImage pattern(int seed) {
    ScreenImage img{};
    // Seven is odd, so values repeat only after 256 bytes, and a shift by one row (160 bytes)
    // changes each byte by 96. Two seeds less than 256 apart differ in every byte, so no image can
    // pass for another.
    for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    return img;
  }
  ScreenImage current() {
    ScreenImage img{};
    // A copy, not a view: what is drawn later does not change it.
    std::copy_n(screen().videoBuffer(), img.size(), img.begin());
    return img;
  }

  // Declared before the kit, so the screen outlives the raw pointer the kit keeps into it.
  TestSystem ts;
  ScreenKit kit;
};

TEST_F(ScreenKitTest, VideoBufferIsTheConsoleScreen) {
  EXPECT_EQ(kit.videoBuffer, nullptr);
  locateVideoBuffer(kit, ts.system);
  EXPECT_EQ(kit.videoBuffer, screen().videoBuffer());
}

TEST_F(ScreenKitTest, WholeImageIsCopiedAndCursorAndAttributeStay) {
  locateVideoBuffer(kit, ts.system);
  // Set before the copy, because an image written through the cursor and the current attribute
  // would disturb both.
  screen().gotoXY(10, 12);
  screen().setTextAttr(0x1E);
  ScreenImage img = pattern(3);
  showScreenImage(kit, ts.system, img);
  EXPECT_EQ(current(), img);
  EXPECT_EQ(screen().cursorColumn(), 10);
  EXPECT_EQ(screen().cursorRow(), 12);
  EXPECT_EQ(screen().textAttr(), 0x1E);
}

TEST_F(ScreenKitTest, PartialImagesLandOnTheirRows) {
  locateVideoBuffer(kit, ts.system);
  const ScreenImage before = current();
  ScreenDesign top('A', 0x1F), body('B', 0x2E);
  showScreenRows(kit, ts.system, 1, top.rows(1, 4));
  // Row 1 of this image lands on row 5: source and target rows are separate. Twenty rows from
  // there end at row 24, so row 25 must still equal the earlier copy.
  showScreenRows(kit, ts.system, 5, body.rows(1, 20));
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    std::uint8_t ch = row <= 4 ? 'A' : row <= 24 ? 'B' : before[offsetOf(1, row)];
    std::uint8_t at = row <= 4 ? 0x1F : row <= 24 ? 0x2E : before[offsetOf(1, row) + 1];
    EXPECT_EQ(screen().charAt(1, row), ch);
    EXPECT_EQ(screen().charAt(80, row), ch);
    EXPECT_EQ(screen().attrAt(40, row), at);
  }
}

TEST_F(ScreenKitTest, PartialImageRunningPastTheLastRowIsCut) {
  locateVideoBuffer(kit, ts.system);
  ScreenDesign design('C', 0x40);
  showScreenRows(kit, ts.system, 23, design.rows(1, 10));  // only rows 23..25 exist
  // The row above the start stays blank: the image is cut at its end, not moved up to make it fit.
  EXPECT_EQ(screen().charAt(1, 22), ' ');
  EXPECT_EQ(screen().charAt(80, 25), 'C');
  EXPECT_EQ(screen().attrAt(80, 25), 0x40);
}

TEST_F(ScreenKitTest, SaveSlotsAreByteExactAndIndependent) {
  const ScreenImage first = pattern(1), second = pattern(2), third = pattern(5);
  locateVideoBuffer(kit, ts.system);
  showScreenImage(kit, ts.system, first);
  saveScreenA(kit, ts.system);
  showScreenImage(kit, ts.system, second);
  saveScreenB(kit, ts.system);
  // A third image covers the screen, so each restore has to bring its picture from the slot.
  showScreenImage(kit, ts.system, third);

  restoreScreenA(kit, ts.system);
  EXPECT_EQ(current(), first);
  restoreScreenB(kit, ts.system);
  EXPECT_EQ(current(), second);
  // Restoring a second time shows that a slot is not used up and that restoring B left A alone.
  restoreScreenA(kit, ts.system);
  EXPECT_EQ(current(), first);
}

TEST_F(ScreenKitTest, SaveLooksTheBufferUpItself) {
  screen().putCell(5, 5, 'Z', 0x4F);
  saveScreenA(kit, ts.system);  // no locateVideoBuffer before
  EXPECT_EQ(kit.videoBuffer, screen().videoBuffer());
  // Wiped so that the restore has to write the cell again.
  screen().putCell(5, 5, ' ', 0x07);
  restoreScreenA(kit, ts.system);
  EXPECT_EQ(screen().charAt(5, 5), 'Z');
  EXPECT_EQ(screen().attrAt(5, 5), 0x4F);
}

TEST_F(ScreenKitTest, DoubleBoxCells) {
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) screen().putCell(x, y, '.', 0x07);
  screen().setTextAttr(0x1A);
  drawDoubleBox(ts.system, 3, 2, 10, 6);
  struct Cell {
    int x, y;
    std::uint8_t ch, attr;
  };
  // The first nine cells lie on the frame, with all four corners among them. The last six, two
  // inside and four just outside, must keep their dot and old attribute.
  const Cell cells[] = {
      {3, 2, 201, 0x1A},  {4, 2, 205, 0x1A},  {9, 2, 205, 0x1A}, {10, 2, 187, 0x1A}, {3, 3, 186, 0x1A},
      {10, 5, 186, 0x1A}, {3, 6, 200, 0x1A},  {5, 6, 205, 0x1A}, {10, 6, 188, 0x1A}, {4, 3, '.', 0x07},
      {9, 5, '.', 0x07},  {11, 2, '.', 0x07}, {2, 6, '.', 0x07}, {3, 7, '.', 0x07},   {3, 1, '.', 0x07},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(screen().charAt(c.x, c.y), c.ch);
    EXPECT_EQ(screen().attrAt(c.x, c.y), c.attr);
  }
  EXPECT_EQ(screen().cursorColumn(), 4);
  EXPECT_EQ(screen().cursorRow(), 3);
}

TEST_F(ScreenKitTest, AFullScreenBoxDoesNotScroll) {
  // The frame needs the cell at column 80, row 25, where ordinary console output would wrap and
  // scroll the top row away. Corners still in place on row 1 show that it did not.
  drawDoubleBox(ts.system, 1, 1, 80, 25);
  EXPECT_EQ(screen().charAt(1, 1), 201);
  EXPECT_EQ(screen().charAt(80, 1), 187);
  EXPECT_EQ(screen().charAt(1, 25), 200);
  EXPECT_EQ(screen().charAt(80, 25), 188);
  EXPECT_EQ(screen().cursorColumn(), 2);
  EXPECT_EQ(screen().cursorRow(), 2);
}

TEST_F(ScreenKitTest, HelpWindowTitleColumn) {
  struct Case {
    int left, right, titleColumn;
  };
  // t = (width - 20) / 2 cut toward zero: width 19 gives 0, width 20 gives 0, width 30 gives 5.
  for (Case c : {Case{10, 28, 10}, Case{10, 29, 10}, Case{10, 39, 15}}) {
    SCOPED_TRACE(c.right - c.left + 1);
    // A new screen for each width, so no earlier title can satisfy the check.
    TestSystem fresh;
    ScreenKit k;
    showHelpWindow(k, fresh.system, c.left, 5, c.right, 8, 1, 10, 11);
    TextScreen& s = fresh.console.screen();
    EXPECT_EQ(s.charAt(c.titleColumn, 4), 181);
    // Background 1 in the high four bits and frame colour 10 in the low four make 0x1A.
    EXPECT_EQ(s.attrAt(c.titleColumn, 4), 0x1A);
    std::string title;
    for (int x = c.titleColumn + 1; x <= c.titleColumn + 18; ++x) title.push_back(static_cast<char>(s.charAt(x, 4)));
    EXPECT_EQ(title, " Help Information ");
    // The title piece is 20 cells wide, its 18 characters between two end pieces. At width 19 it
    // runs from column 10 to 29 and so takes the place of the frame's right corner, which is
    // expected.
    EXPECT_EQ(s.charAt(c.titleColumn + 19, 4), 198);
    EXPECT_EQ(s.charAt(c.left - 1, 4), 201);
  }
}

TEST_F(ScreenKitTest, HelpWindowLinesAndColours) {
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) screen().putCell(x, y, '.', 0x07);
  kit.editLines[1] = "short";
  kit.editLines[2] = "";
  kit.editLines[3] = "a line longer than the window";
  kit.editLines[4] = " ";
  showHelpWindow(kit, ts.system, 11, 6, 30, 9, kHelpBackground, kHelpFrameColour, kHelpTextColour);

  // Text shorter than the 20 columns 11..30 is padded with blanks, which wipe the dots.
  EXPECT_EQ(rowText(6, 11, 20), "short               ");
  EXPECT_EQ(screen().attrAt(30, 6), 0x1B);
  EXPECT_EQ(rowText(7, 11, 20), "....................");  // empty line: the screen stays
  EXPECT_EQ(screen().attrAt(11, 7), 0x07);
  EXPECT_EQ(rowText(8, 11, 20), "a line longer than t");
  EXPECT_EQ(screen().charAt(31, 8), 186);  // cut at the width, the frame stays
  EXPECT_EQ(rowText(9, 11, 20), std::string(20, ' '));
  EXPECT_EQ(screen().charAt(10, 10), 200);
  EXPECT_EQ(screen().attrAt(10, 10), 0x1A);
  EXPECT_EQ(screen().textAttr(), 0x1B);  // background blue, text light cyan
}

TEST(UpperCased, OnlyAsciiLettersChange) {
  // The characters next to the letter ranges are included: a range one too wide would turn { into
  // [ or ` into @.
  EXPECT_EQ(upperCased(std::string_view("abz AZ {}`@09")), "ABZ AZ {}`@09");
  // These bytes are negative where char is signed, so this also guards the comparison against
  // treating them as letters.
  EXPECT_EQ(upperCased(std::string_view("\x82\xA4\xE1x")), "\x82\xA4\xE1X");
  EXPECT_EQ(upperCased(CountedString<255>("door")), CountedString<255>("DOOR"));
}

TEST_F(ScreenKitTest, ClearEditLinesEmptiesAll) {
  for (int k = 1; k <= 25; ++k) kit.editLines[k] = "x";
  clearEditLines(kit);
  for (int k = 1; k <= 25; ++k) EXPECT_TRUE(kit.editLines[k].empty()) << k;
  EXPECT_THROW(kit.editLines[26], std::out_of_range);
}

TEST_F(ScreenKitTest, BeepAndCursor) {
  beep(ts.system);
  EXPECT_EQ(ts.console.beeps(), 1);
  // Hidden first, so that the visible state checked afterwards must be the work of showCursor.
  hideCursor(ts.system);
  EXPECT_FALSE(screen().cursorVisible());
  showCursor(ts.system);
  EXPECT_TRUE(screen().cursorVisible());
}

}  // namespace
}  // namespace velgate
