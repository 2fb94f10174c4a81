/*
 * Keeps an 80 x 25 grid of character and attribute bytes and runs a console with a cursor and a
 * text window on it. Console text goes through write() or writeChar() to put(), which moves the
 * cursor, wraps and scrolls inside the window. With an echo set, the same bytes go to it first,
 * through echoBytes(), and echoDone() then notes where the cursor came to rest. The cursor is held
 * in screen coordinates, and changes to the picture raise revision_.
 */
#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace velgate {

TextScreen::TextScreen() {
  for (int i = 0; i < kColumns * kRows; ++i) {
    cells_[static_cast<std::size_t>(2 * i)] = ' ';
    cells_[static_cast<std::size_t>(2 * i + 1)] = 0x07;
  }
}

namespace {
// Byte offset of a cell's character, its attribute following at +1. The bottom-right cell (80, 25)
// gives (24 * 80 + 79) * 2 = 3998, so its attribute is the last of the 4000 bytes. Nothing is
// checked here: positions must be on screen.
std::size_t cellIndex(int column, int row) {
  return static_cast<std::size_t>(((row - 1) * TextScreen::kColumns + (column - 1)) * 2);
}
bool onScreen(int column, int row) {
  return column >= 1 && column <= TextScreen::kColumns && row >= 1 && row <= TextScreen::kRows;
}
}  // namespace

std::uint8_t TextScreen::charAt(int column, int row) const {
  return onScreen(column, row) ? cells_[cellIndex(column, row)] : 0;
}

std::uint8_t TextScreen::attrAt(int column, int row) const {
  return onScreen(column, row) ? cells_[cellIndex(column, row) + 1] : 0;
}

void TextScreen::putCell(int column, int row, std::uint8_t ch, std::uint8_t attr) {
  if (!onScreen(column, row)) return;
  cells_[cellIndex(column, row)] = ch;
  cells_[cellIndex(column, row) + 1] = attr;
  ++revision_;
}

void TextScreen::setWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) return;
  winLeft_ = left;
  winTop_ = top;
  winRight_ = right;
  winBottom_ = bottom;
  // The cursor has to move along, since put() and scrollUp() rely on it lying inside the window.
  curCol_ = left;
  curRow_ = top;
  ++revision_;
}

void TextScreen::gotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > winRight_ - winLeft_ + 1 || y > winBottom_ - winTop_ + 1) return;
  curCol_ = winLeft_ + x - 1;
  curRow_ = winTop_ + y - 1;
  ++revision_;
}

int TextScreen::whereX() const { return curCol_ - winLeft_ + 1; }
int TextScreen::whereY() const { return curRow_ - winTop_ + 1; }

// Blanks `count` cells from (column, row) in the current attribute.
void TextScreen::fill(int column, int row, int count) {
  for (int i = 0; i < count; ++i) {
    cells_[cellIndex(column + i, row)] = ' ';
    cells_[cellIndex(column + i, row) + 1] = attr_;
  }
}

// Moves the window's rows up by one and blanks the bottom one in the current attribute; the cursor
// stays. A window one row high is only blanked.
void TextScreen::scrollUp() {
  if (winLeft_ == 1 && winRight_ == kColumns) {
    // Full-width rows lie end to end: one move shifts them all.
    if (winBottom_ > winTop_)
      std::memmove(&cells_[cellIndex(1, winTop_)], &cells_[cellIndex(1, winTop_ + 1)],
                   static_cast<std::size_t>((winBottom_ - winTop_) * kColumns * 2));
    fill(1, winBottom_, kColumns);
    return;
  }
  // A narrower window has foreign cells between its rows, so each row moves alone, top to bottom,
  // before the next one overwrites its source.
  for (int row = winTop_; row < winBottom_; ++row)
    std::memmove(&cells_[cellIndex(winLeft_, row)], &cells_[cellIndex(winLeft_, row + 1)],
                 static_cast<std::size_t>((winRight_ - winLeft_ + 1) * 2));
  fill(winLeft_, winBottom_, winRight_ - winLeft_ + 1);
}

void TextScreen::put(std::uint8_t ch) {
  switch (ch) {
    case 7: ++bells_; break;
    case 8:
      if (curCol_ > winLeft_) --curCol_;
      break;
    case 10:
      if (curRow_ < winBottom_) ++curRow_;
      else scrollUp();
      break;
    case 13: curCol_ = winLeft_; break;
    default:
      cells_[cellIndex(curCol_, curRow_)] = ch;
      cells_[cellIndex(curCol_, curRow_) + 1] = attr_;
      // As on the DOS console the wrap (and the scroll at the bottom-right corner)
      // happens as soon as the last column is written, not at the next character.
      if (++curCol_ > winRight_) {
        curCol_ = winLeft_;
        if (curRow_ < winBottom_) ++curRow_;
        else scrollUp();
      }
  }
  ++revision_;
}

