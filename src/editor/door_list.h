#pragma once
// velconf's door list: ten rows of the door database under a highlight bar,
// from which the sysop views, edits, adds and deletes doors. Only the rows on
// the screen are ever read: the program keeps no list of doors, so a database
// of 32767 doors pages as fast as one of ten.
#include <cstdint>

#include "editor/action_keys.h"
#include "editor/door_editor.h"
#include "shared/door_database.h"

namespace velgate {

inline constexpr int kListRows = 10;
// The temporary file a deletion and an undo write the new database into.
inline constexpr std::string_view kDoorsTempName = "Doors.$$$";

// The door list's state for one run of velconf.
struct DoorList {
  DoorList(DoorEditor& doorEditor, DoorDatabase& doors)
      : editor(doorEditor), database(doors), doorCount(doors.count()) {}

  DoorEditor& editor;
  DoorDatabase& database;
  // Records in the database: taken from the file at the start, then counted
  // along with the doors the list adds and deletes.
  std::int64_t doorCount;
  // The highlighted door, 1-based; the record number shown on list row 1, 0-based.
  std::int64_t currentDoor = 1;
  std::int64_t topIndex = 0;
  bool abortRequested = false;
};

const ScreenImage& doorListImage();
const ScreenImage& deleteConfirmationImage();

// Row r (1..10) is screen row 9 + r.
void clearListRow(DoorList& list, int r);
// The record buffer on row r, highlighted when it is the current door's row.
void drawListRow(DoorList& list, int r);
// Rows 1..10 from record topIndex on, as far as the file holds records; the
// rows after the last record are left as they are.
void fillListPage(DoorList& list);
void redrawDoorList(DoorList& list);
void showListHint(DoorList& list);

void moveDown(DoorList& list);
void moveUp(DoorList& list);
void pageUp(DoorList& list);
void pageDown(DoorList& list);

// F3: a door with the new-door values appended and opened in the form.
void newDoor(DoorList& list);
// F4: the highlighted door removed once the sysop confirms with "Y"; the last
// remaining door is never deleted.
void deleteHighlightedDoor(DoorList& list);
// The question over the list; true for "Y" or "y". Reads one byte: of an
// extended key the second code stays waiting for the list.
bool confirmDelete(DoorList& list);
// The database rewritten without the current door, through the temporary file.
void deleteDoor(DoorList& list);

// One key of the list; false once the list is left (F10, Esc).
bool actOnListKey(DoorList& list, ActionCode code);
// The list from its first drawing to F10 or Esc.
void runDoorList(DoorList& list);

}  // namespace velgate
