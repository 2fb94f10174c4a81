#pragma once
// velconf's command-line mode: the door database of the current directory
// listed, shown, changed and moved to and from door files by scripts, with the
// same locks as the editor and the runners, so that runners counting entries
// meanwhile lose none and no program ever sees half a database.
//
//   list [--json]                 show NAME [--json]
//   add NAME [--FIELD VALUE]...   set NAME FIELD=VALUE...    delete NAME
//   export [--json] [FILE]        import FILE [--replace|--merge]
#include <ostream>
#include <string>
#include <vector>

#include "platform/system.h"

namespace velgate {

namespace door_command_exit {
inline constexpr int kDone = 0;
// The door named is not there (or, for add, is there already), or there is
// no door database to read.
inline constexpr int kNoSuchDoor = 1;
// A command line or a value velconf does not take; nothing was written.
inline constexpr int kBadValue = 2;
}  // namespace door_command_exit

// Arguments after the program's name make a door command; without any,
// velconf is the full-screen editor.
bool isDoorCommandLine(const std::vector<std::string>& args);

// Runs one door command; what it prints goes to `out`, its messages to `err`.
// A failing file operation is reported on `err` as the run-time error it is
// and ends the command with that number.
int runDoorCommand(System& system, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velgate
