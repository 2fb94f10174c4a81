#pragma once
// The one main() of every program: builds the real System, runs the program's
// entry, reports an unforeseen failure as DOS did, and hands back the exit code.
#include <string>
#include <vector>

#include "platform/system.h"

namespace velgate {

using ProgramEntry = int (*)(System&, std::vector<std::string>);

int runProgramMain(int argc, char** argv, ProgramEntry entry);

// Argument 0 as a path: a bare name is looked up along `searchPath` (PATH),
// the way the shell found the program; anything else is kept as passed.
std::string programPathOf(const std::string& argument0, const char* searchPath);

// For entries and tests: runs `entry`, turning a RunError into the report line
// on the local screen and its number as exit code.
int runGuarded(System& system, std::vector<std::string> args, ProgramEntry entry);

}  // namespace velgate
