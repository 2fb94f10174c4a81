#pragma once
// The text-screen operations the interactive programs share: whole-screen images
// copied into the video buffer, two save slots, framed boxes, the help window, and
// the text buffer through which callers hand lines to the help window and the
// field editor.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "platform/text_screen.h"
#include "platform/counted_string.h"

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

inline constexpr int kEditLineCount = 25;
using EditLine = CountedString<80>;

// Lines 1..25, as the callers number them.
struct EditLines {
  std::array<EditLine, kEditLineCount> lines{};
  EditLine& operator[](int k) { return lines.at(static_cast<std::size_t>(k - 1)); }
  const EditLine& operator[](int k) const { return lines.at(static_cast<std::size_t>(k - 1)); }
};

// The kit's state for one program run; the field editor's flags are here too,
// because callers read them after the edit returns.
struct ScreenKit {
  std::uint8_t* videoBuffer = nullptr;
  ScreenImage savedScreenA{};
  ScreenImage savedScreenB{};
  EditLines editLines;
  // Set by the caller: draw the field and read no key.
  bool viewOnly = false;
  // Character of the last key read; 0 for an extended key.
  std::uint8_t lastKeyChar = 0;
  // Second code of the last extended key; 20h on entry, FFh when the cursor left the field.
  std::uint8_t lastScanCode = 0;
  bool exitedUp = false;
  bool exitedDown = false;
};

// The program's one text screen stands in for the adapter's buffer (there is no
// monochrome segment and no DESQview shadow buffer to ask for).
void locateVideoBuffer(ScreenKit& kit, System& system);

// Copies the whole image into the video buffer; the cursor and attribute stay.
void showScreenImage(ScreenKit& kit, System& system, const ScreenImage& image);
// An image of whole rows, shown from firstRow (1-based) down; bytes past the
// screen's end are not copied.
void showScreenRows(ScreenKit& kit, System& system, int firstRow, std::span<const std::uint8_t> rows);

void saveScreenA(ScreenKit& kit, System& system);
void restoreScreenA(ScreenKit& kit, System& system);
void saveScreenB(ScreenKit& kit, System& system);
void restoreScreenB(ScreenKit& kit, System& system);

// Double frame with corners at (left, top) and (right, bottom) in the current
// attribute; the cursor ends at (left+1, top+1). The interior is not touched.
void drawDoubleBox(System& system, int left, int top, int right, int bottom);

// Framed window titled " Help Information " around the interior left..right,
// top..bottom, showing editLines 1.. in its rows. An empty line leaves its row as
// it was on the screen, so callers put a single blank into a line meant to be blank.
void showHelpWindow(ScreenKit& kit, System& system, int left, int top, int right, int bottom, int background,
                    int frameColour, int textColour);

inline constexpr int kHelpBackground = colour::kBlue;
inline constexpr int kHelpFrameColour = colour::kLightGreen;
inline constexpr int kHelpTextColour = colour::kLightCyan;

void clearEditLines(ScreenKit& kit);

// a..z become A..Z; every other byte, including those above 127, stays.
std::string upperCased(std::string_view text);
template <std::size_t N>
CountedString<N> upperCased(const CountedString<N>& text) {
  return CountedString<N>(upperCased(std::string_view(text.text())));
}

void beep(System& system);
void hideCursor(System& system);
void showCursor(System& system);

// Moves the console cursor to a screen position (1-based), whatever text window is set.
void moveCursorTo(TextScreen& screen, int column, int row);

// ---------------------------------------------------------------------------
// Screens are stored data: a readable description painted onto a blank image.
//
//   const ScreenImage kMain = ScreenDesign(' ', attribute(colour::kWhite, colour::kBlue))
//       .box(1, 1, 80, 3, kDoubleBoxLines, attribute(colour::kYellow, colour::kBlue))
//       .text(30, 2, "Door setup", attribute(colour::kWhite, colour::kBlue))
//       .image();

// Corner, edge and side characters of a frame.
struct BoxLines {
  std::uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};
inline constexpr BoxLines kDoubleBoxLines{201, 205, 187, 186, 200, 188};
inline constexpr BoxLines kSingleBoxLines{218, 196, 191, 179, 192, 217};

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
