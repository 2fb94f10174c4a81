#pragma once
// The screen's cells at one moment, for the tests of every screen: taken from a
// TextScreen, from a stored screen image, or read back from the headless
// console's screen file (glyphs in UTF-8, then the attributes, then the cursor).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/screen_design.h"
#include "platform/text_screen.h"

namespace velgate::testing {

// The glyphs of the screen file's UTF-8, one code point each; a sequence cut
// short at the end keeps what it has.
inline std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t glyph = len == 1 ? lead : lead & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len && i + k < text.size(); ++k)
      glyph = (glyph << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(glyph);
    i += len;
  }
  return out;
}

struct Shot {
  ScreenImage cells{};
  int cursorColumn = 0, cursorRow = 0;

  static Shot of(const TextScreen& screen) {
    Shot s;
    std::copy_n(screen.videoBuffer(), s.cells.size(), s.cells.begin());
    s.cursorColumn = screen.cursorColumn();
    s.cursorRow = screen.cursorRow();
    return s;
  }
  static Shot of(const ScreenImage& image) {
    Shot s;
    s.cells = image;
    return s;
  }
  // A glyph code page 437 lacks reads back as 0.
  static Shot fromDump(const std::string& dump) {
    Shot s;
    std::istringstream in(dump);
    std::string line;
    for (int r = 1; r <= 25 && std::getline(in, line); ++r) {
      const std::u32string glyphs = decodeUtf8(line);
      for (std::size_t c = 1; c <= std::min<std::size_t>(glyphs.size(), 80); ++c)
        s.cells[at(static_cast<int>(c), r)] = unicodeToCp437(glyphs[c - 1]).value_or(0);
    }
    std::getline(in, line);  // --- attributes ---
    for (int r = 1; r <= 25 && std::getline(in, line); ++r)
      for (int c = 1; c <= 80 && static_cast<std::size_t>(c * 2) <= line.size(); ++c)
        s.cells[at(c, r) + 1] =
            static_cast<std::uint8_t>(std::stoi(line.substr(static_cast<std::size_t>(c - 1) * 2, 2), nullptr, 16));
    if (std::getline(in, line)) {
      std::istringstream cursor(line.substr(std::min<std::size_t>(line.size(), 11)));  // "--- cursor "
      cursor >> s.cursorColumn >> s.cursorRow;
    }
    return s;
  }

  static std::size_t at(int column, int row) { return static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2); }
  std::uint8_t charAt(int column, int row) const { return cells[at(column, row)]; }
  std::uint8_t attrAt(int column, int row) const { return cells[at(column, row) + 1]; }
  std::string text(int column, int row, int length) const {
    std::string s;
    for (int x = column; x < column + length; ++x) s.push_back(static_cast<char>(charAt(x, row)));
    return s;
  }
  // The row from `column`, trailing blanks cut.
  std::string rowText(int row, int column = 1, int length = 80) const {
    std::string s = text(column, row, length);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// The cells in which two screens differ, as "(column,row) 'c'/AA != 'c'/AA" lines.
inline std::string differences(const Shot& a, const Shot& b, int limit = 12) {
  std::ostringstream out;
  int n = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      if (a.charAt(c, r) != b.charAt(c, r) || a.attrAt(c, r) != b.attrAt(c, r)) {
        if (n++ < limit)
          out << "(" << c << "," << r << ") " << int(a.charAt(c, r)) << "/" << std::hex << int(a.attrAt(c, r))
              << " != " << std::dec << int(b.charAt(c, r)) << "/" << std::hex << int(b.attrAt(c, r)) << std::dec
              << "\n";
      }
  if (n > limit) out << "... " << n << " cells in all\n";
  return out.str();
}

}  // namespace velgate::testing
