/*
 * Checks the code page table in both directions. A sample of codes is compared with UTF-8 written
 * by hand, which catches a wrong glyph; the loops then go over the whole table for properties a
 * sample would miss, namely that no glyph is a control character, that none occurs twice and that
 * each leads back to its code.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velgate {
namespace {

// Expected UTF-8 written out by hand from the code page's glyph chart.
struct GlyphCase {
  std::uint8_t code;
  // The bytes are written as escapes so that the expectation does not depend on the encoding of
  // the source file.
  const char* utf8;
};

class Cp437GlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437GlyphTest, DrawsTheGlyphOfTheCode) {
  const GlyphCase& c = GetParam();
  // The string is built with a count of one, so that code 00h goes in as a real byte; taken from a
  // C string it would be empty and draw nothing.
  EXPECT_EQ(cp437ToUtf8(std::string(1, static_cast<char>(c.code))), c.utf8) << "code " << int{c.code};
}

INSTANTIATE_TEST_SUITE_P(
    Chart, Cp437GlyphTest,
    ::testing::Values(GlyphCase{0x00, " "}, GlyphCase{0x01, "\xE2\x98\xBA"}, GlyphCase{0x02, "\xE2\x98\xBB"},
                      GlyphCase{0x03, "\xE2\x99\xA5"}, GlyphCase{0x07, "\xE2\x80\xA2"},
                      GlyphCase{0x08, "\xE2\x97\x98"}, GlyphCase{0x0A, "\xE2\x97\x99"},
                      GlyphCase{0x0D, "\xE2\x99\xAA"}, GlyphCase{0x10, "\xE2\x96\xBA"},
                      GlyphCase{0x14, "\xC2\xB6"}, GlyphCase{0x15, "\xC2\xA7"}, GlyphCase{0x1B, "\xE2\x86\x90"},
                      GlyphCase{0x1C, "\xE2\x88\x9F"}, GlyphCase{0x1F, "\xE2\x96\xBC"}, GlyphCase{0x20, " "},
                      GlyphCase{0x41, "A"}, GlyphCase{0x7E, "~"}, GlyphCase{0x7F, "\xE2\x8C\x82"},
                      GlyphCase{0x80, "\xC3\x87"}, GlyphCase{0x9E, "\xE2\x82\xA7"},
                      GlyphCase{0xB0, "\xE2\x96\x91"}, GlyphCase{0xB3, "\xE2\x94\x82"},
                      GlyphCase{0xBA, "\xE2\x95\x91"}, GlyphCase{0xBB, "\xE2\x95\x97"},
                      GlyphCase{0xC4, "\xE2\x94\x80"}, GlyphCase{0xC9, "\xE2\x95\x94"},
                      GlyphCase{0xCD, "\xE2\x95\x90"}, GlyphCase{0xDA, "\xE2\x94\x8C"},
                      GlyphCase{0xDB, "\xE2\x96\x88"}, GlyphCase{0xDF, "\xE2\x96\x80"},
                      GlyphCase{0xE1, "\xC3\x9F"}, GlyphCase{0xE6, "\xC2\xB5"}, GlyphCase{0xF9, "\xE2\x88\x99"},
                      GlyphCase{0xFE, "\xE2\x96\xA0"}, GlyphCase{0xFF, "\xC2\xA0"}));

// Starts at 1 because 00h shares its blank with 20h and would fail the test for repeats.
TEST(Cp437Test, EveryCodeHasItsOwnPrintableGlyph) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    char32_t g = cp437ToUnicode(static_cast<std::uint8_t>(code));
    // The two ranges are the control characters below the space and those from 7Fh to 9Fh. The
    // glyph of code FFh, U+00A0, lies just past the second one and is allowed.
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "code " << code << " is a control character";
    EXPECT_TRUE(seen.insert(g).second) << "code " << code << " repeats a glyph";
  }
}

// Code 0 is left out here too: its blank maps back to 20h, so the way back is not unique for it.
TEST(Cp437Test, GlyphsMapBackToTheirCodes) {
  for (int code = 1; code < 256; ++code) {
    // Relies on the glyphs being distinct; two codes with one glyph could not both come back.
    auto back = unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_EQ(unicodeToCp437(U' '), 0x20);
  EXPECT_FALSE(unicodeToCp437(U'\u20AC').has_value());  // the euro sign came later
}

}  // namespace
}  // namespace velgate
