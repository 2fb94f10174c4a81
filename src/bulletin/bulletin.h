#pragma once
#include <string>
#include <vector>

#include "platform/system.h"

namespace velgate {

// velrank OUTFILENAME
int velrankMain(System& system, std::vector<std::string> args);

}  // namespace velgate
