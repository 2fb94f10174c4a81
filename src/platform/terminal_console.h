#pragma once
// The console in a terminal, through ncursesw: the 25 x 80 cells drawn with the
// PC's 16 colours and blink, code page 437 drawn as Unicode, keys decoded by
// terminfo into DOS key pairs.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/console.h"

namespace velgate {

// The message shown instead of the screen while the terminal is too small.
inline constexpr const char* kTerminalTooSmall = "Velgate needs a terminal of at least 80 x 25";
// The same for a program whose screens need `rows` rows.
std::string terminalTooSmallMessage(int rows);
// The line under it: while the screen is hidden no key acts.
inline constexpr const char* kKeysDiscarded = "Keys typed until it is larger are ignored.";

// The 25 rows of the screen on the terminal: from 25 rows on, row for row at
// the top left. On 24 rows, rows 1 to 23 as they are, and row 24 showing row
// 24 with what row 25 holds drawn over it (a hint line, "Press Return To
// Continue"), so that nothing the sysop needs is lost; the cursor on row 25
// stands on row 24. Row 25 covers the columns from one before its first cell
// that is not a blank on black to one after its last (the blanks between its
// words included); {0, -1} when it holds nothing.
std::pair<int, int> lastRowSpan(const TextScreen& screen);

struct TerminalOptions {
  // minimumRows (1..25): the program's screens fit in 80 columns and that many
  // rows; smaller, the screen is hidden behind the "too small" message and
  // every key typed meanwhile is dropped.
  int minimumRows = 25;
  // A TERM that names no usable description (unknown, unset, "dumb") gets the
  // built-in ANSI one; a line on standard error (before the screen is taken,
  // so that it stays readable) and `warning` then say so. Without it such a
  // TERM fails.
  bool builtinFallback = false;
  std::string* warning = nullptr;
  std::string programName = "velgate";  // the standard error line's prefix
};

// Takes over the terminal on standard input and output. Returns nullptr and sets
// `error` when there is no usable terminal. Only one may be open at a time.
std::unique_ptr<Console> openTerminalConsole(std::string& error, const TerminalOptions& options);

}  // namespace velgate
