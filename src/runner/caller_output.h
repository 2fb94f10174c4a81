#pragma once
// What the caller sees of a door entry: the framed banner and, on a refusal, why
// and when to come back. Everything goes through the FOSSIL driver: to the modem
// when a carrier is present, to the FOSSIL's local ANSI screen otherwise (a local
// logon).
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "runner/run_state.h"

namespace velgate {

// Initializes the FOSSIL port and learns from its status whether a caller is on line.
void openCallerLine(System& system, RunState& state);
// One line of text followed by CR LF, one character per FOSSIL call.
void sendLine(System& system, const RunState& state, std::string_view text);
// Waits until the caller has everything, with the watchdog on while it waits, so
// a caller who drops the line meanwhile reboots the node as it would in the door.
void drainOutput(System& system, const RunState& state);
void closeCallerLine(System& system, const RunState& state);

// The banner's lines, without their CR LF, as bytes of code page 437; `now` gives
// the year and the day shown for a caller's first visit. The figures are those
// standing before this entry is recorded.
std::vector<std::string> bannerLines(const RunState& state, const DateTime& now);
void showBanner(System& system, const RunState& state);

// Banner, the two refusal lines, the drain, and a pause so the caller can read them.
void showRefusal(System& system, RunState& state);
// Banner and drain.
void showGranted(System& system, RunState& state);
// The same with a banner composed beforehand (before the play was recorded).
void showGranted(System& system, RunState& state, const std::vector<std::string>& banner);

// A month's three-letter name; "" outside 1..12 so that a damaged log entry
// cannot reach past the table.
std::string_view monthName(int month);

}  // namespace velgate
