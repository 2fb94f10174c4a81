#pragma once
// Choosing the real console and caller line from the settings of the environment
// (VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_KEYS, VELGATE_LINE).
#include <memory>
#include <string>
#include <vector>

#include "platform/caller_line.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/run_log.h"

namespace velgate {

struct ConsoleNeeds {
  // The terminal height the program's screens need (80 columns always).
  int minimumRows = TextScreen::kRows;
  // A full-screen program never gets the line-buffered stream by accident: an
  // unusable TERM gets the built-in terminal description, and with no terminal
  // at all it refuses (std::runtime_error) unless VELGATE_CONSOLE or
  // VELGATE_KEYS asks for a console without one.
  bool fullScreen = false;
  std::string programName = "velgate";
};

// `notes` gets why a terminal was not used when one was expected (an unknown
// TERM), or that the built-in description stands in for TERM's, for the run log.
std::unique_ptr<Console> makeConsole(const Environment& environment, const ConsoleNeeds& needs,
                                     std::vector<std::string>* notes = nullptr);
inline std::unique_ptr<Console> makeConsole(const Environment& environment, int minimumRows = TextScreen::kRows,
                                            std::vector<std::string>* notes = nullptr) {
  return makeConsole(environment, ConsoleNeeds{minimumRows, false, "velgate"}, notes);
}

// The refusal of a full-screen program that has no terminal.
std::string noTerminalMessage(const std::string& programName);
// The log gets a warning for a VELGATE_LINE that does not parse, a descriptor
// that is not open and a device that cannot be opened; the line is then the
// same as before: none, or one on which no caller is ever present.
std::unique_ptr<CallerLine> makeCallerLine(const Environment& environment, TextScreen& localScreen,
                                           RunLog* log = nullptr);

}  // namespace velgate
