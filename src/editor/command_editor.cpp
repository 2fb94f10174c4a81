/*
 * Shows and edits a door's ten command lines, moving them between the record and the kit's
 * editLines. For editing, the screen is drawn and its lines loaded before editText runs, and the
 * result then goes back into the record. Slot A holds the form and slot B the command editor under
 * its help, so neither save overwrites the other. F1 ends one editing pass, and helpShown tells
 * the next pass that it comes back from help.
 */
#include "editor/command_editor.h"

#include <array>
#include <string>

#include "editor/action_keys.h"
#include "editor/context_help.h"
#include "editor/counted_text.h"
#include "editor/editor_screens.h"
#include "screenkit/field_editor.h"

namespace velgate {

namespace {

constexpr std::size_t kEditLineCapacity = EditLine::kCapacity;

// What a command line is stored as after the editor gave back `edited` for it.
std::string storedCommand(std::string_view original, std::string_view edited) {
  if (original.size() <= kEditLineCapacity) return std::string(edited);
  const std::string_view head = original.substr(0, kEditLineCapacity);
  // With a capacity of 80, a 90-character command is loaded as its first 80. Left alone, those
  // match the head and all 90 are kept; one deletion leaves 79, which differ, so the 79 replace
  // the whole command.
  if (edited == head) return std::string(original);
  return std::string(edited);
}

}  // namespace

void showCommandEditor(DoorEditor& editor) {
  ScreenKit& kit = editor.kit;
  showScreenImage(kit, editor.system, commandEditorImage());
  for (std::size_t i = 0; i < DoorRecord::kCommandCount; ++i)
    assignText(kit.editLines[static_cast<int>(i) + 1], textOf(editor.record.commands[i]));
  setTextColours(editor.system, colour::kWhite, colour::kBlack);
}

void showCommandsView(DoorEditor& editor) {
  System& system = editor.system;
  showScreenImage(editor.kit, system, commandViewImage());
  setTextColours(system, colour::kWhite, colour::kBlack);
  for (std::size_t i = 0; i < DoorRecord::kCommandCount; ++i) {
    moveCursorTo(system.screen(), kCommandLeft, kCommandTop + static_cast<int>(i));
    system.screen().writeLine(textOf(editor.record.commands[i]));
  }
}

void editDosCommands(DoorEditor& editor) {
  System& system = editor.system;
  ScreenKit& kit = editor.kit;
  setFieldColours(system);
  clearEditLines(kit);
  // Back from this field's own help, the screen shows the command editor and
  // slot A still holds the form saved on the first entry.
  if (editor.helpShown)
    editor.helpShown = false;
  else
    saveScreenA(kit, system);
  showCommandEditor(editor);
  editText(kit, system, kCommandLeft, kCommandTop, kCommandRight, kCommandBottom, kCommandOptions);
  for (std::size_t i = 0; i < DoorRecord::kCommandCount; ++i) {
    auto& command = editor.record.commands[i];
    // Stored before the help can open: showCommandHelp fills the lines from the record again, so
    // edits not yet in it would be lost.
    assignText(command, storedCommand(textOf(command), textOf(kit.editLines[static_cast<int>(i) + 1])));
  }
  restoreScreenA(kit, system);
  if (kit.lastScanCode == field_end::kHelp) {
    showCommandHelp(editor);
    editor.helpShown = true;
  }
}

void showCommandHelp(DoorEditor& editor) {
  System& system = editor.system;
  ScreenKit& kit = editor.kit;
  showCommandEditor(editor);
  kit.viewOnly = true;
  editText(kit, system, kCommandLeft, kCommandTop, kCommandRight, kCommandBottom, kCommandOptions);
  // The help text goes into the same editLines the commands were in; the commands themselves stay
  // in the record.
  clearEditLines(kit);
  discardWaitingKeys(system);
  saveScreenB(kit, system);
  discardWaitingKeys(system);
  loadHelpLines(kit, help::kDosCommands);
  const HelpText& h = help::kDosCommands;
  showHelpWindow(kit, system, h.left, h.top, h.right, h.bottom, kHelpBackground, kHelpFrameColour, kHelpTextColour);
  kit.viewOnly = false;
  waitForAnyKey(system);
  restoreScreenB(kit, system);
  clearEditLines(kit);
  setFieldColours(system);
}

}  // namespace velgate
