/*
 * Shows the help windows and the full help screen, and puts back what they covered. The texts are
 * constant tables, each paired with the text area it fills. A help text passes through the kit's
 * edit lines, the same ones the fields edit: they are cleared, loaded, drawn and cleared again, so
 * a caller has to take what was typed out of them first. Around that the screen is saved, one key
 * is awaited and the screen is restored. The door list's help follows the same path with a full
 * screen image instead of lines.
 */
#include "editor/context_help.h"

#include "editor/action_keys.h"
#include "editor/counted_text.h"
#include "editor/editor_screens.h"

namespace velgate {

namespace help {
namespace {

// These tables need static storage, since a HelpText holds only a span onto its lines.
constexpr std::string_view kDoorNameLines[] = {
    " Enter the Door Name you wish to use",
    " when running this door.  It will be",
    " use on the Cmd line to run this door.",
    " ",
    "    -- Press Any Key To continue --",
};
constexpr std::string_view kDoorModeLines[] = {
    " Select which file Velgate need to  ",
    " Create in order to run this door.",
    " The Path is also selectable.",
    " ",
    "  -- Press Any Key To continue --",
};
constexpr std::string_view kPlayPerDayLines[] = {
    " Here you select how many time a day",
    " a user will be allowed to play this",
    " door.  Select from 1 to 99.",
    " ",
    "   -- Press Any Key To continue --",
};
constexpr std::string_view kDirectExecLines[] = {
    " If you select Yes then Velgate will",
    " run the door as well as creating the",
    " interface file. Normally use Yes.",
    " ",
    "    -- Press Any Key To continue --",
};
constexpr std::string_view kStatisticsNameLines[] = {
    " Select the name to be use when",
    " creating the Doors bulletin.",
    " ",
    " -- Press Any Key To continue --",
};
constexpr std::string_view kOutputFileLines[] = {
    " This filename will tell Velgate",
    " where to write the interface file.",
    " Full Path & name is mandatory.",
    " ",
    " Normal Filenames are;",
    " ",
    "       Dorinfo  - Dorinfo1.def",
    "       Callinfo - Callinfo.bbs",
    "       WWIV     - Chain.txt",
    "       Pcboard  - Pcboard.sys",
    " ",
    "  -- Press Any Key To continue --",
};
constexpr std::string_view kTimePerPlayLines[] = {
    " This will select how long a user can",
    " stay inside this door.  If the user has",
    " less time than you specify left, this",
    " limit will be ignored and his real time",
    " remaining will be use instead.",
    " ",
    "      -- Press Any Key To continue --",
};
constexpr std::string_view kWaitBetweenLines[] = {
    " This is the minimum time a user will",
    " wait before he will be allowed to re-",
    " enter this door again.",
    " ",
    "    -- Press Any Key To continue --",
};
constexpr std::string_view kTimesOpenLines[] = {
    " This select how many time this",
    " door has been opened.",
    " ",
    "  -- Press Any Key To continue --",
};
constexpr std::string_view kDosCommandsLines[] = {
    " Here you will enter the Batch file",
    " information on how to run this door.",
    " Enter what you would normally enter",
    " in the batch file use to run the door",
    " ",
    " If you don't have enough room simply",
    " use a 'call' command as in;",
    " ",
    " Call door.bat",
    " ",
    " ***DO NOT USE ANOTHER DOOR CONVERTER",
    " VELGATE IS ALREADY DOING IT FOR YOU",
    " ",
    "    -- Press Any Key To continue --",
};
constexpr std::string_view kViewLines[] = {
    " Here you may view the configuration set for ",
    " the selected door, pressing return will let ",
    " you continue pass this screen.",
    " ",
    " Return - Proceed to next/previous screen",
    " F1     - Let you see this help screen",
    " F5     - Let you Jump to Dos temporarly",
    " ",
    "       -- Press Any Key To continue --",
};

}  // namespace

// Left, top, right and bottom of the text area; the frame lies one cell outside. The rows have to
// match the table: 11 - 7 + 1 = 5 lines here, so a longer text needs a larger window. The extern
// declarations in the header give these constants external linkage, which a const at namespace
// scope lacks by itself.
const HelpText kDoorName{40, 7, 78, 11, kDoorNameLines};
const HelpText kDoorMode{40, 9, 74, 13, kDoorModeLines};
const HelpText kPlayPerDay{40, 11, 76, 15, kPlayPerDayLines};
const HelpText kDirectExec{40, 13, 77, 17, kDirectExecLines};
// Ends at row 15 with its frame on row 16, which leaves the field on row 17 in sight.
const HelpText kStatisticsName{40, 12, 72, 15, kStatisticsNameLines};
const HelpText kOutputFile{40, 6, 75, 17, kOutputFileLines};
const HelpText kTimePerPlay{38, 11, 78, 17, kTimePerPlayLines};
const HelpText kWaitBetween{40, 13, 78, 17, kWaitBetweenLines};
const HelpText kTimesOpen{42, 15, 77, 18, kTimesOpenLines};
const HelpText kDosCommands{21, 7, 59, 20, kDosCommandsLines};
const HelpText kView{20, 10, 64, 18, kViewLines};

}  // namespace help

void loadHelpLines(ScreenKit& kit, const HelpText& text) {
  int k = 1;
  for (std::string_view line : text.lines) {
    // Index 0 is left alone, and a text with more lines than the kit has is cut here instead of
    // running past the last one.
    if (k > kEditLineCount) break;
    assignText(kit.editLines[k++], line);
  }
}

namespace {

void showHelp(DoorEditor& editor, const HelpText& text, bool cursorHome) {
  System& system = editor.system;
  ScreenKit& kit = editor.kit;
  // Read before the window is drawn, which changes it.
  const std::uint8_t colours = system.screen().textAttr();
  clearEditLines(kit);
  // A key typed ahead would close the help before anyone could read it; the second call below
  // takes what arrived during the save.
  discardWaitingKeys(system);
  saveScreenA(kit, system);
  discardWaitingKeys(system);
  // The window draws the edit lines, so they have to be loaded first.
  loadHelpLines(kit, text);
  showHelpWindow(kit, system, text.left, text.top, text.right, text.bottom, kHelpBackground, kHelpFrameColour,
                 kHelpTextColour);
  if (cursorHome) moveCursorTo(system.screen(), 1, 1);
  waitForAnyKey(system);
  restoreScreenA(kit, system);
  // Otherwise the help text would stand in the lines the fields edit.
  clearEditLines(kit);
  // The help window leaves its own colours set; the field that called it goes
  // on writing in its own.
  system.screen().setTextAttr(colours);
  if (cursorHome) moveCursorTo(system.screen(), 1, 1);
}

}  // namespace

void showFieldHelp(DoorEditor& editor, const HelpText& text) { showHelp(editor, text, false); }

void showViewHelp(DoorEditor& editor) { showHelp(editor, help::kView, true); }

void showListHelp(DoorEditor& editor) {
  System& system = editor.system;
  ScreenKit& kit = editor.kit;
  TextScreen& screen = system.screen();
  // Taken before the image is drawn, because the list goes on from this position.
  const int column = screen.cursorColumn(), row = screen.cursorRow();
  clearEditLines(kit);
  discardWaitingKeys(system);
  saveScreenA(kit, system);
  discardWaitingKeys(system);
  showScreenImage(kit, system, contextHelpImage());
  waitForAnyKey(system);
  restoreScreenA(kit, system);
  setTextColours(system, colour::kWhite, colour::kBlack);
  moveCursorTo(screen, column, row);
}

}  // namespace velgate
