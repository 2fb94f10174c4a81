#include "platform/screen_design.h"

#include <algorithm>

#include "platform/text_screen.h"

namespace velgate {

static_assert(kScreenImageBytes == TextScreen::kRows * kScreenRowBytes);
static_assert(kScreenRowBytes == TextScreen::kColumns * 2);

namespace {
bool onScreen(int column, int row) {
  return column >= 1 && column <= TextScreen::kColumns && row >= 1 && row <= TextScreen::kRows;
}
}  // namespace

ScreenDesign::ScreenDesign(std::uint8_t fillChar, std::uint8_t fillAttr) {
  for (std::size_t i = 0; i < kScreenImageBytes; i += 2) {
    image_[i] = fillChar;
    image_[i + 1] = fillAttr;
  }
}

ScreenDesign& ScreenDesign::cell(int column, int row, std::uint8_t ch, std::uint8_t attr) {
  if (!onScreen(column, row)) return *this;
  std::size_t at = static_cast<std::size_t>((row - 1) * TextScreen::kColumns + column - 1) * 2;
  image_[at] = ch;
  image_[at + 1] = attr;
  return *this;
}

ScreenDesign& ScreenDesign::text(int column, int row, std::string_view text, std::uint8_t attr) {
  if (row < 1 || row > TextScreen::kRows) return *this;
  std::uint8_t* rowCells = image_.data() + static_cast<std::size_t>((row - 1) * TextScreen::kColumns) * 2;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int x = column + static_cast<int>(i);
    if (x < 1) continue;
    if (x > TextScreen::kColumns) break;
    rowCells[static_cast<std::size_t>(x - 1) * 2] = static_cast<std::uint8_t>(text[i]);
    rowCells[static_cast<std::size_t>(x - 1) * 2 + 1] = attr;
  }
  return *this;
}

ScreenDesign& ScreenDesign::centred(int row, std::string_view text, std::uint8_t attr) {
  int column = (TextScreen::kColumns - static_cast<int>(text.size())) / 2 + 1;
  return this->text(std::max(column, 1), row, text, attr);
}

ScreenDesign& ScreenDesign::attrSpan(int column, int row, int length, std::uint8_t attr) {
  if (row < 1 || row > TextScreen::kRows) return *this;
  int from = std::max(column, 1), to = std::min(column + length - 1, TextScreen::kColumns);
  std::uint8_t* at = image_.data() + static_cast<std::size_t>((row - 1) * TextScreen::kColumns) * 2 + 1;
  for (int x = from; x <= to; ++x) at[static_cast<std::size_t>(x - 1) * 2] = attr;
  return *this;
}

ScreenDesign& ScreenDesign::fill(int left, int top, int right, int bottom, std::uint8_t ch, std::uint8_t attr) {
  left = std::max(left, 1);
  right = std::min(right, TextScreen::kColumns);
  top = std::max(top, 1);
  bottom = std::min(bottom, TextScreen::kRows);
  for (int y = top; y <= bottom; ++y) {
    std::uint8_t* rowCells = image_.data() + static_cast<std::size_t>((y - 1) * TextScreen::kColumns) * 2;
    for (int x = left; x <= right; ++x) {
      rowCells[static_cast<std::size_t>(x - 1) * 2] = ch;
      rowCells[static_cast<std::size_t>(x - 1) * 2 + 1] = attr;
    }
  }
  return *this;
}

ScreenDesign& ScreenDesign::horizontal(int left, int right, int row, std::uint8_t ch, std::uint8_t attr) {
  return fill(left, row, right, row, ch, attr);
}

ScreenDesign& ScreenDesign::vertical(int column, int top, int bottom, std::uint8_t ch, std::uint8_t attr) {
  return fill(column, top, column, bottom, ch, attr);
}

ScreenDesign& ScreenDesign::box(int left, int top, int right, int bottom, const BoxLines& lines,
                                std::uint8_t attr) {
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

std::vector<std::uint8_t> ScreenDesign::rows(int first, int last) const {
  first = std::max(first, 1);
  last = std::min(last, TextScreen::kRows);
  if (first > last) return {};
  auto begin = image_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first - 1) * kScreenRowBytes);
  auto end = image_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(last) * kScreenRowBytes);
  return {begin, end};
}

}  // namespace velgate
