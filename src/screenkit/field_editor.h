#pragma once
// The one input routine of the interactive programs: a rectangular window over
// the kit's editLines (line k in row top+k-1), always in insert mode.
#include <cstdint>

#include "platform/system.h"
#include "screenkit/screen_kit.h"

namespace velgate {

// Values of ScreenKit::lastScanCode after editText returns.
namespace field_end {
inline constexpr std::uint8_t kStarted = 0x20;  // viewOnly, or nothing read yet
inline constexpr std::uint8_t kHelp = 0x3B;     // F1
inline constexpr std::uint8_t kShell = 0x3F;    // F5
inline constexpr std::uint8_t kSave = 0x44;     // F10
inline constexpr std::uint8_t kLeft = 0xFF;     // the cursor left the field (Up, Down, Return)
}  // namespace field_end

// Edits editLines in the window left..right, top..bottom (screen positions,
// 1-based). drawBox frames the window one cell outside; a framed window that
// would not fit (left < 2, top < 2, right > 79, bottom > 23) is refused at once.
// Typed text is limited to width-1 characters a line. How the edit ended is left
// in kit.lastScanCode, kit.exitedUp and kit.exitedDown.
void editText(ScreenKit& kit, System& system, int left, int top, int right, int bottom, bool drawBox,
              bool upperCase, bool allowSpaces, bool allowSymbols, bool digitsOnly);

}  // namespace velgate
