/*
 * Defines the constant that describes the velhook program: its name, argument, summary, help text
 * and the two settings that follow them.
 */
#include "menuinst/velhook.h"

namespace velgate {

// The initialisers are matched by position, so their order has to follow ProgramInfo. The adjacent
// pieces of the help join into one literal with nothing between them, so a piece without its \n
// would run into the next. The height 24 also stands in the help as 80 x 24, and MENU in both the
// second string and the help; change such pairs together.
const ProgramInfo kVelhookProgram{
    "velhook",
    "MENU",
    "The Velgate menu door installer: puts a Maximus menu's doors behind the runner.",
    "Run it from the Velgate directory: it reads Velgate.cfg there, then max.ctl\n"
    "in the Maximus directory and the control files its INCLUDE lines name, and\n"
    "finds the first menu whose name contains MENU (in upper case). For each door\n"
    "entry of the menu (an option whose command word starts with Xtern) it makes\n"
    "a door record in DOORS.LCK, opens it in the door form, and points the entry\n"
    "at the runner; errorlevel doors' commands are taken out of the BBS batch\n"
    "file. The menu file and the batch file are backed up into the Velgate\n"
    "directory first; only the converted and erased lines change, every other\n"
    "byte stays. Then it runs SILT MAX -M in the Maximus directory (COMSPEC).\n"
    "On Maximus for Unix the entries become Xtern_Run with the runner's host path.\n"
    "\n"
    "  MENU  a part of the Maximus menu's name: game finds Menu GAMES\n"
    "\n"
    "Exit codes: 0 done, the menu not located, a section refused (too long, a\n"
    "line over 255 characters or with a CR in it) or a file that could not be\n"
    "created; 1 no argument; 104 a control file that could not be opened; any\n"
    "other number is a DOS run-time error.\n"
    "\n"
    "Settings: VELGATE_DRIVES, VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_KEYS,\n"
    "VELGATE_LOG, VELGATE_MAXIMUS (unix or dos), VELGATE_RUNNER, COMSPEC.\n"
    "Terminal: 80 x 24 at least.\n"
    "See velhook(1) and velgate(5).\n",
    24,
    alwaysFullScreen,
};

}  // namespace velgate
