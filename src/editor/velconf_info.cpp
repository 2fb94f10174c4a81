/*
 * Supplies the constant data that describes velconf to the code that starts it: its name, its
 * usage line, its help text and the two functions that judge a command line. Nothing runs here;
 * the object is only read. velconf.h has to be included, because its extern declaration gives this
 * namespace-scope const external linkage; without it the name would be local to this file.
 */
#include "editor/door_commands.h"
#include "editor/velconf.h"

namespace velgate {

// The help is plain text that nothing checks against the code, so a changed key, field or exit
// code must be changed here by hand. Adjacent literals join into one string, hence the \n that
// ends each printed line. DOORS.BAK is left alone by door commands because velconfMain tests
// isDoorCommandLine, also handed over here, and returns before it opens or backs up the database.
const ProgramInfo kVelconfProgram{
    "velconf",
    "[COMMAND [ARGUMENTS]]",
    "The Velgate door setup editor: edits the door database doors.lck.",
    "Run it from the Velgate directory: it edits DOORS.LCK there (in any letter\n"
    "case), creating one that holds a sample door when there is none, and copies\n"
    "it to DOORS.BAK first. Without a command it is the full-screen editor and\n"
    "reads no configuration.\n"
    "\n"
    "Keys on the door list: Up, Down, PgUp, PgDn move; Return views a door;\n"
    "F1 help; F2 edits, F3 adds, F4 deletes a door; F5 a DOS shell (COMSPEC);\n"
    "F10 leaves keeping every change; Esc leaves putting DOORS.BAK back.\n"
    "\n"
    "Door commands, for scripts (no screen; DOORS.BAK is left alone):\n"
    "  list [--json]                   one line per door, or a JSON array\n"
    "  show NAME [--json]              every field of one door\n"
    "  add NAME [--FIELD VALUE]...     a new door; what is not given as a new\n"
    "                                  door from F3 has it\n"
    "  set NAME FIELD=VALUE...         changes fields of one door\n"
    "  delete NAME                     removes one door\n"
    "  export [--json] [FILE]          the database as JSON (FILE, else standard\n"
    "                                  output)\n"
    "  import FILE [--replace|--merge] the database from such a file: --replace\n"
    "                                  makes it the file's doors, --merge adds and\n"
    "                                  updates doors by name and keeps the others\n"
    "Fields: name (1-8 letters and digits, stored in capitals), plays, wait,\n"
    "minutes (1-99), times-opened (0-32767), stats (20 characters), exec (yes or\n"
    "no), dropfile (DORINFO, CALLINFO, CHAIN, PCB12, PCB14), output (42\n"
    "characters, no blanks), command (127 characters; once per line, at most 10),\n"
    "command1 ... command10 (one line).\n"
    "\n"
    "Exit codes: the editor 0 after F10 and after Esc; a door command 0 when done,\n"
    "1 for no such door (or one that exists already, or no DOORS.LCK), 2 for a\n"
    "bad command line or value (nothing is written then); any other number is a\n"
    "DOS run-time error.\n"
    "\n"
    "Settings: VELGATE_DRIVES, VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_KEYS,\n"
    "VELGATE_LOG, COMSPEC (the DOS shell). Terminal: 80 x 24 at least.\n"
    "See velconf(1) and velgate(5).\n",
    24,
    fullScreenWithoutArguments,
    isDoorCommandLine,
};

}  // namespace velgate
