/*
 * Compares the installer's screens with expected cells, character and attribute together. The
 * prepared images are shown through the same row routine the installer uses, while the boxes are
 * drawn directly. Prefilling the screen with a marker reveals cells that should be cleared and
 * cells that should be left alone. Each drawing test looks at corners, borders, shadow edges and
 * text starts, where an error of one column would appear.
 */
#include "installer/install_screens.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TestSystem;

// Attributes and glyphs written out from the screen tables, not from the code.
constexpr std::uint8_t kCyanOnBlue = 0x1B, kYellowOnBlue = 0x1E, kWhiteOnBlue = 0x1F, kRedOnBlue = 0x1C,
                       kShadow = 0x09, kWhiteOnBlack = 0x0F;
constexpr std::uint8_t kTL = 218, kH = 196, kTR = 191, kV = 179, kBL = 192, kBR = 217, kTeeR = 195, kTeeL = 180,
                       kLowHalf = 220, kBlock = 219, kHighHalf = 223;

// Column and row count from 1, as on the text screen.
struct CellCase {
  int column, row;
  std::uint8_t ch, attr;
};

class InstallScreensTest : public ::testing::Test {
 protected:
  TextScreen& screen() { return ts.console.screen(); }
  void expectCells(std::initializer_list<CellCase> cells) {
    for (const CellCase& c : cells) {
      // The position is added to both checks because one call covers many cells and the failing
      // one could not be found otherwise.
      EXPECT_EQ(screen().charAt(c.column, c.row), c.ch) << c.column << "," << c.row;
      EXPECT_EQ(screen().attrAt(c.column, c.row), c.attr) << c.column << "," << c.row;
    }
  }
  void expectText(int column, int row, std::string_view text, std::uint8_t attr) {
    // Goes on to the right from the given column without wrapping, so the text has to fit in its
    // row.
    for (std::size_t i = 0; i < text.size(); ++i)
      expectCells({{column + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attr}});
  }
  // A screen of 'x' in 0x47, so that every cell a box leaves alone shows.
  void fillScreen() {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) screen().putCell(col, row, 'x', 0x47);
  }

  // Made anew for each test, so neither the screen nor the edit lines carry over.
  TestSystem ts;
  ScreenKit kit;
};

TEST_F(InstallScreensTest, HeaderRows) {
  showScreenRows(kit, ts.system, 1, installHeaderRows());
  // A row has 80 cells of two bytes, character and attribute, which makes 160.
  ASSERT_EQ(installHeaderRows().size(), 4u * 160u);
  expectCells({{1, 1, kTL, kCyanOnBlue}, {2, 1, kH, kCyanOnBlue}, {78, 1, kH, kCyanOnBlue}, {79, 1, kTR, kCyanOnBlue},
               {80, 1, kLowHalf, kShadow}, {1, 2, kV, kCyanOnBlue}, {2, 2, ' ', kCyanOnBlue},
               {79, 2, kV, kCyanOnBlue}, {80, 2, kBlock, kShadow}, {1, 3, kBL, kCyanOnBlue},
               {79, 3, kBR, kCyanOnBlue}, {80, 3, kBlock, kShadow}, {2, 4, kHighHalf, kShadow},
               {80, 4, kHighHalf, kShadow}});
  expectText(3, 2, "Velgate Installation", kYellowOnBlue);
  // The title has 20 characters and fills columns 3 to 22. Column 23 must be back in the panel's
  // own colour.
  expectCells({{23, 2, ' ', kCyanOnBlue}});
}

