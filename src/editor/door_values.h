#pragma once
// The texts the editor shows for a door's coded fields, and what a new door holds.
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/door_record.h"

namespace velgate {

// "PCB 14  ", "PCB 12  ", "Dorinfo ", "Callinfo", "WWIV    "; "" for any other value.
std::string_view doorModeLabel(std::uint8_t doorMode);

// The drop file a door of this mode usually reads; "DORINFO1.DEF" for any other value.
std::string_view defaultDropFileName(std::uint8_t doorMode);

// The path up to and including its last backslash; "" without one.
std::string directoryPart(std::string_view path);

// "Autoexec" for any value but 0, else "No Exec ".
std::string_view directExecLabel(std::uint8_t directExec);

// The record a new door starts as.
DoorRecord newDoorDefaults();

}  // namespace velgate
