/*
 * Puts content on the text screen in two ways: stored images are copied straight into the video
 * buffer, while text and nearly all of a frame go through the console's cursor and current
 * colours. The image functions meet in one bounded copy, and the kit carries the buffer pointer,
 * both save slots and the help lines from call to call. Callers fill those lines before asking for
 * the help window, and save a slot before restoring it.
 */
#include "screenkit/screen_kit.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_text.h"

namespace velgate {

void locateVideoBuffer(ScreenKit& kit, System& system) { kit.videoBuffer = system.screen().videoBuffer(); }

namespace {

// A program that shows an image before looking the buffer up would write
// through nothing; looking it up then costs nothing and keeps the copy sound.
std::uint8_t* buffer(ScreenKit& kit, System& system) {
  if (kit.videoBuffer == nullptr) locateVideoBuffer(kit, system);
  return kit.videoBuffer;
}

void copyToScreen(ScreenKit& kit, System& system, std::size_t offset, std::span<const std::uint8_t> bytes) {
  // Returning here keeps the unsigned subtraction below from wrapping to a huge length.
  if (offset >= kScreenImageBytes) return;
  std::size_t n = std::min(bytes.size(), kScreenImageBytes - offset);
  std::memcpy(buffer(kit, system) + offset, bytes.data(), n);
  system.screen().touch();
}

void saveScreen(ScreenKit& kit, System& system, ScreenImage& slot) {
  locateVideoBuffer(kit, system);
  std::memcpy(slot.data(), kit.videoBuffer, kScreenImageBytes);
}

void restoreScreen(ScreenKit& kit, System& system, const ScreenImage& slot) {
  locateVideoBuffer(kit, system);
  copyToScreen(kit, system, 0, slot);
}

void writeByte(TextScreen& screen, int ch) { screen.writeChar(static_cast<std::uint8_t>(ch)); }

}  // namespace

void showScreenImage(ScreenKit& kit, System& system, const ScreenImage& image) {
  copyToScreen(kit, system, 0, image);
}

void showScreenRows(ScreenKit& kit, System& system, int firstRow, std::span<const std::uint8_t> rows) {
  // Row 0 would become a huge unsigned offset in the cast.
  if (firstRow < 1) return;
  copyToScreen(kit, system, static_cast<std::size_t>(firstRow - 1) * kScreenRowBytes, rows);
}

// Each slot holds one image: a second save replaces the first, so nested screens need both A and
// B.
void saveScreenA(ScreenKit& kit, System& system) { saveScreen(kit, system, kit.savedScreenA); }
void restoreScreenA(ScreenKit& kit, System& system) { restoreScreen(kit, system, kit.savedScreenA); }
void saveScreenB(ScreenKit& kit, System& system) { saveScreen(kit, system, kit.savedScreenB); }
void restoreScreenB(ScreenKit& kit, System& system) { restoreScreen(kit, system, kit.savedScreenB); }

void moveCursorTo(TextScreen& screen, int column, int row) {
  // gotoXY counts from the window's corner: with the window's left edge at 5, screen column 10
  // becomes 6.
  screen.gotoXY(column - screen.windowLeft() + 1, row - screen.windowTop() + 1);
}

void writeAt(System& system, int column, int row, std::string_view text) {
  moveCursorTo(system.screen(), column, row);
  system.screen().write(text);
}

void drawDoubleBox(System& system, int left, int top, int right, int bottom) {
  // The positions are bytes, as the console takes them.
  int l = static_cast<std::uint8_t>(left), t = static_cast<std::uint8_t>(top);
  int r = static_cast<std::uint8_t>(right), b = static_cast<std::uint8_t>(bottom);
  TextScreen& screen = system.screen();
  moveCursorTo(screen, l, t);
  writeByte(screen, 201);
  for (int x = l + 1; x <= r - 1; ++x) {
    moveCursorTo(screen, x, t);
    writeByte(screen, 205);
  }
  // No move is needed: the last character left the cursor in column r, even when r is l + 1 and
  // the loop wrote nothing.
  writeByte(screen, 187);
  for (int y = t + 1; y <= b - 1; ++y) {
    moveCursorTo(screen, l, y);
    writeByte(screen, 186);
    moveCursorTo(screen, r, y);
    writeByte(screen, 186);
  }
  moveCursorTo(screen, l, b);
  writeByte(screen, 200);
  for (int x = l + 1; x <= r - 1; ++x) {
    moveCursorTo(screen, x, b);
    writeByte(screen, 205);
  }
  // Written in place: through the console, the screen's very last cell would
  // scroll the whole screen up and take the frame's top line with it.
  screen.putCell(r, b, 188, screen.textAttr());
  moveCursorTo(screen, l + 1, t + 1);
}

void showHelpWindow(ScreenKit& kit, System& system, int left, int top, int right, int bottom, int background,
                    int frameColour, int textColour) {
  TextScreen& screen = system.screen();
  const int width = right - left + 1;
  // The colours come first because the frame is drawn in the current attribute.
  screen.setTextColor(frameColour);
  screen.setTextBackground(background);
  drawDoubleBox(system, left - 1, top - 1, right + 1, bottom + 1);
  // The title takes 20 cells, 18 of text and two end pieces; a width of 60 gives t = 20.
  const int t = (width - 20) / 2;  // C++ division cuts toward zero, as the title wants
  moveCursorTo(screen, left + t, top - 1);
  writeByte(screen, 181);
  screen.write(" Help Information ");
  writeByte(screen, 198);
  screen.setTextColor(textColour);
  for (int row = top; row <= bottom; ++row) {
    const int k = row - top + 1;
    // Index 26 would make at() throw, so a taller window leaves its remaining rows untouched.
    if (k > kEditLineCount) break;
    const std::string& line = kit.editLines[k].text();
    if (line.empty()) continue;
    std::string shown = line.substr(0, static_cast<std::size_t>(std::max(width, 0)));
    // Padding wipes what stood in the row: 12 characters in a width of 40 get 28 blanks. A
    // negative width counts as 0 before the cast could make it huge.
    shown.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
    moveCursorTo(screen, left, row);
    screen.write(shown);
  }
}

void clearEditLines(ScreenKit& kit) {
  // The help window skips emptied lines, so text from an earlier one does not reappear.
  for (auto& line : kit.editLines.lines) line = EditLine();
}

std::string upperCased(std::string_view text) { return upperCaseAscii(text); }

void beep(System& system) { system.console.beep(); }
void hideCursor(System& system) { system.screen().setCursorVisible(false); }
void showCursor(System& system) { system.screen().setCursorVisible(true); }

}  // namespace velgate
