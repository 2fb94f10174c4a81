/*
 * Checks velconf's door list cell by cell, character and colour, and counts the file reads behind
 * each key. The image tests look at the fixed pictures alone; the fixture writes a database, opens
 * the list on it as on a screen, moves the highlight and compares the screen afterwards. The last
 * test builds its own list over a recording file system to see which reads reach the database.
 * Screen positions are 1-based, column before row, and list row r stands on screen row 9 + r.
 */
#include "editor/door_list.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/door_values.h"
#include "testkit/editor_harness.h"
#include "testkit/file_doubles.h"

namespace velgate {
namespace {

using editor_testing::Shot;

// Attribute bytes written out by hand: background << 4 | foreground.
constexpr std::uint8_t kGreyOnBlack = 0x07, kDarkGreyOnBlack = 0x08, kWhiteOnBlack = 0x0F, kLightGreenOnBlack = 0x0A,
                       kYellowOnBlack = 0x0E, kLightCyanOnBlack = 0x0B, kLightCyanOnRed = 0x4B, kWhiteOnRed = 0x4F,
                       kLightGreenOnRed = 0x4A, kWhiteOnMagenta = 0x5F;

// Compares the text as a whole but the colour cell by cell, so a failure names the column whose
// attribute is wrong. Blanks in the text count too: they pin down cleared cells and their colour.
void expectText(const Shot& s, int column, int row, std::string_view text, std::uint8_t attr) {
  SCOPED_TRACE("\"" + std::string(text) + "\" at " + std::to_string(column) + "," + std::to_string(row));
  EXPECT_EQ(s.text(column, row, static_cast<int>(text.size())), text);
  for (int x = column; x < column + static_cast<int>(text.size()); ++x) EXPECT_EQ(s.attrAt(x, row), attr) << x;
}

// Takes the character as its code-page number, since the frame's pieces are not ASCII.
void expectCell(const Shot& s, int column, int row, std::uint8_t ch, std::uint8_t attr) {
  EXPECT_EQ(s.charAt(column, row), ch) << column << "," << row;
  EXPECT_EQ(s.attrAt(column, row), attr) << column << "," << row;
}

// Row 7 is the top line, 8 the headings, 9 the rule, 10 to 19 the ten data rows and 20 the bottom
// line. Checking the first and last data row stands for those between.
TEST(DoorListImages, TheTableOfTheDoorList) {
  const Shot s = Shot::of(doorListImage());
  // Top line, rule and bottom line, with their joints at the column lines.
  for (int column : {20, 36, 50, 61}) {
    expectCell(s, column, 7, 194, kLightGreenOnBlack);
    expectCell(s, column, 8, 179, kLightGreenOnBlack);
    expectCell(s, column, 9, 197, kLightGreenOnBlack);
    expectCell(s, column, 10, 179, kLightGreenOnBlack);
    expectCell(s, column, 19, 179, kLightGreenOnBlack);
    expectCell(s, column, 20, 193, kLightGreenOnBlack);
  }
  expectCell(s, 7, 7, 218, kLightGreenOnBlack);
  expectCell(s, 74, 7, 191, kLightGreenOnBlack);
  expectCell(s, 7, 9, 195, kLightGreenOnBlack);
  expectCell(s, 74, 9, 180, kLightGreenOnBlack);
  expectCell(s, 30, 9, 196, kLightGreenOnBlack);
  expectCell(s, 7, 15, 179, kLightGreenOnBlack);
  expectCell(s, 74, 15, 179, kLightGreenOnBlack);
  expectCell(s, 7, 20, 192, kLightGreenOnBlack);
  expectCell(s, 74, 20, 217, kLightGreenOnBlack);
  expectText(s, 9, 8, "Door Names", kYellowOnBlack);
  expectText(s, 22, 8, "Times Per Day", kYellowOnBlack);
  expectText(s, 38, 8, "Play Length", kYellowOnBlack);
  expectText(s, 52, 8, "Min Wait", kYellowOnBlack);
  expectText(s, 63, 8, "Door Mode", kYellowOnBlack);
  // Data cells are white on black blanks.
  for (int column : {8, 19, 21, 35, 37, 49, 51, 60, 62, 73}) {
    // The columns checked are the first and last cell of each of the five fields, right beside the
    // lines at 7, 20, 36, 50, 61 and 74.
    expectCell(s, column, 10, ' ', kWhiteOnBlack);
    expectCell(s, column, 19, ' ', kWhiteOnBlack);
  }
  // The frame around it and the legend.
  expectCell(s, 1, 1, 219, kGreyOnBlack);
  expectCell(s, 4, 8, 219, kDarkGreyOnBlack);
  expectCell(s, 73, 21, 219, kDarkGreyOnBlack);
  expectText(s, 11, 3, "VELGATE DOOR MANAGER version 1.0", 0x4E);
  // The blank after each \xB3 also ends the escape: a hex digit standing there would be read as
  // part of it.
  const std::string legend = "F1 Help \xB3 F2 Edit \xB3 F3 New \xB3 F4 Delete \xB3 F5 Dos Shell \xB3 F10 Save \xB3 Esc Abort";
  // Centred on 80 columns: the legend has 76 characters, so it starts at 1 + 4 / 2 = 3.
  expectText(s, 1 + (80 - static_cast<int>(legend.size())) / 2, 23, legend, kWhiteOnMagenta);
  expectCell(s, 1, 23, ' ', kWhiteOnMagenta);
  expectText(s, 1, 24, std::string(80, ' '), kWhiteOnBlack);
}

// The red panel spans columns 6 to 75 and rows 10 to 14. Its shadow lies two columns to the left
// and one row down, so it covers columns 4 to 73 and ends on row 15; the cells at 4,10 and 74,15
// are just outside it.
TEST(DoorListImages, TheDeleteConfirmation) {
  const Shot s = Shot::of(deleteConfirmationImage());
  // The backdrop covers the content panel above and below the red panel.
  for (int row : {7, 8, 9, 16, 20, 22}) {
    expectCell(s, 6, row, 219, kGreyOnBlack);
    expectCell(s, 40, row, 219, kGreyOnBlack);
    expectCell(s, 75, row, 219, kGreyOnBlack);
  }
  expectCell(s, 4, 9, 219, kGreyOnBlack);  // the content panel's shadow is gone
  expectCell(s, 4, 21, 219, kGreyOnBlack);
  // The red panel, its frame and its shadow.
  expectCell(s, 6, 10, ' ', kWhiteOnRed);
  expectCell(s, 75, 14, ' ', kWhiteOnRed);
  expectCell(s, 7, 10, 201, kLightCyanOnRed);
  expectCell(s, 40, 10, 205, kLightCyanOnRed);
  expectCell(s, 74, 10, 187, kLightCyanOnRed);
  expectCell(s, 7, 12, 186, kLightCyanOnRed);
  expectCell(s, 74, 12, 186, kLightCyanOnRed);
  expectCell(s, 7, 14, 200, kLightCyanOnRed);
  expectCell(s, 74, 14, 188, kLightCyanOnRed);
  expectCell(s, 4, 10, 219, kGreyOnBlack);
  expectCell(s, 4, 11, 219, kDarkGreyOnBlack);
  expectCell(s, 5, 15, 219, kDarkGreyOnBlack);
  expectCell(s, 73, 15, 219, kDarkGreyOnBlack);
  expectCell(s, 74, 15, 219, kGreyOnBlack);
  expectText(s, 14, 11, "You have selected to delete the following Door setup.", kLightGreenOnRed);
  expectText(s, 17, 13, "Press (Y)es to delete, or any other key to abort", kLightGreenOnRed);
  // The row between the two lines of text, blank over the whole inside of the frame, columns 8 to
  // 73.
  expectText(s, 8, 12, std::string(66, ' '), kWhiteOnRed);
  // The title panel stays; the legend is the command editor's.
  expectText(s, 11, 3, "VELGATE DOOR MANAGER version 1.0", 0x4E);
  const std::string legend = "F1 Help \xB3 Enter Dos Command Use to run this door \xB3 F5  Dos Shell \xB3 F10 Save";
  // This legend has 75 characters, so the division drops a half: it starts at 1 + 5 / 2 = 3, with
  // two blanks to its left and three to its right.
  expectText(s, 1 + (80 - static_cast<int>(legend.size())) / 2, 23, legend, kWhiteOnMagenta);
}

// The numbers come in the order of the list's columns: times per day, play length, minimum wait.
// All other fields keep the new-door values.
DoorRecord door(std::string_view name, std::int16_t plays, std::int16_t length, std::int16_t wait, DropFileKind mode) {
  DoorRecord d = newDoorDefaults();
  assignText(d.name, name);
  d.playsPerDay = plays;
  d.playLength = length;
  d.minWait = wait;
  d.doorMode = static_cast<std::uint8_t>(mode);
  return d;
}

// Door i is named "D" and i and has i plays per day, so a row's text tells which record was drawn
// there.
std::vector<DoorRecord> numberedDoors(int n) {
  std::vector<DoorRecord> doors;
  for (int i = 1; i <= n; ++i) {
    std::string name = "D" + std::to_string(i);
    doors.push_back(door(name, static_cast<std::int16_t>(i), 15, 45, DropFileKind::Dorinfo));
  }
  return doors;
}

struct ListFixture : ::testing::Test, editor_testing::EditorHarness {
  // The records must be written before the database is opened, because DoorList takes its door
  // count when it is built. The page comes last: fillListPage leaves the rows after the last
  // record as they are, so they show what was drawn before.
  void open(const std::vector<DoorRecord>& doors) {
    writeDoors(doors);
    database.emplace(openDoors());
    list.emplace(editor, *database);
    redrawDoorList(*list);
    showListHint(*list);
    fillListPage(*list);
  }
  std::optional<DoorDatabase> database;
  // Declared after database so that it is destroyed first; it holds a reference to it.
  std::optional<DoorList> list;
};

// Every cell of a data row: its five cells in the colours given, the lines between them green.
void expectRowColours(const Shot& s, int screenRow, std::uint8_t cells) {
  // From 8 to 73 is the inside of the table; the outer lines at 7 and 74 are left out.
  for (int x = 8; x <= 73; ++x) {
    const bool line = x == 20 || x == 36 || x == 50 || x == 61;
    EXPECT_EQ(s.attrAt(x, screenRow), line ? kLightGreenOnBlack : cells) << x << "," << screenRow;
    if (line) {
      EXPECT_EQ(s.charAt(x, screenRow), 179) << x << "," << screenRow;
    }
  }
}

// The third door holds the lowest and the highest 16-bit value, the widest texts a number cell can
// get. Door 1 is highlighted, as that is where a new list starts.
TEST_F(ListFixture, RowsPlainAndHighlighted) {
  open({door("GWAR23", 3, 15, 45, DropFileKind::Pcb12), door("LORD", 12, 120, 5, DropFileKind::Callinfo),
        door("X", -32768, 32767, 0, DropFileKind::Wwiv)});
  const Shot s = now();
  expectText(s, 8, 10, "  GWAR23    ", kLightCyanOnRed);
  expectText(s, 21, 10, "       3       ", kLightCyanOnRed);
  expectText(s, 37, 10, "     15      ", kLightCyanOnRed);
  expectText(s, 51, 10, "    45    ", kLightCyanOnRed);
  expectText(s, 62, 10, "  PCB 12    ", kLightCyanOnRed);
  expectCell(s, 20, 10, 179, kLightGreenOnBlack);
  expectCell(s, 74, 10, 179, kLightGreenOnBlack);

  expectText(s, 8, 11, "  LORD      ", kLightCyanOnBlack);
  expectText(s, 21, 11, "       12      ", kLightCyanOnBlack);
  expectText(s, 37, 11, "     120     ", kLightCyanOnBlack);
  expectText(s, 51, 11, "    5     ", kLightCyanOnBlack);
  expectText(s, 62, 11, "  Callinfo  ", kLightCyanOnBlack);
  expectRowColours(s, 11, kLightCyanOnBlack);
  // The widest numbers stay inside their cells.
  expectText(s, 21, 12, "       -32768  ", kLightCyanOnBlack);
  expectText(s, 37, 12, "     32767   ", kLightCyanOnBlack);
  expectText(s, 62, 12, "  WWIV      ", kLightCyanOnBlack);
  // Rows without a door: cleared cells, lines standing.
  expectText(s, 8, 13, std::string(12, ' '), kLightCyanOnBlack);
  expectRowColours(s, 19, kLightCyanOnBlack);
  expectText(s, 1, 24, "         Use Arrow to move Highlight.  Press Return to see Door setting", kYellowOnBlack);
  // The hint is 71 characters long, so columns 72 to 80 must be blank in its colour too.
  expectText(s, 72, 24, std::string(9, ' '), kYellowOnBlack);
}

// The row the highlight leaves is wholly plain again: none of its red stays
// between the texts, and the new row is red across its five cells.
TEST_F(ListFixture, MovingTheHighlightLeavesNoRedBehind) {
  // Two doors more than the page holds, so that the list can scroll.
  open(numberedDoors(12));
  moveDown(*list);
  Shot s = now();
  expectRowColours(s, 10, kLightCyanOnBlack);
  expectText(s, 8, 10, "  D1        ", kLightCyanOnBlack);
  expectText(s, 8, 11, "  D2        ", kLightCyanOnRed);
  moveUp(*list);
  s = now();
  expectRowColours(s, 11, kLightCyanOnBlack);
  expectText(s, 8, 10, "  D1        ", kLightCyanOnRed);
  // Scrolling keeps the rows clean as well.
  for (int i = 0; i < 10; ++i) moveDown(*list);
  s = now();
  EXPECT_EQ(list->currentDoor, 11);
  EXPECT_EQ(list->topIndex, 1);
  for (int row = 10; row <= 18; ++row) expectRowColours(s, row, kLightCyanOnBlack);
  expectText(s, 8, 19, "  D11       ", kLightCyanOnRed);
  expectText(s, 8, 10, "  D2        ", kLightCyanOnBlack);
}

// Each key reads the rows it draws and no others: the highlight's two rows, or
// one page; never the database as a whole.
TEST_F(ListFixture, KeysReadOnlyTheRowsTheyDraw) {
  // With 100 doors every page reached here is full, so the expected counts are not cut short by
  // the end of the file.
  writeDoors(numberedDoors(100));
  // Editor and database both go through the recording file system, so no read of the list can
  // bypass the count.
  testing::RecordingFileSystem recording(ts.files);
  System watched = ts.withFiles(recording);
  DoorEditor watchedEditor(watched, kit);
  auto db = DoorDatabase::open(recording, "DOORS.LCK", OpenMode::ReadWrite);
  ASSERT_TRUE(db);
  DoorList l(watchedEditor, *db);
  fillListPage(l);
  struct Key {
    const char* what;
    void (*act)(DoorList&);
    std::size_t reads;
  };
  // The keys act on one list in turn, so their order matters. Moving the highlight reads the row
  // it leaves and the row it enters; a page key reads all ten rows.
  const Key keys[] = {
      {"Down within the page", moveDown, 2}, {"Up within the page", moveUp, 2}, {"PgDn", pageDown, 10},
      {"PgDn", pageDown, 10},               {"PgUp", pageUp, 10},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.what);
    // Drops what was recorded before, such as the ten reads of fillListPage, so that only this
    // key's reads are counted.
    recording.clear();
    k.act(l);
    const auto reads = recording.eventsOf(testing::FileEvent::Kind::Read, "DOORS.LCK");
    EXPECT_EQ(reads.size(), k.reads);
    // Each read fetches exactly one record, so the number of reads is the number of rows.
    for (const auto& r : reads) EXPECT_EQ(r.length, static_cast<std::int64_t>(DoorRecord::kSize));
  }
  // The keys above leave door 11 current on row 1, with topIndex 10. Nine moves bring the
  // highlight to door 20 on the last row, and the tenth has to scroll.
  for (int i = 0; i < 9; ++i) moveDown(l);
  recording.clear();
  moveDown(l);  // scrolls
  // Scrolling shifts every row by one door, so the whole page is read again.
  EXPECT_EQ(recording.eventsOf(testing::FileEvent::Kind::Read, "DOORS.LCK").size(), 10u);
  EXPECT_EQ(l.currentDoor, 21);
  EXPECT_EQ(l.topIndex, 11);
}

}  // namespace
}  // namespace velgate
