/*
 * Declares velrank's program description and its entry point, whose result is the exit code.
 */
#pragma once
#include <string>
#include <vector>

#include "platform/program_info.h"
#include "platform/system.h"

namespace velgate {

extern const ProgramInfo kVelrankProgram;

// velrank OUTFILENAME
int velrankMain(System& system, std::vector<std::string> args);

}  // namespace velgate
