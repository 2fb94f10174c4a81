#pragma once
// Choosing the real console, caller line and run log's place from the settings
// of the environment (VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_KEYS,
// VELGATE_LINE, VELGATE_LOG).
#include <memory>
#include <string>
#include <vector>

#include "platform/caller_line.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/line_backends.h"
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

// Whether standard error is open and not the caller's line itself: what the
// choices below ask, once per program (see their forms that take the answer).
bool standardErrorIsFree(const LineSetting& line);

// Where a program's log goes: the file of VELGATE_LOG; without it standard
// error, unless the console is a terminal (the messages are on its screen and
// a line there would tear it) or standard error is the caller's line itself.
RunLog::Sink chooseLogSink(std::string_view logSetting, bool terminalConsole, const LineSetting& line);
// Where notices go besides the log: standard error when the log is a file and
// standard error is neither a terminal console nor the caller's line; none
// otherwise (without VELGATE_LOG the log itself is already there).
RunLog::Sink chooseEchoSink(std::string_view logSetting, bool terminalConsole, const LineSetting& line);

// A program on a terminal without VELGATE_LOG: its screen shows the message
// only, while the log's line would also name the host path tried and what to
// check. True when that line should be written to standard error once the
// terminal is given back: no log file is set and standard error is not the
// caller's line.
bool wantsTerminalAfterword(std::string_view logSetting, bool terminalConsole, const LineSetting& line);
// The same three with standardErrorIsFree's answer.
RunLog::Sink chooseLogSink(std::string_view logSetting, bool terminalConsole, bool standardErrorFree);
RunLog::Sink chooseEchoSink(std::string_view logSetting, bool terminalConsole, bool standardErrorFree);
bool wantsTerminalAfterword(std::string_view logSetting, bool terminalConsole, bool standardErrorFree);

}  // namespace velgate
