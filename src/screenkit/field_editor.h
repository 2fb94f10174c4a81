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

// What a field accepts and how it is shown. Letters and digits are always typed,
// except that digitsOnly keeps the letters (and the symbols) out.
struct EditOptions {
  // Frame the window one cell outside it.
  bool drawBox = false;
  // Letters typed and lines shown come out in upper case.
  bool upperCase = false;
  // With upperCase: a line that starts with "/" is a host path, whose letters
  // stay as typed (on POSIX, case tells files apart).
  bool hostPathKeepsCase = false;
  bool allowSpaces = false;
  // The printable ASCII characters that are neither letters, digits nor the space.
  bool allowSymbols = false;
  bool digitsOnly = false;
};

// Edits editLines in the window left..right, top..bottom (screen positions,
// 1-based). A framed window that would not fit (left < 2, top < 2, right > 79,
// bottom > 23) is refused at once. Typed text is limited to width-1 characters
// a line. How the edit ended is left in kit.lastScanCode, kit.exitedUp and
// kit.exitedDown.
void editText(ScreenKit& kit, System& system, int left, int top, int right, int bottom,
              const EditOptions& options);

}  // namespace velgate
