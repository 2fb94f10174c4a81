#pragma once
// The editor's stored screens, each painted once from its description onto the
// frame they share: a backdrop of light grey blocks, the red title panel, the
// black content panel, both with dark grey shadows, and the key legend on row 23.
#include <span>
#include <string_view>

#include "screenkit/screen_kit.h"

namespace velgate {

namespace editor_colours {
inline constexpr std::uint8_t kBackdrop = attribute(colour::kLightGrey, colour::kBlack);
inline constexpr std::uint8_t kShadow = attribute(colour::kDarkGrey, colour::kBlack);
inline constexpr std::uint8_t kTitlePanel = attribute(colour::kWhite, colour::kRed);
inline constexpr std::uint8_t kTitleFrame = attribute(colour::kLightCyan, colour::kRed);
inline constexpr std::uint8_t kTitleText = attribute(colour::kYellow, colour::kRed);
inline constexpr std::uint8_t kContentPanel = attribute(colour::kWhite, colour::kBlack);
inline constexpr std::uint8_t kContentFrame = attribute(colour::kLightGreen, colour::kBlack);
inline constexpr std::uint8_t kLegend = attribute(colour::kWhite, colour::kMagenta);
inline constexpr std::uint8_t kBlankRow = attribute(colour::kWhite, colour::kBlack);
inline constexpr std::uint8_t kLabel = attribute(colour::kYellow, colour::kBlack);
inline constexpr std::uint8_t kValueBar = attribute(colour::kYellow, colour::kLightGrey);
// The fields' and values' colours: black on light grey.
inline constexpr int kFieldForeground = colour::kBlack;
inline constexpr int kFieldBackground = colour::kLightGrey;
inline constexpr std::uint8_t kField = attribute(kFieldForeground, kFieldBackground);
}  // namespace editor_colours

inline constexpr std::uint8_t kFullBlock = 219;
inline constexpr std::string_view kTitleLine = "VELGATE DOOR MANAGER version 1.0";

// Key legends of row 23, entry by entry.
using Legend = std::span<const std::string_view>;
inline constexpr std::string_view kDoorListLegend[] = {"F1 Help",      "F2 Edit",  "F3 New",   "F4 Delete",
                                                       "F5 Dos Shell", "F10 Save", "Esc Abort"};
inline constexpr std::string_view kDoorFormLegend[] = {"F1 Help", "\x18\x19 To Move between Fields",
                                                       "F5 Jump to Dos", "F10 Save"};
inline constexpr std::string_view kDoorViewLegend[] = {"F1 - Help", "Press Return to See Dos Commands",
                                                       "F5 Dos Shell"};
inline constexpr std::string_view kCommandEditorLegend[] = {"F1 Help", "Enter Dos Command Use to run this door",
                                                            "F5  Dos Shell", "F10 Save"};
inline constexpr std::string_view kCommandViewLegend[] = {"Press Return to Return to main menu"};

// Row 23 across the whole width, the entries between single vertical lines,
// centred (a lone entry of 35 characters starts at column 23).
void paintLegend(ScreenDesign& design, Legend entries);

// Dark grey blocks left of and below a panel of rows top..bottom.
void paintShadow(ScreenDesign& design, int top, int bottom);

// Backdrop, title panel and the empty content panel (frame from column 7 to 74,
// rows 7 to 20), with their shadows, and the legend; rows 24-25 blank.
ScreenDesign editorFrame(Legend legend);

const ScreenImage& doorFormImage();
const ScreenImage& doorViewImage();
const ScreenImage& commandEditorImage();
const ScreenImage& commandViewImage();
const ScreenImage& contextHelpImage();

}  // namespace velgate
