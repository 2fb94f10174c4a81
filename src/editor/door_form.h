#pragma once
// The door edit form, on which a door's settings are typed in field by field,
// and the door view, the same screen read-only followed by the door's commands.
#include <cstdint>

#include "editor/door_editor.h"
#include "shared/door_database.h"

namespace velgate {

// The record buffer written into the form or view image, black on light grey;
// the cursor ends at column 1, row 1.
void showDoorValues(DoorEditor& editor);

// Reads record n - 1 (n from 1), lets the sysop edit it, and writes it back
// whole, whatever key ended the form: there is no way to abandon the changes.
// Times Open is written as the form holds it.
void editDoorForm(DoorEditor& editor, DoorDatabase& database, std::int64_t n);

// Record n - 1 shown read-only, then its command lines; writes nothing.
void viewDoor(DoorEditor& editor, const DoorDatabase& database, std::int64_t n);

// The form's fields by step (1 to 10) on the record buffer; each leaves how it
// ended in the kit's lastScanCode, exitedUp and exitedDown, and a field that
// showed its help sets helpShown.
void runFormField(DoorEditor& editor, int step);

}  // namespace velgate
