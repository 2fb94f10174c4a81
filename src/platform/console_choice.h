#pragma once
// Which console a program gets, from its environment and from what its standard
// input and output are.
#include "platform/environment.h"

namespace velgate {

enum class ConsoleKind { headless, terminal, stream };

// VELGATE_LINE=stdio: the caller owns standard input and output, so the local
// console is headless. Otherwise VELGATE_CONSOLE (headless, terminal, stream)
// decides, and without it a terminal on both standard input and output.
// Throws std::runtime_error for an unknown VELGATE_CONSOLE value.
ConsoleKind chooseConsole(const Environment& environment, bool stdinIsTerminal, bool stdoutIsTerminal);

}  // namespace velgate
