#pragma once
// The console in a terminal, through ncursesw: the 25 x 80 cells drawn with the
// PC's 16 colours and blink, code page 437 drawn as Unicode, keys decoded by
// terminfo into DOS key pairs.
#include <memory>
#include <string>

#include "platform/console.h"

namespace velgate {

// The message shown instead of the screen while the terminal is too small.
inline constexpr const char* kTerminalTooSmall = "Velgate needs a terminal of at least 80 x 25";

// Takes over the terminal on standard input and output. Returns nullptr and sets
// `error` when there is no usable terminal. Only one may be open at a time.
std::unique_ptr<Console> openTerminalConsole(std::string& error);

}  // namespace velgate
