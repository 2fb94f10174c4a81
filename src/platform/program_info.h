#pragma once
// What a program tells about itself: --help and --version, the name in the run
// log, and the smallest terminal its screens fit. Each program keeps its own
// (velgate's is in src/runner/velgate_info.cpp) and hands it to runProgramMain.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"

namespace velgate {

struct ProgramInfo {
  std::string_view name;       // "velrank": the command, the run log's program name
  std::string_view synopsis;   // the arguments as in the man page: "OUTFILENAME"
  std::string_view summary;    // one line: what the program is for
  std::string_view details;    // the rest of --help, each line ending in "\n"
  // Rows of the terminal the program's screens need; 80 columns always.
  int minimumRows = TextScreen::kRows;
  // Whether the run with these arguments (argument 0 included) is full-screen:
  // it needs a terminal, and gets the built-in description for an unusable
  // TERM. None: never.
  bool (*fullScreen)(const std::vector<std::string>& args) = nullptr;
  // A command line that prints and ends without a screen (velconf's door
  // commands): such a run gets a console that never takes the terminal.
  bool (*withoutScreen)(const std::vector<std::string>& args) = nullptr;
};

// For ProgramInfo::fullScreen.
inline bool alwaysFullScreen(const std::vector<std::string>&) { return true; }
inline bool fullScreenWithoutArguments(const std::vector<std::string>& args) { return args.size() <= 1; }

// The version of the Velgate programs, as the build gives it ("1.0").
std::string_view velgateVersion();

// "Usage: velrank OUTFILENAME" ... as --help prints it.
std::string helpText(const ProgramInfo& info);
// "velrank (Velgate) 1.0" ...
std::string versionText(const ProgramInfo& info);

// --help or --version as the one argument: the text to print on standard
// output; nothing for any other command line, which keeps its own meaning.
bool isInfoRequest(const std::vector<std::string>& args);
std::string infoRequestText(const ProgramInfo& info, const std::vector<std::string>& args);

}  // namespace velgate
