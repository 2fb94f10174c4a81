/*
 * Cuts a band of whole rows out of a painted image, whose size is checked against the text screen
 * at compile time.
 */
#include "platform/screen_design.h"

#include <algorithm>

#include "platform/text_screen.h"

namespace velgate {

static_assert(kScreenImageBytes == TextScreen::kRows * kScreenRowBytes);
static_assert(kScreenRowBytes == TextScreen::kColumns * 2);

std::vector<std::uint8_t> ScreenDesign::rows(int first, int last) const {
  first = std::max(first, 1);
  last = std::min(last, TextScreen::kRows);
  if (first > last) return {};
  // Rows count from 1 and the end is exclusive: rows 2..3 are bytes 160 to 479.
  auto begin = image_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first - 1) * kScreenRowBytes);
  auto end = image_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(last) * kScreenRowBytes);
  return {begin, end};
}

}  // namespace velgate
