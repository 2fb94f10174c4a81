#pragma once
// The one main() of every program: builds the real System, runs the program's
// entry, reports an unforeseen failure as DOS did, and hands back the exit code.
#include <exception>
#include <string>
#include <vector>

#include "platform/program_info.h"
#include "platform/system.h"

namespace velgate {

using ProgramEntry = int (*)(System&, std::vector<std::string>);

// With the program's info: --help and --version as the one argument are
// answered first, on standard output; the run log gets the program's lines;
// the terminal needs the info's rows. Without it, none of these.
int runProgramMain(int argc, char** argv, ProgramEntry entry, const ProgramInfo& info);
int runProgramMain(int argc, char** argv, ProgramEntry entry);

// Argument 0 as a path: a bare name is looked up along `searchPath` (PATH),
// the way the shell found the program; anything else is kept as passed.
std::string programPathOf(const std::string& argument0, const char* searchPath);

// For entries and tests: runs `entry` and ends it as every program ends: a
// ProgramExit with its message and code, a RunError with the report line and its
// number as exit code, any other failure of the program with the report line and
// the number programFaultNumber gives it. The run's line goes to the system's log.
int runGuarded(System& system, std::vector<std::string> args, ProgramEntry entry);

// Turbo Pascal's numbers for faults of a program itself: 201 for a position or
// size out of range, 203 for memory that ran out, 217 for anything else.
int programFaultNumber(const std::exception& e);

}  // namespace velgate
