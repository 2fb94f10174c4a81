#pragma once
// velhook's screens: the intro image with its title panel, the two-pane scan
// and storing screens, and the dialogue box of the later steps. Everything is
// written through the DOS console (text window, cursor, current colours), so
// lines wrap and panes scroll as the console makes them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/screen_design.h"
#include "platform/system.h"

namespace velgate {

inline constexpr std::string_view kErrorBanner =
    "**** Error ***** Error ***** Error **** Error ***** Error ***** Error *****";
inline constexpr std::string_view kPressReturn = "Press Return To Continue";

// The intro image, rows 1 to 24; rows 1 to 4 are the title panel that the scan
// and storing screens show again.
const ScreenImage& introImage();
std::vector<std::uint8_t> titlePanelRows();
std::vector<std::uint8_t> introRows();

inline constexpr std::uint8_t kWhiteOnBlack = attribute(colour::kWhite, colour::kBlack);
inline constexpr std::uint8_t kLightGreyOnBlack = attribute(colour::kLightGrey, colour::kBlack);
inline constexpr std::uint8_t kLightCyanOnBlue = attribute(colour::kLightCyan, colour::kBlue);

// Reads keys until Return; nothing is echoed and the cursor stays.
void waitForEnter(System& system);

// A foreseen failure at the cursor: the error banner, an empty line, the
// message, and Return from the sysop.
void showErrorMessage(System& system, std::string_view message);

// Single frame in the current colours with an optional divider row (0 for
// none); the cursor ends at (left + 1, top + 1).
void drawSingleBox(System& system, int left, int top, int right, int bottom, int divider);

// A pane title on the top line of a box spanning the screen:
// from column trunc((78 - length) / 2 + 1).
void writePaneTitle(System& system, int row, std::string_view title);

// Centred in the current text window. Plain: col - 1 blanks, the text and a
// line break in the current colours. Highlighted: the text from column col of
// the current row in white on black, a line break, the colours restored.
void writeCentred(System& system, std::string_view text, bool highlight = false);

// The backdrop of 176s with the double frame of the dialogues; leaves the text
// window inside the frame (columns 12 to 69, rows 4 to 20) in light grey on black.
void showDialogBox(System& system);

// The two panes of the scan and storing screens: the latest eight lines in the
// upper one, the latest six in the lower one. `rows` counts the lines shown so far.
void showScanLine(System& system, int& rows, std::string_view text);
void showResultLine(System& system, int& rows, std::string_view text);

}  // namespace velgate
