#pragma once
// F5: the sysop's DOS shell, with the program's banner in its prompt.
#include "editor/door_editor.h"

namespace velgate {

// White on black, a cleared screen and one empty line, then the shell. Saves
// nothing: the caller redraws or restores its screen afterwards.
void openDosShell(DoorEditor& editor);

// The shell from the form or a view: their screen comes back as it was, and the
// text colour is the fields' black on light grey.
void openDosShellFromForm(DoorEditor& editor);

}  // namespace velgate
