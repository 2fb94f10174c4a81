#pragma once
// Key scripts: the keys a headless or piped run is to read, written as
// whitespace-separated tokens and turned into the keys DOS would hand over.
//
//   F1 .. F10, Up, Down, Left, Right, PgUp, PgDn, Home, End, Ins, Del,
//   CtrlLeft, CtrlRight, CtrlEnd     0 followed by the scan code (one key)
//   Return (or Enter), Esc, Tab, Backspace, Space
//   CtrlA .. CtrlZ (or Ctrl+A)       bytes 1 .. 26
//   "text"                            one key for each character; \" and \\ inside
//   0x41, x41                         one key of one byte, in hex
//   Ahead                             the keys of the next token are typed ahead
//   Snapshot                          the screen file is written when the
//                                     program next waits for a key
//   # ...                             a comment up to the end of the line
//
// Key names are matched without regard to case.
//
// Keys are typed as a person types them: a key arrives (becomes waiting) only
// when the program waits for one, so discarding the waiting keys never eats
// the rest of the script. A key typed ahead arrives together with the key
// before it, without the program waiting; typed ahead at the very start of the
// script, it is waiting from the start.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velgate {

struct KeyScriptItem {
  enum class Kind { key, snapshot };
  Kind kind = Kind::key;
  // A key's DOS bytes: one character, or 0 and the scan code of an extended key.
  std::string bytes;
  bool ahead = false;

  static KeyScriptItem key(std::string bytes, bool ahead = false) { return {Kind::key, std::move(bytes), ahead}; }
  static KeyScriptItem snapshot() { return {Kind::snapshot, {}, false}; }
  bool isSnapshot() const { return kind == Kind::snapshot; }
  bool operator==(const KeyScriptItem&) const = default;
};

using KeyScript = std::vector<KeyScriptItem>;

// Throws std::runtime_error naming the first token it does not know, or an
// `Ahead` that has no key token after it.
KeyScript parseKeyScript(std::string_view script);

}  // namespace velgate
