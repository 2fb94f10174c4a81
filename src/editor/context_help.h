#pragma once
// F1 everywhere in the editor: a "Help Information" window with a few lines
// about the field or screen, or the door list's full help screen. Each help
// waits for one key and puts the screen back as it was.
#include <span>
#include <string_view>

#include "editor/door_editor.h"

namespace velgate {

// A help's lines and the text area they fill; there are as many lines as rows,
// and a blank row is a line holding one blank (an empty line would leave the
// screen showing through).
struct HelpText {
  int left, top, right, bottom;
  std::span<const std::string_view> lines;
};

namespace help {
extern const HelpText kDoorName;
extern const HelpText kDoorMode;
extern const HelpText kPlayPerDay;
extern const HelpText kDirectExec;
extern const HelpText kStatisticsName;
extern const HelpText kOutputFile;
extern const HelpText kTimePerPlay;
extern const HelpText kWaitBetween;
extern const HelpText kTimesOpen;
extern const HelpText kDosCommands;
extern const HelpText kView;
}  // namespace help

// editLines 1.. := the help's lines.
void loadHelpLines(ScreenKit& kit, const HelpText& text);

// The help popup of the form's fields and the views. The text colours it found
// are set again when it closes, so a field goes on in its own colours.
void showFieldHelp(DoorEditor& editor, const HelpText& text);

// The door list's context help screen; the cursor goes back where it was and
// the text colour is white on black afterwards.
void showListHelp(DoorEditor& editor);

// The views' help; the cursor stands at column 1, row 1 while it waits and after.
void showViewHelp(DoorEditor& editor);

}  // namespace velgate
