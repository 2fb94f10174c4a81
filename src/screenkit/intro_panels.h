#pragma once
// What the introduction screens of the installer and of velhook share, painted
// onto their stored images: the shadowed panel and the lines on what Velgate does.
#include <cstdint>

#include "platform/screen_design.h"

namespace velgate {

// A panel over columns 1..79 of rows top..bottom, filled and framed with single
// lines, and its block shadow: a lower half block beside the top row, full
// blocks down column 80 and upper half blocks along the row below.
void shadowedPanel(ScreenDesign& design, int top, int bottom, std::uint8_t fillAttr, std::uint8_t frameAttr);

// "What will Velgate do ?" on row 14 in the heading's colours and its
// paragraph on rows 15 to 22, from column 4 (the paragraph's first line from 6).
void whatVelgateDoes(ScreenDesign& design, std::uint8_t textAttr, std::uint8_t headingAttr);

}  // namespace velgate
