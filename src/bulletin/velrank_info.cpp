/*
 * Holds the constant descriptive text of the bulletin program, which main passes to runProgramMain
 * beside velrankMain.
 */
#include "bulletin/bulletin.h"

namespace velgate {

// The values are matched to ProgramInfo's fields by position, so their order matters. The 15 in
// the text repeats DoorRanking::kRows; change both together.
const ProgramInfo kVelrankProgram{
    "velrank",
    "OUTFILENAME",
    "The Velgate statistics bulletin: ranks the doors of doors.lck by their use.",
    "It reads doors.lck in the current directory (run it from the Velgate\n"
    "directory) and writes the 15 most opened doors as a Maximus display file.\n"
    "The file's name is OUTFILENAME in upper case, cut at its first \".BBS\", with\n"
    "\".BBS\" added: bull gives BULL.BBS, doors.txt gives DOORS.TXT.BBS.\n"
    "\n"
    "Exit codes: 0 bulletin written, 1 no argument, no doors.lck or a bulletin\n"
    "that cannot be created; any other number is a DOS run-time error.\n"
    "\n"
    "Settings: VELGATE_DRIVES, VELGATE_CONSOLE, VELGATE_SCREEN, VELGATE_LOG.\n"
    "See velrank(1) and velgate(5).\n",
};

}  // namespace velgate
