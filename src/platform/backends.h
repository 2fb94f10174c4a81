#pragma once
// Choosing the real console and caller line from the settings of the environment
// (VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_KEYS, VELGATE_LINE).
#include <memory>

#include "platform/caller_line.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace velgate {

std::unique_ptr<Console> makeConsole(const Environment& environment);
std::unique_ptr<CallerLine> makeCallerLine(const Environment& environment, TextScreen& localScreen);

}  // namespace velgate
