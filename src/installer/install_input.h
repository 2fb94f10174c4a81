#pragma once
// The installer's two ways of reading the keyboard besides the answer fields:
// a Y/n answer, and the line read that stands for "press Return".
#include <cstddef>
#include <string>

#include "platform/system.h"

namespace velgate {

// Reads keys without echo until Y, y or Return (true) or N, n (false); every
// other key, extended keys included, is passed over.
bool askYesNo(System& system);

// Longest line the console's line read takes; further characters are dropped.
inline constexpr std::size_t kConsoleLineMax = 126;

// The console's line read: typed characters are echoed at the cursor in the
// current colours, Backspace takes the last one back, Esc the whole line, and
// Return ends the line (echoed as CR LF). Extended keys and other control keys
// are passed over.
std::string readConsoleLine(System& system);

}  // namespace velgate
