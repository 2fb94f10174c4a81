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

#include "platform/counted_string.h"
#include "platform/screen_design.h"
#include "platform/system.h"
#include "platform/text_screen.h"

namespace velgate {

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
// Writes through the console from a screen position (1-based), in the current
// colours, wrapping and scrolling in the text window as the console does.
void writeAt(System& system, int column, int row, std::string_view text);

}  // namespace velgate
