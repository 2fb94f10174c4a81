#pragma once
// Screens are stored data: each image is painted once from a readable
// description onto a blank image, and copied into the video buffer whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velgate {

// 25 rows of 80 cells, each a code page 437 character then its attribute byte:
// exactly the layout of the text-mode video buffer.
inline constexpr std::size_t kScreenImageBytes = 4000;
using ScreenImage = std::array<std::uint8_t, kScreenImageBytes>;
inline constexpr std::size_t kScreenRowBytes = 160;

// Colour values of the kit's arguments and of every caller.
namespace colour {
inline constexpr int kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
                     kLightGrey = 7, kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
                     kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15;
}  // namespace colour

// The attribute byte of a foreground and background colour (bit 7 blinks).
constexpr std::uint8_t attribute(int foreground, int background, bool blink = false) {
  return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) | (blink ? 0x80 : 0));
}

// Corner, edge and side characters of a frame.
struct BoxLines {
  std::uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};
inline constexpr BoxLines kDoubleBoxLines{201, 205, 187, 186, 200, 188};
inline constexpr BoxLines kSingleBoxLines{218, 196, 191, 179, 192, 217};

// Positions are 1-based, as on the screen; cells off the screen are dropped.
//
//   const ScreenImage kMain = ScreenDesign(' ', attribute(colour::kWhite, colour::kBlue))
//       .box(1, 1, 80, 3, kDoubleBoxLines, attribute(colour::kYellow, colour::kBlue))
//       .text(30, 2, "Door setup", attribute(colour::kWhite, colour::kBlue))
//       .image();
class ScreenDesign {
 public:
  // Everything is constexpr, so that a program's fixed screens are painted
  // once by the compiler, not at each start (the runner starts for every entry).
  constexpr explicit ScreenDesign(std::uint8_t fillChar = ' ', std::uint8_t fillAttr = 0x07) {
    for (std::size_t i = 0; i < kScreenImageBytes; i += 2) {
      image_[i] = fillChar;
      image_[i + 1] = fillAttr;
    }
  }

  // Text from (column, row) rightwards; cells past column 80 are dropped.
  constexpr ScreenDesign& text(int column, int row, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      cell(column + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), attr);
    return *this;
  }
  // Centred in columns 1..80 of the row.
  constexpr ScreenDesign& centred(int row, std::string_view text, std::uint8_t attr) {
    int column = (kColumns - static_cast<int>(text.size())) / 2 + 1;
    return this->text(column < 1 ? 1 : column, row, text, attr);
  }
  // Changes the attribute of `length` cells from (column, row), characters kept.
  constexpr ScreenDesign& attrSpan(int column, int row, int length, std::uint8_t attr) {
    for (int x = column; x < column + length; ++x)
      if (onScreen(x, row)) image_[at(x, row) + 1] = attr;
    return *this;
  }
  // Fills a rectangle with one character and attribute.
  constexpr ScreenDesign& fill(int left, int top, int right, int bottom, std::uint8_t ch, std::uint8_t attr) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) cell(x, y, ch, attr);
    return *this;
  }
  constexpr ScreenDesign& horizontal(int left, int right, int row, std::uint8_t ch, std::uint8_t attr) {
    return fill(left, row, right, row, ch, attr);
  }
  constexpr ScreenDesign& vertical(int column, int top, int bottom, std::uint8_t ch, std::uint8_t attr) {
    return fill(column, top, column, bottom, ch, attr);
  }
  // Frame with corners at (left, top) and (right, bottom); the interior is kept.
  constexpr ScreenDesign& box(int left, int top, int right, int bottom, const BoxLines& lines, std::uint8_t attr) {
    horizontal(left + 1, right - 1, top, lines.horizontal, attr);
    horizontal(left + 1, right - 1, bottom, lines.horizontal, attr);
    vertical(left, top + 1, bottom - 1, lines.vertical, attr);
    vertical(right, top + 1, bottom - 1, lines.vertical, attr);
    cell(left, top, lines.topLeft, attr);
    cell(right, top, lines.topRight, attr);
    cell(left, bottom, lines.bottomLeft, attr);
    cell(right, bottom, lines.bottomRight, attr);
    return *this;
  }
  constexpr ScreenDesign& cell(int column, int row, std::uint8_t ch, std::uint8_t attr) {
    if (!onScreen(column, row)) return *this;
    image_[at(column, row)] = ch;
    image_[at(column, row) + 1] = attr;
    return *this;
  }

  constexpr const ScreenImage& image() const { return image_; }
  // Rows first..last (1-based, inclusive) as a partial image for showScreenRows.
  std::vector<std::uint8_t> rows(int first, int last) const;

 private:
  static constexpr int kColumns = 80, kRows = 25;
  static constexpr bool onScreen(int column, int row) {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }
  static constexpr std::size_t at(int column, int row) {
    return static_cast<std::size_t>((row - 1) * kColumns + column - 1) * 2;
  }
  ScreenImage image_{};
};

}  // namespace velgate
