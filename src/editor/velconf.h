#pragma once
// velconf, the sysop's door setup editor: the door database in the current
// directory, a backup of it taken at the start, the door list, and the two
// ways out: F10 keeps every change, Esc puts the database back as it was.
#include <string>
#include <string_view>
#include <vector>

#include "platform/program_info.h"
#include "platform/system.h"
#include "shared/door_database.h"

namespace velgate {

inline constexpr std::string_view kDoorsName = "DOORS.LCK";
inline constexpr std::string_view kBackupName = "DOORS.BAK";
// The backup is written under this name first and renamed into place whole.
inline constexpr std::string_view kBackupTempName = "Doorsbak.$$$";

// DOORS.LCK (in any letter case) open for reading and writing; a missing one
// is created holding the sample door.
DoorDatabase openDoorDatabase(FileSystem& files);

// DOORS.BAK := a copy of the database, record by record.
void makeBackup(DoorDatabase& database, FileSystem& files);

// The database := DOORS.BAK, through a new file renamed over it, so that a
// DOORS.BAK that cannot be read leaves the database as it stands.
void restoreFromBackup(DoorDatabase& database, FileSystem& files);

// --help, --version, the run log's name and the terminal it needs.
extern const ProgramInfo kVelconfProgram;

// The program: without arguments the editor, exit code 0 after F10 and after
// Esc; with them a door command (door_commands.h).
int velconfMain(System& system, std::vector<std::string> args);

}  // namespace velgate
