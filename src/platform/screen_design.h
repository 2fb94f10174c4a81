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
  explicit ScreenDesign(std::uint8_t fillChar = ' ', std::uint8_t fillAttr = 0x07);

  // Text from (column, row) rightwards; cells past column 80 are dropped.
  ScreenDesign& text(int column, int row, std::string_view text, std::uint8_t attr);
  // Centred in columns 1..80 of the row.
  ScreenDesign& centred(int row, std::string_view text, std::uint8_t attr);
  // Changes the attribute of `length` cells from (column, row), characters kept.
  ScreenDesign& attrSpan(int column, int row, int length, std::uint8_t attr);
  // Fills a rectangle with one character and attribute.
  ScreenDesign& fill(int left, int top, int right, int bottom, std::uint8_t ch, std::uint8_t attr);
  ScreenDesign& horizontal(int left, int right, int row, std::uint8_t ch, std::uint8_t attr);
  ScreenDesign& vertical(int column, int top, int bottom, std::uint8_t ch, std::uint8_t attr);
  // Frame with corners at (left, top) and (right, bottom); the interior is kept.
  ScreenDesign& box(int left, int top, int right, int bottom, const BoxLines& lines, std::uint8_t attr);
  ScreenDesign& cell(int column, int row, std::uint8_t ch, std::uint8_t attr);

  const ScreenImage& image() const { return image_; }
  // Rows first..last (1-based, inclusive) as a partial image for showScreenRows.
  std::vector<std::uint8_t> rows(int first, int last) const;

 private:
  ScreenImage image_{};
};

}  // namespace velgate
