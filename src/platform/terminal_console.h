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
// The same for a program whose screens need `rows` rows (the runner's need 24).
std::string terminalTooSmallMessage(int rows);

// Takes over the terminal on standard input and output. Returns nullptr and sets
// `error` when there is no usable terminal. Only one may be open at a time.
// minimumRows (1..25): the program's screens fit in 80 columns and that many
// rows; on a terminal of that height the rows below it are not shown.
std::unique_ptr<Console> openTerminalConsole(std::string& error, int minimumRows = 25);

}  // namespace velgate
