#pragma once
// Start-up: the five arguments Maximus passes, the runner's own directory,
// Velgate.cfg there, and the caller: from the node's lastusNN.bbs or from
// lastuser.bbs, or from the host BBS's drop file that VELGATE_CALLER names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_text.h"
#include "platform/system.h"
#include "runner/run_state.h"

namespace velgate {

// A decimal argument as DOS's Val reads it (leading blanks, optional sign), kept
// to its low 16 bits; anything that is not a complete number gives 0.
std::int16_t argumentNumber(std::string_view text);

// The path before the runner's own file name ("velgate" or "VELGATE.EXE", in any
// letter case) as passed; empty when argument 0 names another file.
std::string programDirectoryOf(std::string_view argument0);

// The file Maximus writes the caller of task n to: "lastusNN.bbs", NN being n as
// two hexadecimal digits, for the tasks 1 to 255; none for any other node.
std::optional<std::string> taskCallerFileName(std::int16_t nodeArgument);

void readArguments(System& system, RunState& state, const std::vector<std::string>& args);
void readConfig(System& system, RunState& state);
void readCallerRecord(System& system, RunState& state);

}  // namespace velgate
