#include "menuinst/velhook.h"

namespace velgate {

const ProgramInfo kVelhookProgram{
    "velhook",
    "MENU",
    "The Velgate menu door installer: puts a Maximus menu's doors behind the runner.",
    "Run it from the Velgate directory: it reads Velgate.cfg there, then max.ctl\n"
    "in the Maximus directory and the control files its INCLUDE lines name, and\n"
    "finds the first menu whose name contains MENU (in upper case). It lists the\n"
    "menu's door entries (options whose command contains XTERN). This build\n"
    "stops after the storing screen and changes no file.\n"
    "\n"
    "  MENU  a part of the Maximus menu's name: game finds Menu GAMES\n"
    "\n"
    "Exit codes: 0 done, the menu not located, a section too long or a file that\n"
    "could not be created; 1 no argument; 104 a control file that could not be\n"
    "opened; any other number is a DOS run-time error.\n"
    "\n"
    "Settings: VELGATE_DRIVES, VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_KEYS,\n"
    "VELGATE_LOG, COMSPEC. Terminal: 80 x 24 at least.\n"
    "See velhook(1) and velgate(5).\n",
    24,
    alwaysFullScreen,
};

}  // namespace velgate
