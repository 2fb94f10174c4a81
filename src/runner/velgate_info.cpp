/*
 * Holds the runner's name, argument line, summary and help text as one constant record; nothing is
 * computed here. The help repeats facts that other code decides, so both have to change together.
 */
#include "runner/runner.h"

namespace velgate {

// The argument order is the one readArguments expects, and exit codes 1, 2 and 4 are those the
// start-up tests check. The adjacent literals join into one string, so a help line ends where its
// \n stands, not where the source line does.
const ProgramInfo kVelgateProgram{
    "velgate",
    "NODE BAUD PORT USER DOORNAME",
    "The Velgate door runner: lets the caller on line into a door when its limits allow.",
    "The BBS starts it for each door entry (Maximus: velgate %k %b %P %u DOORNAME).\n"
    "It reads Velgate.cfg from the directory of its own program file, the caller\n"
    "from LASTUSnn.BBS or lastuser.bbs in the Maximus directory (or from the host\n"
    "BBS's drop file named by VELGATE_CALLER), and the door from doors.lck in the\n"
    "Velgate directory; it shows the caller the door's banner, writes the door's\n"
    "drop file and, for a door set to Autoexec, runs its commands.\n"
    "\n"
    "  NODE      the node number (0 counts as 1)\n"
    "  BAUD      the caller's connection rate, 0 for a local caller\n"
    "  PORT      the COM port, 1 for COM1\n"
    "  USER      the caller's user number\n"
    "  DOORNAME  the door's name in doors.lck (8 characters, upper-cased)\n"
    "\n"
    "Exit codes: 0 entry granted, 1 refused or a set-up error, 2 lastuser.bbs\n"
    "missing, 3 a drop file that cannot be created, 4 Velgate.cfg missing, 200\n"
    "an unknown drop-file kind or rate; any other number is a DOS run-time error.\n"
    "\n"
    "Settings: VELGATE_DRIVES (drive map), VELGATE_LINE (the caller's line),\n"
    "VELGATE_CALLER (the caller from a host BBS's drop file),\n"
    "VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_KEYS (the local console),\n"
    "VELGATE_LOG (the run log), COMSPEC (runs the door's commands).\n"
    "Terminal: 80 x 24 at least. See velgate(1) and velgate(5).\n",
    24,
};

}  // namespace velgate
