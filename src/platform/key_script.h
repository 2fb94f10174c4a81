#pragma once
// Key scripts: the keys a headless or piped run is to read, written as
// whitespace-separated tokens and turned into the bytes DOS would hand over.
//
//   F1 .. F10, Up, Down, Left, Right, PgUp, PgDn, Home, End, Ins, Del,
//   CtrlLeft, CtrlRight, CtrlEnd     0 followed by the scan code
//   Return (or Enter), Esc, Tab, Backspace, Space
//   CtrlA .. CtrlZ (or Ctrl+A)       bytes 1 .. 26
//   "text"                            its characters; \" and \\ inside
//   0x41, x41                         one byte in hex
//   # ...                             a comment up to the end of the line
//
// Key names are matched without regard to case.
#include <string>
#include <string_view>

namespace velgate {

// Throws std::runtime_error naming the first token it does not know.
std::string parseKeyScript(std::string_view script);

}  // namespace velgate
