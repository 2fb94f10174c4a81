#pragma once
// The installer's screens: the title header, the introduction, and the two boxes
// every question and notice is shown in (a question box with the answer field,
// and the value box below it that shows an answer or a file name).
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/system.h"
#include "screenkit/screen_kit.h"

namespace velgate {

// Rows 1..4 of the screen and rows 5..24, as partial images for showScreenRows.
std::span<const std::uint8_t> installHeaderRows();
std::span<const std::uint8_t> installIntroductionRows();

// Clears rows 4..25 in the current colours and draws the question box over rows
// 7..11 with its answer field (columns 3..77 of row 10) blank in white on black.
// The colours are left white on black.
void showQuestionBox(System& system, std::string_view text);

// The same box three rows lower (rows 10..14, field in row 13, nothing cleared),
// showing editLines line 1 in its field without reading a key; the cursor is hidden.
void showValueBox(ScreenKit& kit, System& system, std::string_view text);

// The answer fields of the two boxes: columns 3..78 of their row.
inline constexpr int kFieldLeft = 3, kFieldRight = 78;
inline constexpr int kQuestionFieldRow = 10, kValueFieldRow = 13;

}  // namespace velgate
