/*
 * Both entries clear to white on black before starting the shell; the form's variant also saves
 * and restores the screen, then sets the field colours again because openDosShell changed them.
 */
#include "editor/editor_shell.h"

#include "screenkit/dos_shell.h"

namespace velgate {

void openDosShell(DoorEditor& editor) {
  System& system = editor.system;
  setTextColours(system, colour::kWhite, colour::kBlack);
  system.screen().clearScreen();
  system.screen().writeLine("");
  dosShell(system, CountedString<255>(shellBanner(editor.shellText)));
}

void openDosShellFromForm(DoorEditor& editor) {
  saveScreenA(editor.kit, editor.system);
  openDosShell(editor);
  restoreScreenA(editor.kit, editor.system);
  setFieldColours(editor.system);
}

}  // namespace velgate
