#pragma once
// Waiting on the caller's line with a limit. A line that takes no byte for
// kLineStallLimitMs counts as a lost carrier: a full socket, a pipe nobody
// reads or a modem held back by flow control must not keep the runner, and the
// node with it, waiting without end.
namespace velgate {

inline constexpr int kLineStallLimitMs = 30000;

enum class LineRoom { ready, stalled, closed };

// Until one more byte fits on fd (a pipe, socket or terminal), at most limitMs.
LineRoom waitForLineRoom(int fd, int limitMs);

// Until a terminal has sent all it holds. False when it sent nothing for
// limitMs (what it still holds is then dropped, so that closing it cannot wait).
bool drainTerminal(int fd, int limitMs);

}  // namespace velgate
