#include "editor/velconf.h"

namespace velgate {

const ProgramInfo kVelconfProgram{
    "velconf",
    "",
    "The Velgate door setup editor: edits the door database doors.lck.",
    "Run it from the Velgate directory: it edits DOORS.LCK there (in any letter\n"
    "case), creating one that holds a sample door when there is none, and copies\n"
    "it to DOORS.BAK first. It takes no arguments and reads no configuration.\n"
    "\n"
    "Keys on the door list: Up, Down, PgUp, PgDn move; Return views a door;\n"
    "F1 help; F2 edits, F3 adds, F4 deletes a door; F5 a DOS shell (COMSPEC);\n"
    "F10 leaves keeping every change; Esc leaves putting DOORS.BAK back.\n"
    "\n"
    "Exit codes: 0 after F10 and after Esc; any other number is a DOS run-time\n"
    "error.\n"
    "\n"
    "Settings: VELGATE_DRIVES, VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_KEYS,\n"
    "VELGATE_LOG, COMSPEC (the DOS shell). Terminal: 80 x 24 at least.\n"
    "See velconf(1) and velgate(5).\n",
    24,
    fullScreenWithoutArguments,
};

}  // namespace velgate
