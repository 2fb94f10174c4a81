/*
 * Checks lastRowSpan against a table of texts, each drawn on row 25 of a freshly cleared screen,
 * covering blanks, colours and both screen edges.
 */
#include "platform/terminal_console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_screen.h"

namespace velgate {
namespace {

// Which columns of row 25 a 24-row terminal draws over row 24.
TEST(LastRowSpanTest, FromOneBeforeTheFirstCellShownToOneAfterTheLast) {
  struct Case {
    const char* what;
    int column;        // where `text` stands on row 25, 0 for nothing
    const char* text;
    std::uint8_t attr;
    // First and last column, both inclusive: 24 characters from column 30 end at 53, giving {29,
    // 54}; from column 1 the left margin is cut off.
    std::pair<int, int> span;
  };
  const Case cases[] = {
      {"a blank row", 0, "", 0x0F, {0, -1}},
      {"blanks on black", 10, "    ", 0x07, {0, -1}},
      {"a notice with blanks between its words", 30, "Press Return To Continue", 0x0F, {29, 54}},
      {"from the first column", 1, "Hint", 0x0E, {1, 5}},
      {"to the last column", 77, "End", 0x0E, {76, 80}},
      {"a blank on blue shows", 40, " ", 0x1F, {39, 41}},
      {"a blinking blank on black shows", 40, " ", 0x87, {39, 41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextScreen screen;
    screen.setTextAttr(0x0F);
    screen.clearScreen();
    // Column 0 skips the loop, leaving row 25 as cleared.
    for (int i = 0; c.column > 0 && c.text[i] != '\0'; ++i)
      screen.putCell(c.column + i, 25, static_cast<std::uint8_t>(c.text[i]), c.attr);
    // A mismatch doesn't stop the remaining cases.
    EXPECT_EQ(lastRowSpan(screen), c.span);
  }
}

}  // namespace
}  // namespace velgate
