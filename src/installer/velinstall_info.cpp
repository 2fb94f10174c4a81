/*
 * Constant data only, no logic: the wording that describes velinstall to its user, whose steps and
 * exit codes must be kept in step with velinstallMain.
 */
#include "installer/installer.h"

namespace velgate {

// A const at namespace scope is local to its file unless an extern declaration comes first, so
// installer.h must stay included for other files to link to this object. Adjacent literals join
// without a break, so each line of the text carries its own \n.
const ProgramInfo kVelinstallProgram{
    "velinstall",
    "",
    "The Velgate installer: writes Velgate.cfg and copies the programs into place.",
    "It asks for the Velgate directory, the Maximus directory, the BBS name and\n"
    "the sysop's first and last names (Y or Return confirms, N asks again), makes\n"
    "the Velgate directory, writes Velgate.cfg there and copies velconf, velhook,\n"
    "velgate and velrank into it, from the current directory when it holds them,\n"
    "else from the directory of velinstall's own file. It takes no arguments.\n"
    "\n"
    "Exit codes: 0 installed; 1 the Velgate directory could not be made, or a\n"
    "program was missing or could not be copied (Velgate.cfg is written then);\n"
    "any other number is a DOS run-time error (Velgate.cfg not written).\n"
    "\n"
    "Settings: VELGATE_DRIVES, VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_KEYS,\n"
    "VELGATE_LOG, COMSPEC (runs the DOS commands when set).\n"
    "Terminal: 80 x 24 at least. See velinstall(1) and velgate(5).\n",
    24,
    alwaysFullScreen,
};

}  // namespace velgate
