#pragma once
// A door's ten DOS command lines: edited on a screen of their own as the form's
// last field, and shown read-only after the door view.
#include "editor/door_editor.h"
#include "screenkit/field_editor.h"

namespace velgate {

// One row per command line; editText keeps a line to 66 characters here.
inline constexpr int kCommandLeft = 8, kCommandTop = 10, kCommandRight = 74, kCommandBottom = 19;
// The lines keep their letters as typed: a POSIX shell runs the commands, and
// to it "echo" and "ECHO" are two programs (DOS took both alike).
inline constexpr EditOptions kCommandOptions{.upperCase = false, .allowSpaces = true, .allowSymbols = true};

// The command editor image, the door's lines in editLines 1..10 (cut to the 80
// characters a line holds), white on black.
void showCommandEditor(DoorEditor& editor);

// The command view: each line written whole from column 8 of its row, so a
// long one runs over the frame onto the next row.
void showCommandsView(DoorEditor& editor);

// The form's tenth field. The lines are stored back however the editor was
// left. A stored line longer than an editor line keeps its end when it comes
// back as it was loaded: passing through the field never shortens a command.
void editDosCommands(DoorEditor& editor);

// F1 in the command editor: the help window over the command lines as entered.
void showCommandHelp(DoorEditor& editor);

}  // namespace velgate
