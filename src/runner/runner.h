#pragma once
#include <string>
#include <vector>

#include "platform/program_info.h"
#include "platform/system.h"

namespace velgate {

// --help, --version, the log's name and the terminal the runner needs (its
// status screen is rows 1-14, so 80 x 24 will do).
extern const ProgramInfo kVelgateProgram;

// velgate NODE BAUD PORT USER DOORNAME
int velgateMain(System& system, std::vector<std::string> args);

}  // namespace velgate
