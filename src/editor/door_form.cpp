/*
 * Runs the door edit form as a loop over numbered steps, and the read-only door view. A step edits
 * one part of editor.record through a text, number or choice field, or hands over to the DOS
 * commands, and reports how it ended in the kit's lastScanCode and exitedUp and in helpShown.
 * editDoorForm turns those flags into the next step. A field entered again starts from the record,
 * so a step has to store what was typed before it returns. The record is read before the loop and
 * written after it, beside a copy of its opening state.
 */
#include "editor/door_form.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "editor/action_keys.h"
#include "editor/command_editor.h"
#include "editor/context_help.h"
#include "editor/counted_text.h"
#include "editor/door_values.h"
#include "editor/editor_screens.h"
#include "editor/editor_shell.h"
#include "screenkit/field_editor.h"

namespace velgate {

namespace {

// Where the form shows each value.
constexpr int kLeftColumn = 29, kRightColumn = 67;
constexpr int kNameRow = 9, kModeRow = 11, kPlaysRow = 13, kExecRow = 15, kStatisticsRow = 17, kOutputRow = 19;
constexpr int kPlayLengthRow = 9, kMinWaitRow = 11, kTimesOpenRow = 13;
constexpr std::size_t kOutputWidth = 42;
constexpr int kLastStep = 10, kPastLastStep = 11, kFormEnded = 255;

// Modes run from 0 to 4. A stored byte of 5 or more stays as it is until an arrow key brings it
// into this range.
constexpr std::uint8_t kModeCount = 5;

std::string decimal(std::int16_t value) { return std::to_string(value); }

// The number a field's text holds when it may be stored: 1 to 32767.
std::optional<std::int16_t> storableNumber(std::string_view text) {
  // Parsed as int, so "40000" is read in full and then refused by the range test; a number too
  // long even for int fails in from_chars. The pointer must reach the end, which refuses anything
  // after the digits. Leading zeros pass: "00012" gives 12.
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 1 || value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

void writeNumberAt(System& system, int column, int row, std::int16_t value) {
  writeAt(system, column, row, decimal(value));
}

// --- text and number fields ---

struct TextField {
  // The window spans both columns on one row. The number fields keep its last cell free of digits:
  // 67 to 69 takes two digits, 67 to 72 takes five.
  int left, row, right;
  EditOptions options;
  const HelpText* help;
};

// Edits editLines line 1 in the field's window; F1 shows the field's help
// after the caller kept what was typed.
void editLine(DoorEditor& editor, const TextField& field, std::string_view text) {
  // Text and number fields all share this line, so a caller must take its text before another
  // field is edited.
  assignText(editor.kit.editLines[1], text);
  editText(editor.kit, editor.system, field.left, field.row, field.right, field.row, field.options);
}

// A view into the shared edit line, not a copy: it is good only until that line changes.
std::string_view editedLine(DoorEditor& editor) { return textOf(editor.kit.editLines[1]); }

// Setting helpShown makes editDoorForm take back its advance, so the same field runs again. The
// caller stores the text first, or the field would come back without what was typed.
void helpIfAsked(DoorEditor& editor, const TextField& field) {
  if (editor.kit.lastScanCode != field_end::kHelp) return;
  showFieldHelp(editor, *field.help);
  editor.helpShown = true;
}

// Stores the edited line whatever key ended the field, F10 and F5 included. With keepWhenEmpty an
// emptied line leaves the old value in the record; without it the empty text is stored.
template <std::size_t N>
void textStep(DoorEditor& editor, const TextField& field, CountedString<N>& value, bool keepWhenEmpty) {
  editLine(editor, field, textOf(value));
  const std::string_view typed = editedLine(editor);
  if (!typed.empty() || !keepWhenEmpty) assignText(value, typed);
  helpIfAsked(editor, field);
}

// The stored value is written again over what was typed. At least two cells
// are wiped, and every cell of the window the typed text took, so that no
// digit of a refused longer number ("40000", "007") stays beside the value.
void numberStep(DoorEditor& editor, const TextField& field, std::int16_t& value) {
  editLine(editor, field, decimal(value));
  const auto window = static_cast<std::size_t>(field.right - field.left + 1);
  // std::clamp needs a window of at least two cells; the number fields have three or six. "40000"
  // typed over 7 wipes five cells, an emptied line two.
  const std::size_t wiped = std::clamp<std::size_t>(editedLine(editor).size(), 2, window);
  if (auto number = storableNumber(editedLine(editor))) value = *number;
  helpIfAsked(editor, field);
  writeAt(editor.system, field.left, field.row, std::string(wiped, ' '));
  writeNumberAt(editor.system, field.left, field.row, value);
}

// Capitals come from the editing itself, so a name merely passed through is stored in capitals
// too.
constexpr EditOptions kNameOptions{.upperCase = true};
constexpr EditOptions kNumberOptions{.digitsOnly = true};
constexpr EditOptions kStatisticsOptions{.allowSpaces = true, .allowSymbols = true};
constexpr EditOptions kOutputOptions{.upperCase = true, .allowSymbols = true};

const TextField kNameField{kLeftColumn, kNameRow, 37, kNameOptions, &help::kDoorName};
const TextField kPlaysField{kLeftColumn, kPlaysRow, 31, kNumberOptions, &help::kPlayPerDay};
const TextField kStatisticsField{kLeftColumn, kStatisticsRow, 49, kStatisticsOptions, &help::kStatisticsName};
const TextField kOutputField{kLeftColumn, kOutputRow, 71, kOutputOptions, &help::kOutputFile};
const TextField kPlayLengthField{kRightColumn, kPlayLengthRow, 69, kNumberOptions, &help::kTimePerPlay};
const TextField kMinWaitField{kRightColumn, kMinWaitRow, 69, kNumberOptions, &help::kWaitBetween};
const TextField kTimesOpenField{kRightColumn, kTimesOpenRow, 72, kNumberOptions, &help::kTimesOpen};

// --- choice fields ---

enum class ChoiceKey { Next, Previous, Help, Stay, Leave };

// The keys a choice field shares: Return, Down and Up leave it as editText
// would, F5 and F10 leave it for the form to act on.
ChoiceKey readChoiceKey(DoorEditor& editor) {
  // Return sets no flag, and the form then advances just as it does for Down. F1 is handed back to
  // the caller, which shows the help inside its own loop and so keeps the choice made so far.
  ScreenKit& kit = editor.kit;
  switch (readActionKey(editor.system)) {
    case ActionCode::Right: return ChoiceKey::Next;
    case ActionCode::Left: return ChoiceKey::Previous;
    case ActionCode::F1: return ChoiceKey::Help;
    case ActionCode::Return: return ChoiceKey::Leave;
    case ActionCode::Down: kit.exitedDown = true; return ChoiceKey::Leave;
    case ActionCode::Up: kit.exitedUp = true; return ChoiceKey::Leave;
    case ActionCode::F5: kit.lastScanCode = field_end::kShell; return ChoiceKey::Leave;
    case ActionCode::F10: kit.lastScanCode = field_end::kSave; return ChoiceKey::Leave;
    default: return ChoiceKey::Stay;
  }
}

// Wraps from 4 to 0; a stored 9 also goes to 0.
std::uint8_t nextMode(std::uint8_t mode) { return mode >= kModeCount - 1 ? 0 : static_cast<std::uint8_t>(mode + 1); }
// Wraps from 0 to 4. A value out of range goes to 4 as well, where plain subtraction would turn 9
// into 8, still no mode.
std::uint8_t previousMode(std::uint8_t mode) {
  return (mode == 0 || mode >= kModeCount) ? kModeCount - 1 : static_cast<std::uint8_t>(mode - 1);
}

// The mode is held in choice and reaches the record on leaving, while the output file changes in
// the record on each turn of the loop.
void doorModeStep(DoorEditor& editor) {
  ScreenKit& kit = editor.kit;
  System& system = editor.system;
  DoorRecord& record = editor.record;
  // An Up that led here is still flagged. Left standing, it would make a following Return count as
  // another Up: step 2 would lead to 1 instead of 3.
  kit.exitedUp = false;
  kit.exitedDown = false;
  std::uint8_t choice = record.doorMode;
  for (;;) {
    // The file name follows the mode shown, before any key: passing through
    // the field gives the output file the mode's usual name in its directory.
    assignText(record.outputFile, directoryPart(textOf(record.outputFile)) + std::string(defaultDropFileName(choice)));
    // The new name may be shorter than the old: CHAIN.TXT written over PCBOARD.SYS would leave
    // "YS" behind it.
    writeAt(system, kLeftColumn, kOutputRow, std::string(kOutputWidth, ' '));
    writeAt(system, kLeftColumn, kOutputRow, textOf(record.outputFile));
    writeAt(system, kLeftColumn, kModeRow, doorModeLabel(choice));
    moveCursorTo(system.screen(), kLeftColumn, kModeRow);
    const ChoiceKey key = readChoiceKey(editor);
    if (key == ChoiceKey::Leave) break;
    if (key == ChoiceKey::Next) choice = nextMode(choice);
    if (key == ChoiceKey::Previous) choice = previousMode(choice);
    if (key == ChoiceKey::Help) showFieldHelp(editor, help::kDoorMode);
  }
  record.doorMode = choice;
}

// Changes the record at once, with no working copy. Either arrow turns 1 into 0 and any other
// value into 1, so a stored 2 becomes 1 when toggled but stays 2 when the field is only passed.
void directExecStep(DoorEditor& editor) {
  ScreenKit& kit = editor.kit;
  System& system = editor.system;
  DoorRecord& record = editor.record;
  kit.exitedUp = false;
  kit.exitedDown = false;
  for (;;) {
    writeAt(system, kLeftColumn, kExecRow, directExecLabel(record.directExec));
    moveCursorTo(system.screen(), kLeftColumn, kExecRow);
    const ChoiceKey key = readChoiceKey(editor);
    if (key == ChoiceKey::Leave) break;
    if (key == ChoiceKey::Next || key == ChoiceKey::Previous) record.directExec = record.directExec == 1 ? 0 : 1;
    if (key == ChoiceKey::Help) showFieldHelp(editor, help::kDirectExec);
  }
}

// Waits on a view screen for Return; F1 shows the view help, F5 the DOS shell.
void waitOnView(DoorEditor& editor) {
  for (;;) {
    switch (readActionKey(editor.system)) {
      case ActionCode::Return: return;
      case ActionCode::F1: showViewHelp(editor); break;
      case ActionCode::F5: openDosShellFromForm(editor); break;
      default: break;
    }
  }
}

}  // namespace

// Only the name is padded here, to 8 cells; nothing is wiped first, so the form or view image has
// to be drawn before this is called.
void showDoorValues(DoorEditor& editor) {
  System& system = editor.system;
  const DoorRecord& r = editor.record;
  setFieldColours(system);
  std::string name(textOf(r.name));
  name.resize(std::max<std::size_t>(name.size(), 8), ' ');
  writeAt(system, kLeftColumn, kNameRow, name);
  writeAt(system, kLeftColumn, kModeRow, doorModeLabel(r.doorMode));
  writeNumberAt(system, kLeftColumn, kPlaysRow, r.playsPerDay);
  writeAt(system, kLeftColumn, kExecRow, directExecLabel(r.directExec));
  writeAt(system, kLeftColumn, kStatisticsRow, textOf(r.statisticsName));
  writeAt(system, kLeftColumn, kOutputRow, textOf(r.outputFile));
  writeNumberAt(system, kRightColumn, kPlayLengthRow, r.playLength);
  writeNumberAt(system, kRightColumn, kMinWaitRow, r.minWait);
  writeNumberAt(system, kRightColumn, kTimesOpenRow, r.timesOpened);
  moveCursorTo(system.screen(), 1, 1);
}

// A step outside 1 to 10 does nothing. The steps go down the left column, then the right one, then
// to the commands.
void runFormField(DoorEditor& editor, int step) {
  DoorRecord& r = editor.record;
  switch (step) {
    case 1:
      setFieldColours(editor.system);
      clearEditLines(editor.kit);
      textStep(editor, kNameField, r.name, /*keepWhenEmpty=*/true);
      break;
    case 2: doorModeStep(editor); break;
    case 3: numberStep(editor, kPlaysField, r.playsPerDay); break;
    case 4: directExecStep(editor); break;
    case 5: textStep(editor, kStatisticsField, r.statisticsName, /*keepWhenEmpty=*/false); break;
    case 6: textStep(editor, kOutputField, r.outputFile, /*keepWhenEmpty=*/true); break;
    case 7: numberStep(editor, kPlayLengthField, r.playLength); break;
    case 8: numberStep(editor, kMinWaitField, r.minWait); break;
    case 9:
      // Up from the command lines also leads here, so the colours and edit lines are set up again
      // as at step 1.
      setFieldColours(editor.system);
      clearEditLines(editor.kit);
      numberStep(editor, kTimesOpenField, r.timesOpened);
      break;
    case kLastStep: editDosCommands(editor); break;
    default: break;
  }
}

void editDoorForm(DoorEditor& editor, DoorDatabase& database, std::int64_t n) {
  System& system = editor.system;
  ScreenKit& kit = editor.kit;
  editor.helpShown = false;
  editor.record = database.read(n - 1);
  // Kept untouched as the state writeEdits compares with, to tell the sysop's edits from counts
  // that changed on the disk meanwhile.
  const DoorRecord opened = editor.record;
  showScreenImage(kit, system, doorFormImage());
  showDoorValues(editor);
  discardWaitingKeys(system);

  int step = 1;
  while (step < kFormEnded) {
    // Reset before each step, because a choice field left with Return does not write it and an
    // earlier F5 would otherwise open the shell again.
    kit.lastScanCode = field_end::kStarted;
    if (step == kPastLastStep)
      step = kFormEnded;
    else
      runFormField(editor, step);
    // The advance below makes this 256, which ends the loop just as 255 does.
    if (kit.lastScanCode == field_end::kSave) step = kFormEnded;
    // Each step is first counted as done, and the cases below take that back. Up in the first
    // field is the exception: it has nowhere to go and stays at 1.
    if (!(kit.exitedUp && step == 1)) ++step;
    if (editor.helpShown) {
      --step;
      // The command field enters itself again knowing it showed its help.
      if (step != kLastStep) editor.helpShown = false;
    }
    // Two back, since the step has already advanced: Up in step 5 gives 6, then 4.
    if (kit.exitedUp && step > 1) step -= 2;
    // The shell runs after the field has stored its text, and the step goes back by one, so F5 in
    // step 5 returns to step 5.
    if (kit.lastScanCode == field_end::kShell) {
      openDosShellFromForm(editor);
      --step;
    }
  }
  moveCursorTo(system.screen(), 1, 1);
  // Runners go on counting while the form is open: what the sysop left alone
  // (Times Open above all) keeps the value it has on the disk now.
  if (const auto at = database.writeEdits(n - 1, opened, editor.record)) editor.record = database.read(*at);
}

// Uses the same record buffer as the form, replacing what it held. Return on the settings leads to
// the commands, and Return there ends the view.
void viewDoor(DoorEditor& editor, const DoorDatabase& database, std::int64_t n) {
  editor.record = database.read(n - 1);
  showScreenImage(editor.kit, editor.system, doorViewImage());
  showDoorValues(editor);
  waitOnView(editor);
  showCommandsView(editor);
  waitOnView(editor);
}

}  // namespace velgate