TEST_F(InstallScreensTest, IntroductionRows) {
  showScreenRows(kit, ts.system, 5, installIntroductionRows());
  // 19 panel rows and the shadow row under them.
  ASSERT_EQ(installIntroductionRows().size(), 20u * 160u);
  expectCells({{1, 5, kTL, kRedOnBlue}, {40, 5, kH, kRedOnBlue}, {79, 5, kTR, kRedOnBlue}, {80, 5, kLowHalf, kShadow},
               {1, 6, kV, kRedOnBlue}, {79, 15, kV, kRedOnBlue}, {80, 6, kBlock, kShadow},
               {80, 23, kBlock, kShadow}, {1, 23, kBL, kRedOnBlue}, {79, 23, kBR, kRedOnBlue},
               {2, 24, kHighHalf, kShadow}, {80, 24, kHighHalf, kShadow}, {2, 7, ' ', kWhiteOnBlue},
               {5, 15, ' ', kWhiteOnBlue}});
  // The first, last and specially coloured lines are checked, which also fixes the rows between
  // them.
  expectText(4, 7, "Install.exe will create the configuration file for Velgate.exe, it will", kWhiteOnBlue);
  expectText(4, 12, "fy your control files without your consent.", kWhiteOnBlue);
  expectText(4, 14, "What will Velgate do ?", kYellowOnBlue);
  expectText(6, 15, "Velgate is a an all in one door manager, it will let you control access", kWhiteOnBlue);
  expectText(4, 22, "files such as dorinfo1.def, Pcboard v14, WWIV chain.txt and more.", kWhiteOnBlue);
  // Rows 1..4 and 25 are not part of the image.
  expectCells({{1, 1, ' ', 0x07}, {1, 25, ' ', 0x07}});
}

TEST_F(InstallScreensTest, QuestionBoxClearsFromRow4AndDrawsTheBoxWithItsField) {
  fillScreen();
  // The box sets only its background for the blue area, so the white foreground has to be there
  // beforehand, as it is in the installer.
  screen().setTextAttr(kWhiteOnBlack);
  showQuestionBox(ts.system, "Enter the firstname of the Sysop as it should appear in doors");  // 61 characters
  // Row 3 keeps the marker and row 4 loses it, which places the start of the clear. Column 80 of
  // row 7 is blank because the side shadow begins in row 8.
  expectCells({{1, 3, 'x', 0x47}, {80, 3, 'x', 0x47}, {1, 4, ' ', kWhiteOnBlack}, {80, 6, ' ', kWhiteOnBlack},
               {1, 25, ' ', kWhiteOnBlack}, {80, 25, ' ', kWhiteOnBlack}, {80, 7, ' ', kWhiteOnBlack},
               {1, 12, ' ', kWhiteOnBlack}});
  // The frame with its separator row.
  expectCells({{1, 7, kTL, kCyanOnBlue}, {2, 7, kH, kCyanOnBlue}, {79, 7, kTR, kCyanOnBlue},
               {1, 8, kV, kCyanOnBlue}, {79, 8, kV, kCyanOnBlue}, {1, 9, kTeeR, kCyanOnBlue},
               {40, 9, kH, kCyanOnBlue}, {79, 9, kTeeL, kCyanOnBlue}, {1, 10, kV, kCyanOnBlue},
               {79, 10, kV, kCyanOnBlue}, {1, 11, kBL, kCyanOnBlue}, {78, 11, kH, kCyanOnBlue},
               {79, 11, kBR, kCyanOnBlue}});
  // The text after (77 - 61) / 2 = 8 blanks, then the blue area in white on blue.
  expectCells({{2, 8, ' ', kYellowOnBlue}, {9, 8, ' ', kYellowOnBlue}, {78, 8, ' ', kWhiteOnBlue}});
  // The 61 characters fill columns 10 to 70, so column 78 shows the blue area untouched by the
  // text's yellow.
  expectText(10, 8, "Enter the firstname", kYellowOnBlue);
  // The field: columns 3..77 white on black, column 78 still blue.
  expectCells({{2, 10, ' ', kWhiteOnBlue}, {3, 10, ' ', kWhiteOnBlack}, {77, 10, ' ', kWhiteOnBlack},
               {78, 10, ' ', kWhiteOnBlue}});
  // The shadow.
  expectCells({{80, 8, kBlock, kShadow}, {80, 11, kBlock, kShadow}, {2, 12, kHighHalf, kShadow},
               {80, 12, kHighHalf, kShadow}});
  // A following box or message depends on these colours.
  EXPECT_EQ(screen().textAttr(), kWhiteOnBlack);
}

