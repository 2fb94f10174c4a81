/*
 * Paints parts of a screen into a ScreenDesign passed in by the caller, and keeps no state between
 * calls. The panel takes its rows from the caller, while the text stands on fixed rows. A panel
 * covering those rows has to be painted first, since its fill blanks them.
 */
#include "screenkit/intro_panels.h"

#include <string_view>

namespace velgate {

namespace {
constexpr std::uint8_t kLowerHalfBlock = 220, kFullBlock = 219, kUpperHalfBlock = 223;
constexpr std::uint8_t kShadowAttr = attribute(colour::kLightBlue, colour::kBlack);
}  // namespace

void shadowedPanel(ScreenDesign& design, int top, int bottom, std::uint8_t fillAttr, std::uint8_t frameAttr) {
  // The shadow takes column 80 and row bottom + 1, so a panel ending on row 22 needs row 23 too.
  design.fill(1, top, 79, bottom, ' ', fillAttr)
      .box(1, top, 79, bottom, kSingleBoxLines, frameAttr)
      .cell(80, top, kLowerHalfBlock, kShadowAttr)
      .vertical(80, top + 1, bottom, kFullBlock, kShadowAttr)
      .horizontal(2, 80, bottom + 1, kUpperHalfBlock, kShadowAttr);
}

void whatVelgateDoes(ScreenDesign& design, std::uint8_t textAttr, std::uint8_t headingAttr) {
  design.text(4, 14, "What will Velgate do ?", headingAttr);
  static constexpr std::string_view kParagraph[] = {
      "Velgate is a an all in one door manager, it will let you control access",
      "to your doors through various parameters such as how many time a day you",
      "wish to let a user play such and such door, how long the user is allowed",
      "everytime he uses a specific door, how long does the user will wait prior",
      "to re-entering the same door. It will provide you with Doors statistics",
      "in the form of bulletins that can be place online.  The most attractive",
      "feature of Velgate is that it can generate all the usual door interface",
      "files such as dorinfo1.def, Pcboard v14, WWIV chain.txt and more.",
  };
  int row = 15;
  for (std::string_view line : kParagraph) {
    // At 71 characters the indented first line ends in column 76, inside a frame at column 79.
    design.text(row == 15 ? 6 : 4, row, line, textAttr);
    ++row;
  }
}

}  // namespace velgate
