#pragma once
#include <string>
#include <vector>

#include "platform/system.h"

namespace velgate {

// velgate NODE BAUD PORT USER DOORNAME
int velgateMain(System& system, std::vector<std::string> args);

}  // namespace velgate