// Must run before the bytes reach the cells: only then does the cursor still show whether it was
// moved since the last echoed text. If it was, and the echo's line is open, a CR LF goes first.
void TextScreen::echoBytes(std::string_view bytes) {
  if (echoLineOpen_ && (curCol_ != echoCol_ || curRow_ != echoRow_)) {
    echo_("\r\n");
    echoLineOpen_ = false;
  }
  echo_(bytes);
  for (char c : bytes) {
    if (c == '\n') echoLineOpen_ = false;
    else if (c != '\r') echoLineOpen_ = true;
  }
}

void TextScreen::echoDone() {
  echoCol_ = curCol_;
  echoRow_ = curRow_;
}

void TextScreen::putText(int column, int row, std::string_view bytes) {
  for (char c : bytes) {
    if (!onScreen(column, row)) break;
    cells_[cellIndex(column, row)] = static_cast<std::uint8_t>(c);
    cells_[cellIndex(column, row) + 1] = attr_;
    ++column;
  }
  ++revision_;
}

// Rows off the screen are clipped away, and if no row has anything to show, the echo's open line
// is left as it is.
void TextScreen::echoRows(int first, int last) {
  if (!echo_) return;
  std::string text;
  for (int row = std::max(first, 1); row <= std::min(last, kRows); ++row) {
    std::string line;
    for (int col = 1; col <= kColumns; ++col) {
      std::uint8_t c = cells_[cellIndex(col, row)];
      // A cell shows its glyph; on the echo's way these bytes would act instead.
      if (c == 0 || c == 7 || c == 8 || c == 10 || c == 13) c = ' ';
      line.push_back(static_cast<char>(c));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) continue;
    text += line;
    text += "\r\n";
  }
  if (text.empty()) return;
  // Closes a line left open by earlier text, so the first row does not run on behind it.
  endEchoLine();
  echo_(text);
  echoLineOpen_ = false;
}

void TextScreen::endEchoLine() {
  if (!echo_ || !echoLineOpen_) return;
  echo_("\r\n");
  echoLineOpen_ = false;
}

void TextScreen::writeChar(std::uint8_t ch) {
  if (echo_) {
    char c = static_cast<char>(ch);
    echoBytes(std::string_view(&c, 1));
  }
  put(ch);
  if (echo_) echoDone();
}

void TextScreen::write(std::string_view bytes) {
  if (echo_ && !bytes.empty()) echoBytes(bytes);
  for (char c : bytes) {
    auto ch = static_cast<std::uint8_t>(c);
    // The common case, a glyph that does not end the window's row, without the
    // console's full rules.
    if (curCol_ < winRight_ && ch != 7 && ch != 8 && ch != 10 && ch != 13) {
      std::size_t at = cellIndex(curCol_, curRow_);
      cells_[at] = ch;
      cells_[at + 1] = attr_;
      ++curCol_;
      continue;
    }
    put(ch);
  }
  // One step covers the glyphs of the short path above, which do not count themselves.
  ++revision_;
  if (echo_) echoDone();
}

void TextScreen::writeLine(std::string_view bytes) {
  write(bytes);
  write("\r\n");
}

void TextScreen::clearScreen() {
  for (int row = winTop_; row <= winBottom_; ++row) fill(winLeft_, row, winRight_ - winLeft_ + 1);
  curCol_ = winLeft_;
  curRow_ = winTop_;
  ++revision_;
}

void TextScreen::clearToEndOfLine() {
  fill(curCol_, curRow_, winRight_ - curCol_ + 1);
  ++revision_;
}

void TextScreen::setTextColor(int color) {
  auto fg = static_cast<std::uint8_t>(color & 0x0F);
  std::uint8_t blink = color > 15 ? 0x80 : 0x00;
  // With attribute 0x17, color 20 gives foreground 4 and blink, so 0x10 | 0x04 | 0x80 = 0x94.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | fg | blink);
}

void TextScreen::setTextBackground(int color) {
  // Mask 0x8F keeps blink and foreground: 0x07 with color 1 becomes 0x17.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

}  // namespace velgate
