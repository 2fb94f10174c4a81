/*
 * Draws and runs the table of doors, a ten-row window onto the door database with one row
 * highlighted. Two numbers hold the position, currentDoor counted from 1 and topIndex counted from
 * 0, so row r shows record topIndex + r - 1 and is highlighted when topIndex + r equals
 * currentDoor. runDoorList draws the screen and passes keys to actOnListKey, whose handlers move
 * those numbers first and then redraw from the file. Rows pass through the editor's one record
 * buffer, so a record must be read before its row is drawn.
 */
#include "editor/door_list.h"

#include <algorithm>
#include <string>

#include "editor/context_help.h"
#include "editor/counted_text.h"
#include "editor/door_form.h"
#include "editor/door_values.h"
#include "editor/editor_screens.h"
#include "editor/editor_shell.h"

namespace velgate {

namespace {

using namespace editor_colours;

constexpr std::uint8_t kTeeDown = 194, kTeeUp = 193, kTeeRight = 195, kTeeLeft = 180, kCross = 197;
constexpr std::uint8_t kVerticalLine = 179, kHorizontalLine = 196;

// The five cells of a data row: first column and width. The vertical lines
// between them stand at columns 20, 36, 50 and 61.
struct ListCell {
  int left, width;
};
constexpr ListCell kNameCell{8, 12}, kPlaysCell{21, 15}, kLengthCell{37, 13}, kWaitCell{51, 10}, kModeCell{62, 12};
constexpr ListCell kCells[] = {kNameCell, kPlaysCell, kLengthCell, kWaitCell, kModeCell};
constexpr int kColumnLines[] = {20, 36, 50, 61};

// Screen row 9 is the rule under the headings, so list rows 1 to 10 fall on screen rows 10 to 19,
// right above the bottom line on row 20.
constexpr int kFirstListScreenRow = 9;
constexpr int kHintRow = 24;
constexpr std::string_view kListHint = "         Use Arrow to move Highlight.  Press Return to see Door setting";

ScreenImage buildDoorListImage() {
  ScreenDesign d = editorFrame(kDoorListLegend);
  d.horizontal(8, 73, 9, kHorizontalLine, kContentFrame);
  d.cell(7, 9, kTeeRight, kContentFrame);
  d.cell(74, 9, kTeeLeft, kContentFrame);
  // The joints go in after the lines they sit on: the cross on row 9 has to replace both the rule
  // and the vertical line drawn through that cell.
  for (int column : kColumnLines) {
    d.cell(column, 7, kTeeDown, kContentFrame);
    d.vertical(column, 8, 19, kVerticalLine, kContentFrame);
    d.cell(column, 9, kCross, kContentFrame);
    d.cell(column, 20, kTeeUp, kContentFrame);
  }
  d.text(9, 8, "Door Names", kLabel);
  d.text(22, 8, "Times Per Day", kLabel);
  d.text(38, 8, "Play Length", kLabel);
  d.text(52, 8, "Min Wait", kLabel);
  d.text(63, 8, "Door Mode", kLabel);
  return d.image();
}

ScreenImage buildDeleteConfirmationImage() {
  ScreenDesign d = editorFrame(kCommandEditorLegend);
  // The backdrop goes down first, over the full width, so that nothing of the content panel or its
  // shadow shows around the smaller red panel. Row 12 stays blank for the door's name, which
  // confirmDelete writes.
  d.fill(1, 7, 80, 22, kFullBlock, kBackdrop);
  d.fill(6, 10, 75, 14, ' ', kTitlePanel);
  d.box(7, 10, 74, 14, kDoubleBoxLines, kTitleFrame);
  paintShadow(d, 10, 14);
  const std::uint8_t text = attribute(colour::kLightGreen, colour::kRed);
  d.text(14, 11, "You have selected to delete the following Door setup.", text);
  d.text(17, 13, "Press (Y)es to delete, or any other key to abort", text);
  return d.image();
}

int screenRowOf(int r) { return kFirstListScreenRow + r; }

// The text padded with blanks on the right to the cell's width.
std::string cellText(const ListCell& cell, int leading, std::string_view text) {
  std::string s(static_cast<std::size_t>(leading), ' ');
  s += text;
  // Pads but never cuts: a text longer than the cell would run on past its right edge. With 7
  // leading blanks, "3" in the 15-column cell gets 7 more blanks behind it.
  s.resize(std::max(s.size(), static_cast<std::size_t>(cell.width)), ' ');
  return s;
}

bool isHighlighted(const DoorList& list, int r) { return list.topIndex + r == list.currentDoor; }

// The record shown on row r, read into the record buffer and drawn anew.
void refreshRow(DoorList& list, int r) {
  list.editor.record = list.database.read(list.topIndex + r - 1);
  clearListRow(list, r);
  drawListRow(list, r);
}

void redrawAll(DoorList& list) {
  // The image covers the whole screen, hint row included, so the hint and the rows can only follow
  // it.
  redrawDoorList(list);
  showListHint(list);
  fillListPage(list);
}

// A door list without doors has none to view, edit or delete.
bool hasDoors(const DoorList& list) { return list.doorCount > 0 && list.database.count() > 0; }

// Puts the wanted door on row 1, whatever row the highlight was on. The rows are cleared first
// because fillListPage leaves those after the last record alone: with 12 doors, paging to door 11
// fills two rows, and eight old ones would otherwise remain.
void pageTo(DoorList& list, std::int64_t door) {
  list.currentDoor = std::max<std::int64_t>(door, 1);
  list.topIndex = list.currentDoor - 1;
  for (int r = 1; r <= kListRows; ++r) clearListRow(list, r);
  fillListPage(list);
}

}  // namespace

const ScreenImage& doorListImage() {
  static const ScreenImage image = buildDoorListImage();
  return image;
}

const ScreenImage& deleteConfirmationImage() {
  static const ScreenImage image = buildDeleteConfirmationImage();
  return image;
}

void clearListRow(DoorList& list, int r) {
  System& system = list.editor.system;
  setTextColours(system, colour::kLightCyan, colour::kBlack);
  // Cell by cell rather than as one long blank, which would wipe out the vertical lines between
  // the cells.
  for (const ListCell& cell : kCells)
    writeAt(system, cell.left, screenRowOf(r), std::string(static_cast<std::size_t>(cell.width), ' '));
}

void drawListRow(DoorList& list, int r) {
  System& system = list.editor.system;
  const DoorRecord& door = list.editor.record;
  const int row = screenRowOf(r);
  const std::string plays = std::to_string(door.playsPerDay);
  const std::string length = std::to_string(door.playLength);
  const std::string wait = std::to_string(door.minWait);
  const std::string_view mode = doorModeLabel(door.doorMode);
  // The highlighted texts are padded to the full cell so that the red forms an unbroken bar within
  // each cell.
  if (isHighlighted(list, r)) {
    setTextColours(system, colour::kLightCyan, colour::kRed);
    writeAt(system, kNameCell.left, row, cellText(kNameCell, 2, textOf(door.name)));
    writeAt(system, kPlaysCell.left, row, cellText(kPlaysCell, 7, plays));
    writeAt(system, kLengthCell.left, row, cellText(kLengthCell, 5, length));
    writeAt(system, kWaitCell.left, row, cellText(kWaitCell, 4, wait));
    writeAt(system, kModeCell.left, row, cellText(kModeCell, 2, mode));
  } else {
    setTextColours(system, colour::kLightCyan, colour::kBlack);
    // Only the text is written here, so the row must have been cleared before. Each column is the
    // cell's left edge plus the leading blanks used above, for example 21 + 7 = 28, which keeps a
    // text in place when the highlight comes or goes.
    writeAt(system, 10, row, textOf(door.name));
    writeAt(system, 28, row, plays);
    writeAt(system, 42, row, length);
    writeAt(system, 55, row, wait);
    writeAt(system, 64, row, mode);
  }
}

void fillListPage(DoorList& list) {
  const std::int64_t records = list.database.count();
  // Afterwards the record buffer holds the last row drawn, not necessarily the highlighted door.
  for (int r = 1; r <= kListRows && list.topIndex + r - 1 < records; ++r) refreshRow(list, r);
}

void redrawDoorList(DoorList& list) {
  showScreenImage(list.editor.kit, list.editor.system, doorListImage());
  for (int r = 1; r <= kListRows; ++r) clearListRow(list, r);
}

void showListHint(DoorList& list) {
  System& system = list.editor.system;
  setTextColours(system, colour::kYellow, colour::kBlack);
  writeAt(system, 1, kHintRow, kListHint);
  system.screen().clearToEndOfLine();
}

void moveDown(DoorList& list) {
  // The highlight's row, kept within 1 to 10 by all the moves.
  const auto r = static_cast<int>(list.currentDoor - list.topIndex);
  if (r < kListRows) {
    if (list.currentDoor >= list.database.count()) return;
    ++list.currentDoor;
    // The old row is cleared before it is drawn plain, so that none of the
    // highlight's red stays between its texts.
    refreshRow(list, r);
    // currentDoor has already moved on, so row r was drawn plain and this one comes out red.
    refreshRow(list, r + 1);
  } else {
    if (list.currentDoor >= list.doorCount) return;
    ++list.currentDoor;
    // Both numbers grow by one, so the highlight stays on row 10 while the doors shift up: from
    // door 10 with topIndex 0 to door 11 with topIndex 1.
    ++list.topIndex;
    fillListPage(list);
  }
}

void moveUp(DoorList& list) {
  const auto r = static_cast<int>(list.currentDoor - list.topIndex);
  if (r > 1) {
    --list.currentDoor;
    refreshRow(list, r);
    refreshRow(list, r - 1);
  } else if (list.topIndex > 0) {
    --list.currentDoor;
    --list.topIndex;
    // No clearing is needed on the way up: each record moves one row down and overwrites what
    // stood there.
    fillListPage(list);
  }
}

// May ask for a door below 1, which pageTo raises to 1: from door 5 the request is -5.
void pageUp(DoorList& list) { pageTo(list, list.currentDoor - 10); }

// Near the end the last door moves to row 1: with 12 doors, PgDn goes from 1 to 11 and then to 12.
void pageDown(DoorList& list) { pageTo(list, std::min(list.currentDoor + 10, list.doorCount)); }

void newDoor(DoorList& list) {
  list.editor.record = newDoorDefaults();
  // The record is in the file before the form opens, and the form is given its 1-based number.
  list.currentDoor = list.database.append(list.editor.record) + 1;
  ++list.doorCount;
  editDoorForm(list.editor, list.database, list.currentDoor);
  redrawDoorList(list);
  showListHint(list);
  // The new door is the last record, so it appears alone on row 1.
  list.topIndex = list.doorCount - 1;
  fillListPage(list);
}

bool confirmDelete(DoorList& list) {
  DoorEditor& editor = list.editor;
  System& system = editor.system;
  saveScreenA(editor.kit, system);
  showScreenImage(editor.kit, system, deleteConfirmationImage());
  // Read again because the buffer may still hold another row's record.
  editor.record = list.database.read(list.currentDoor - 1);
  const std::string_view name = textOf(editor.record.name);
  setTextColours(system, colour::kLightCyan, colour::kRed);
  // Centres the name between the frame's sides: 6 characters start at column 8 + 59 / 2 = 37. The
  // cast keeps the subtraction signed.
  writeAt(system, 8 + (65 - static_cast<int>(name.size())) / 2, 12, name);
  moveCursorTo(system.screen(), 65, 13);
  // Keys typed ahead must not answer a question that has only just appeared.
  discardWaitingKeys(system);
  const std::uint8_t answer = system.keyboard().readKey();
  restoreScreenA(editor.kit, system);
  return answer == 'Y' || answer == 'y';
}

void deleteDoor(DoorList& list) {
  DoorDatabase& database = list.database;
  // From its start until the new file stands the old one is locked as a
  // whole: no runner counts an entry into a record that is being copied.
  DoorDatabase::Replacement replacement = database.beginReplace(kDoorsTempName);
  const std::int64_t deleted = list.currentDoor - 1;
  DoorRecord::Bytes1365 raw{};
  for (std::int64_t k = 0, records = database.count(); k < records; ++k) {
    // The records behind the gap move up by one: deleting door 3 of 5 copies records 0, 1, 3 and
    // 4.
    if (k == deleted) continue;
    database.readRaw(k, raw);
    replacement.appendRaw(raw);
  }
  // Written beside the database and renamed over it: at every moment the
  // file at the path is the old database or the new one, whole.
  replacement.commit();
  list.currentDoor = 1;
  list.topIndex = 0;
  --list.doorCount;
}

void deleteHighlightedDoor(DoorList& list) {
  // The count is tested first, so with a single door the question is not even asked. The list is
  // redrawn whatever the answer.
  if (list.doorCount > 1 && confirmDelete(list)) deleteDoor(list);
  redrawAll(list);
}

bool actOnListKey(DoorList& list, ActionCode code) {
  DoorEditor& editor = list.editor;
  switch (code) {
    // Esc and F10 both end the loop; abortRequested is what tells the caller which of them it was.
    case ActionCode::Esc: list.abortRequested = true; return false;
    case ActionCode::F10: return false;
    case ActionCode::Return:
      if (!hasDoors(list)) break;
      viewDoor(editor, list.database, list.currentDoor);
      redrawAll(list);
      break;
    case ActionCode::Down: moveDown(list); break;
    case ActionCode::Up: moveUp(list); break;
    case ActionCode::PgUp: pageUp(list); break;
    case ActionCode::PgDn: pageDown(list); break;
    case ActionCode::F1: showListHelp(editor); break;
    case ActionCode::F2:
      if (!hasDoors(list)) break;
      editDoorForm(editor, list.database, list.currentDoor);
      redrawAll(list);
      break;
    case ActionCode::F3: newDoor(list); break;
    case ActionCode::F4:
      if (!hasDoors(list)) break;
      deleteHighlightedDoor(list);
      break;
    case ActionCode::F5:
      openDosShell(editor);
      redrawDoorList(list);
      fillListPage(list);
      break;
    default: break;
  }
  return true;
}

void runDoorList(DoorList& list) {
  list.currentDoor = 1;
  list.topIndex = 0;
  redrawAll(list);
  System& system = list.editor.system;
  do {
    moveCursorTo(system.screen(), 1, 1);
  } while (actOnListKey(list, readActionKey(system)));
}

}  // namespace velgate
