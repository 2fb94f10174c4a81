#pragma once
#include <string>
#include <vector>

#include "platform/program_info.h"
#include "platform/system.h"

namespace velgate {

// --help, --version, the run log's name and the terminal it needs.
extern const ProgramInfo kVelinstallProgram;

// velinstall (no arguments): asks for the Velgate and Maximus directories, the
// BBS name and the sysop's names, makes the Velgate directory, writes
// Velgate.cfg there and copies the four programs into it.
//
// Exit codes: 0 installed; 1 the Velgate directory could not be made, or a
// program was missing or could not be copied (Velgate.cfg is written then);
// N a run-time error (Velgate.cfg not writable).
int velinstallMain(System& system, std::vector<std::string> args);

}  // namespace velgate