// Even and odd remainders are both covered: 77 - 76 leaves one column, which halves to 0, while 77
// - 75 leaves two and gives one blank.
TEST_F(InstallScreensTest, TextIsCentredOnlyWhileItLeavesRoom) {
  struct Case {
    std::string text;
    int firstColumn;
  };
  const Case cases[] = {
      {"ab", 2 + 37},                  // (77 - 2) / 2 = 37 blanks
      {std::string(76, 'T'), 2},       // (77 - 76) / 2 = 0
      {std::string(77, 'T'), 2},       // 0
      {std::string(75, 'T'), 2 + 1},   // 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    screen().setTextAttr(kWhiteOnBlack);
    // Clears the previous case as well, so its longer text cannot satisfy the check for a shorter
    // one.
    showQuestionBox(ts.system, c.text);
    expectCells({{c.firstColumn, 8, static_cast<std::uint8_t>(c.text[0]), kYellowOnBlue}});
    // The cell before the text must be a blank written in the text colour. With no blanks that
    // column is the frame, so it is skipped.
    if (c.firstColumn > 2) expectCells({{c.firstColumn - 1, 8, ' ', kYellowOnBlue}});
  }
}

TEST_F(InstallScreensTest, ValueBoxShowsLine1UpperCasedBelowWithoutReadingAKey) {
  fillScreen();
  screen().setTextAttr(kWhiteOnBlack);
  // A key that must survive. If the field waited for input, this key would be taken and the count
  // of pending keys at the end would be 0.
  ts.console.keys().push("n");
  // Lower case on purpose, to show that the field converts it.
  kit.editLines[1] = "c:\\doors\\velgate.cfg";
  showValueBox(kit, ts.system, "Is this the correct name for your BBS ?  (Y/n)");  // 46 characters
  // Nothing above the box is cleared.
  expectCells({{1, 9, 'x', 0x47}, {80, 9, 'x', 0x47}, {1, 16, 'x', 0x47}});
  // The frame matches the question box three rows lower. Here the marker is still visible at
  // column 80 of row 10 and column 1 of row 15, the two corners the shadow leaves out.
  expectCells({{1, 10, kTL, kCyanOnBlue}, {79, 10, kTR, kCyanOnBlue}, {1, 12, kTeeR, kCyanOnBlue},
               {79, 12, kTeeL, kCyanOnBlue}, {1, 14, kBL, kCyanOnBlue}, {79, 14, kBR, kCyanOnBlue},
               {80, 10, 'x', 0x47}, {80, 11, kBlock, kShadow}, {80, 14, kBlock, kShadow},
               {1, 15, 'x', 0x47}, {2, 15, kHighHalf, kShadow}, {80, 15, kHighHalf, kShadow}});
  expectText(2 + 15, 11, "Is this", kYellowOnBlue);  // (77 - 46) / 2 = 15 blanks
  expectText(3, 13, "C:\\DOORS\\VELGATE.CFG", kWhiteOnBlack);
  // The 20 characters end in column 22. The rest of the field is blank, and column 78 lies outside
  // it.
  expectCells({{23, 13, ' ', kWhiteOnBlack}, {78, 13, ' ', kWhiteOnBlue}});
  // The stored line is changed along with the display.
  EXPECT_EQ(kit.editLines[1].text(), "C:\\DOORS\\VELGATE.CFG");
  // Left set for the caller to reset before the next editable field.
  EXPECT_TRUE(kit.viewOnly);
  EXPECT_EQ(ts.console.keys().pending(), 1u);
  EXPECT_FALSE(screen().cursorVisible());
  EXPECT_EQ(screen().textAttr(), kWhiteOnBlack);
}

}  // namespace
}  // namespace velgate
