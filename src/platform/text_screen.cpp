#include "platform/text_screen.h"

#include <cstring>

namespace velgate {

TextScreen::TextScreen() {
  for (int i = 0; i < kColumns * kRows; ++i) {
    cells_[static_cast<std::size_t>(2 * i)] = ' ';
    cells_[static_cast<std::size_t>(2 * i + 1)] = 0x07;
  }
}

namespace {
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
  curCol_ = left;
  curRow_ = top;
  ++revision_;
}

void TextScreen::gotoXY(int x, int y) {
  int col = winLeft_ + x - 1, row = winTop_ + y - 1;
  if (x < 1 || y < 1 || col > winRight_ || row > winBottom_) return;
  curCol_ = col;
  curRow_ = row;
  ++revision_;
}

int TextScreen::whereX() const { return curCol_ - winLeft_ + 1; }
int TextScreen::whereY() const { return curRow_ - winTop_ + 1; }

void TextScreen::scrollUp() {
  for (int row = winTop_; row < winBottom_; ++row)
    std::memmove(&cells_[cellIndex(winLeft_, row)], &cells_[cellIndex(winLeft_, row + 1)],
                 static_cast<std::size_t>((winRight_ - winLeft_ + 1) * 2));
  for (int col = winLeft_; col <= winRight_; ++col) {
    cells_[cellIndex(col, winBottom_)] = ' ';
    cells_[cellIndex(col, winBottom_) + 1] = attr_;
  }
}

void TextScreen::writeChar(std::uint8_t ch) {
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
      if (++curCol_ > winRight_) {
        curCol_ = winLeft_;
        if (curRow_ < winBottom_) ++curRow_;
        else scrollUp();
      }
  }
  ++revision_;
}

void TextScreen::write(std::string_view bytes) {
  for (char c : bytes) writeChar(static_cast<std::uint8_t>(c));
}

void TextScreen::writeLine(std::string_view bytes) {
  write(bytes);
  writeChar(13);
  writeChar(10);
}

void TextScreen::clearScreen() {
  for (int row = winTop_; row <= winBottom_; ++row)
    for (int col = winLeft_; col <= winRight_; ++col) {
      cells_[cellIndex(col, row)] = ' ';
      cells_[cellIndex(col, row) + 1] = attr_;
    }
  curCol_ = winLeft_;
  curRow_ = winTop_;
  ++revision_;
}

void TextScreen::clearToEndOfLine() {
  for (int col = curCol_; col <= winRight_; ++col) {
    cells_[cellIndex(col, curRow_)] = ' ';
    cells_[cellIndex(col, curRow_) + 1] = attr_;
  }
  ++revision_;
}

void TextScreen::setTextColor(int color) {
  std::uint8_t fg = static_cast<std::uint8_t>(color & 0x0F);
  std::uint8_t blink = (color & 0xF0) ? 0x80 : 0x00;
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | fg | blink);
}

void TextScreen::setTextBackground(int color) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
}

}  // namespace velgate
