/*
 * Checks the painted image byte by byte against expected offsets, then the packing of attribute
 * bytes. The second test chains several painting calls on one image, so it also covers what
 * overlapping and clipped calls leave behind.
 */
#include "platform/screen_design.h"

#include <gtest/gtest.h>

namespace velgate {
namespace {

// Spells out 80 instead of using the painter's constants, so the expected offsets are worked out
// independently.
std::size_t offsetOf(int column, int row) { return static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2); }

TEST(ScreenDesign, CellLayoutIsTheVideoBuffers) {
  ScreenDesign d(' ', 0x07);
  d.cell(1, 1, 'a', 0x11).cell(80, 1, 'b', 0x22).cell(1, 2, 'c', 0x33).cell(80, 25, 'd', 0x44);
  const ScreenImage& img = d.image();
  EXPECT_EQ(img[0], 'a');
  EXPECT_EQ(img[1], 0x11);
  EXPECT_EQ(img[158], 'b');
  EXPECT_EQ(img[159], 0x22);
  EXPECT_EQ(img[160], 'c');
  EXPECT_EQ(img[161], 0x33);
  EXPECT_EQ(img[3998], 'd');
  EXPECT_EQ(img[3999], 0x44);
  // Cell (2, 1) lies beside a painted one and must still hold the constructor's fill.
  EXPECT_EQ(img[2], ' ');
  EXPECT_EQ(img[3], 0x07);
}

TEST(ScreenDesign, TextSpansAndBoxes) {
  ScreenDesign d(0xB0, attribute(colour::kLightGrey, colour::kBlue));
  // The order matters: attrSpan() recolours the first three letters of "Door:" only because the
  // text is already there. "cut here" starts at column 78, so just "cut" fits.
  d.box(2, 2, 20, 5, kSingleBoxLines, 0x1E)
      .text(4, 3, "Door:", 0x1F)
      .attrSpan(4, 3, 3, 0x4F)
      .text(78, 10, "cut here", 0x70)
      .centred(12, "mid", 0x0A)
      .fill(30, 15, 31, 16, '#', 0x0C);
  const ScreenImage& img = d.image();
  auto ch = [&](int x, int y) { return img[offsetOf(x, y)]; };
  auto at = [&](int x, int y) { return img[offsetOf(x, y) + 1]; };
  EXPECT_EQ(at(1, 1), 0x17);
  EXPECT_EQ(ch(1, 1), 0xB0);
  EXPECT_EQ(ch(2, 2), 218);
  EXPECT_EQ(ch(3, 2), 196);
  EXPECT_EQ(ch(20, 2), 191);
  EXPECT_EQ(ch(2, 4), 179);
  EXPECT_EQ(ch(20, 4), 179);
  EXPECT_EQ(ch(2, 5), 192);
  EXPECT_EQ(ch(20, 5), 217);
  EXPECT_EQ(at(20, 5), 0x1E);
  EXPECT_EQ(ch(3, 4), 0xB0);  // interior kept
  EXPECT_EQ(ch(4, 3), 'D');
  EXPECT_EQ(at(4, 3), 0x4F);
  EXPECT_EQ(at(6, 3), 0x4F);
  EXPECT_EQ(at(7, 3), 0x1F);
  EXPECT_EQ(ch(80, 10), 't');
  EXPECT_EQ(ch(1, 11), 0xB0);  // no wrap onto the next row
  EXPECT_EQ(ch(39, 12), 'm');
  EXPECT_EQ(ch(31, 16), '#');
  EXPECT_EQ(ch(32, 16), 0xB0);
  EXPECT_EQ(d.rows(2, 3).size(), 320u);
  // Row 2 starts with the background cell of column 1; the frame's corner in column 2 follows at
  // byte 2.
  EXPECT_EQ(d.rows(2, 3)[0], 0xB0);
  EXPECT_EQ(d.rows(2, 3)[2], 218);
}

TEST(Attribute, Composition) {
  EXPECT_EQ(attribute(colour::kLightCyan, colour::kBlue), 0x1B);
  // White 15, red 4 shifted to 0x40 and the blink bit 0x80 add up to 0xCF.
  EXPECT_EQ(attribute(colour::kWhite, colour::kRed, true), 0xCF);
}

}  // namespace
}  // namespace velgate
