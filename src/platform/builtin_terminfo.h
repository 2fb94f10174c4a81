#pragma once
// The terminal description the full-screen programs fall back on when TERM
// names no usable one: an ANSI (xterm-like) terminal with 8 colours, cursor
// addressing, and the cursor and function keys as xterm sends them. Curses
// reads descriptions only from a terminfo database, so it is written out as a
// compiled entry into a private directory for as long as curses looks it up.
#include <string>
#include <string_view>

namespace velgate {

inline constexpr const char* kBuiltinTerminalName = "velgate-ansi";

// The compiled entry in the terminfo binary format (the legacy 16-bit one,
// which every curses reads).
std::string builtinTerminfoEntry();

// Why the terminal type `term` (TERM, nullptr when unset) cannot carry a
// full screen; empty when it can: it is known and can address the cursor.
std::string terminalTypeProblem(const char* term);

// While it lives, TERMINFO names a private directory holding the built-in
// entry (under both the letter and the hex directory spellings); the old
// TERMINFO and the directory are put back or removed when it goes.
class BuiltinTerminfoDirectory {
 public:
  BuiltinTerminfoDirectory() = default;
  ~BuiltinTerminfoDirectory() { remove(); }
  BuiltinTerminfoDirectory(const BuiltinTerminfoDirectory&) = delete;
  BuiltinTerminfoDirectory& operator=(const BuiltinTerminfoDirectory&) = delete;

  // False, with `error` set, when the directory cannot be made.
  bool install(std::string& error);
  void remove();

 private:
  std::string directory_;
  bool terminfoSet_ = false;
  bool hadTerminfo_ = false;
  std::string oldTerminfo_;
};

}  // namespace velgate
