#pragma once
// The caller's link (rate, local or remote, DOOR32.SYS comm type and handle),
// worked out once at start-up, after the caller is read: the rate comes from
// argument 2 or from the host BBS's DOOR32.SYS, the comm type and handle from
// the line VELGATE_LINE names.
#include <cstdint>

#include "platform/line_backends.h"
#include "platform/system.h"
#include "runner/run_state.h"

namespace velgate {

// A rate of 0 or less is a caller at the console. A socket handed over (fd:N)
// or opened by the runner (tcp:, whose descriptor is `doorHandle`) is type 2
// with its descriptor, left open for the door; every other caller has handle 0,
// for a non-zero handle that is no socket makes a door refuse to start. A
// remote caller on a serial device or on standard input and output is type 1,
// a local one, or one on no line, 0.
CallerLink callerLink(std::int64_t rate, const LineSetting& line, int doorHandle);

// state.link from the rate already in it and the system's line.
void settleCallerLink(System& system, RunState& state);

}  // namespace velgate
