// The door entries of the stored section, one after the other: the partner
// selection that prepared the door's drop file, the new door record in the door
// edit form, and the entry's line pointed at the runner.
#include <optional>
#include <string>

#include "editor/action_keys.h"
#include "editor/door_form.h"
#include "editor/editor_screens.h"
#include "menuinst/control_lines.h"
#include "menuinst/door_entries.h"
#include "menuinst/velhook.h"
#include "menuinst/velhook_screen.h"
#include "platform/dos_text.h"
#include "platform/run_error.h"
#include "shared/door_database.h"

namespace velgate {

namespace {

// The entries convertDoorEntries takes: door entries not kept for local use
// (those already running the runner are passed over by the conversion itself).
std::optional<EntryWords> entryToConvert(const OptionLine& option) {
  auto words = doorEntryWords(option.text.text());
  if (!words || words->localOnly || option.modifier.text() == "USRLOCAL") return std::nullopt;
  return words;
}

bool waitsForConversion(const OptionLine& option) {
  return entryToConvert(option) && !startsTheRunner(option.text.text());
}

void clearCommands(Velhook& run) {
  for (auto& command : run.editor.record.commands) command = "";
}

// The selection with the entry's key that only prepared its drop file: its
// display file tells the drop file's kind and path, the sysop is told, and the
// selection leaves the menu (the runner writes the drop file itself).
void takePartnerSelection(Velhook& run, std::string_view line) {
  const char key = selectionKey(line);
  if (key == 0) return;
  const int partner = findPartnerSelection(run, key, line, run.conversion.slot);
  if (partner == 0 || !isPlainOption(line)) return;
  detectKludge(run, run.option(partner).text.text());
  showKludgeMessage(run, line, partner);
  // The modifier goes with the selection: a modifier word alone on a line
  // would be no option at all to the menu compiler. What is left is an empty
  // line with the line end the file had there (a CR in it would be a word to
  // the Unix port's compiler).
  OptionLine& erased = run.option(partner);
  erased.text = "";
  erased.modifier = "";
  erased.raw = "";
  erased.textStart = 0;
}

// The argument as the file spells it: commands keep their case, which a
// POSIX file system and shell go by.
std::string rawArgument(const OptionLine& option) {
  const auto words = doorEntryWords(upperCaseWithBlanks(option.raw));
  if (!words) return {};
  return option.raw.substr(words->argumentStart, words->argumentEnd - words->argumentStart);
}

// The entry's line pointed at the runner: on Maximus for DOS its argument
// gives way to `dosArgument`; on Maximus for Unix the word becomes Xtern_Run
// and the argument the runner's host path with the four codes and the name.
// Everything else of the line stays as the file had it.
void pointAtRunner(Velhook& run, OptionLine& option, const std::string& dosArgument) {
  const std::string name = run.editor.record.name.text();
  const auto words = doorEntryWords(upperCaseWithBlanks(option.raw));
  // An entry without an argument has nothing to give way to the runner.
  if (!words || words->argumentStart == words->argumentEnd) return;
  std::optional<std::string> word;
  std::string argument = dosArgument;
  if (run.unixMaximus) {
    word = xternRunWord(option.raw.substr(words->wordStart, words->wordEnd - words->wordStart));
    argument = unixRunnerArgument(run.runnerPath, name);
  }
  option.raw = convertedLine(option.raw, *words, argument, word);
  // What the rules see of it from now on: the runner's command in its own
  // spelling, the rest as stored.
  std::string text = upperCaseWithBlanks(option.raw.substr(option.textStart));
  const std::size_t oldWord = words->wordEnd - words->wordStart;
  const std::size_t at = words->argumentStart - oldWord + (word ? word->size() : oldWord) - option.textStart;
  text.replace(at, argument.size(), argument);
  option.text = text;
}

// Errorlevel exits do not exist on Maximus for Unix: the door is converted
// without its commands, which the sysop types into the form.
void tellBatchFileLeftAlone(Velhook& run, std::string_view errorlevel) {
  System& system = run.system;
  TextScreen& screen = system.screen();
  const std::uint8_t saved = openDialog(system);
  emptyLine(system);
  writeCentred(system, "Maximus for Unix has no errorlevel exits, so the");
  writeCentred(system, "BBS batch file is left as it is.");
  emptyLine(system);
  writeCentred(system, "The errorlevel " + std::string(errorlevel) + " door becomes an Xtern_Run entry:");
  writeCentred(system, "enter its commands in the door form.");
  emptyLine(system);
  writeCentred(system, kPressReturn);
  waitForEnter(system);
  screen.setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  screen.setTextAttr(saved);
  screen.clearScreen();
}

DoorDatabase openDoorDatabase(Velhook& run) {
  FileSystem& files = run.system.files;
  int error = 0;
  if (auto database = DoorDatabase::open(files, run.velgateDirectory.text() + "DOORS.LCK", OpenMode::ReadWrite, &error))
    return std::move(*database);
  // Without a database in the Velgate directory the doors go into the current
  // directory's; it is created once and every later door is appended to it.
  if (auto database = DoorDatabase::openOrCreate(files, "DOORS.LCK", &error)) return std::move(*database);
  throw RunError(error, "DOORS.LCK");
}

}  // namespace

void convertDoorEntries(Velhook& run) {
  run.system.screen().clearScreen();
  for (int i = 1; i <= run.optionCount(); ++i) {
    const auto words = entryToConvert(run.option(i));
    if (!words) continue;
    run.conversion.slot = i;
    const std::string& line = run.option(i).text.text();
    if (line.substr(words->wordStart, words->wordEnd - words->wordStart).starts_with("XTERN_ERLVL"))
      convertErlvlEntry(run, i);
    else
      convertXternEntry(run, i);
  }
  run.conversion.slot = 0;
}

int findPartnerSelection(Velhook& run, char key, std::string_view line, int slot) {
  int found = 0;
  for (int j = 1; j <= run.optionCount(); ++j) {
    const OptionLine& option = run.option(j);
    if (selectionKey(option.text.text()) != key || option.text.text() == line) continue;
    if (j > slot && waitsForConversion(option)) continue;
    found = j;
  }
  return found;
}

void convertXternEntry(Velhook& run, int slot) {
  OptionLine& option = run.option(slot);
  const std::string line = option.text.text();
  if (startsTheRunner(line)) return;
  run.conversion.detectedDoorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  takePartnerSelection(run, line);
  run.system.screen().setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  clearCommands(run);

  const std::string command = rawArgument(option);
  const CommandFile file = commandFile(upperCaseAscii(command));
  if (file.extension == "BAT")
    readDoorBatchFile(run, command);
  else
    run.editor.record.commands[0] = command;
  createMenuDoor(run, file.base);
  pointAtRunner(run, option, dosRunnerArgument(run.editor.record.name.text()));
}

void convertErlvlEntry(Velhook& run, int slot) {
  OptionLine& option = run.option(slot);
  const std::string line = option.text.text();
  if (startsTheRunner(line)) return;
  run.conversion.detectedDoorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  takePartnerSelection(run, line);
  run.system.screen().setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  clearCommands(run);

  const std::string errorlevel = errorlevelOf(rawArgument(option));
  const std::string upper = upperCaseAscii(errorlevel);
  if (run.unixMaximus)
    tellBatchFileLeftAlone(run, upper);
  else
    updateBbsBatch(run, upper);
  createMenuDoor(run, upper);
  pointAtRunner(run, option, dosErlvlArgument(errorlevel, run.editor.record.name.text()));
}

void detectKludge(Velhook& run, std::string_view partnerLine) {
  run.conversion.detectedDropFile = "";
  const std::optional<std::string> name = displayFileName(partnerLine);
  if (!name || !fileExists(run, *name)) return;
  TextReader reader(run.system.files.open(*name, OpenMode::Read));
  std::string line;
  while (!reader.atEnd()) {
    reader.readLine(line, kTextLineLimit);
    if (const auto marked = markedDropFile(upperCaseWithBlanks(line))) {
      run.conversion.detectedDropFile = marked->path;
      if (marked->callinfo) run.conversion.detectedDoorMode = static_cast<std::uint8_t>(DropFileKind::Callinfo);
      break;
    }
  }
  reader.close();
}

void showKludgeMessage(Velhook& run, std::string_view line, int partnerSlot) {
  System& system = run.system;
  const std::uint8_t saved = openDialog(system);
  auto say = [&](std::string_view text, bool highlight = false, bool thenEmpty = true) {
    writeCentred(system, text, highlight);
    if (thenEmpty) emptyLine(system);
  };
  say("Velhook has found a kludge in this menu selection");
  say("The menu selection is as follows;");
  say(line.substr(0, 50), true);
  say("It has found that it is connected to the following ;");
  say(run.option(partnerSlot).text.text(), true);
  say("It is estimated that this second selection", false, false);
  if (run.conversion.detectedDropFile.empty()) run.conversion.detectedDropFile = "Dorinfo1.def";
  say(run.conversion.detectedDoorMode == static_cast<std::uint8_t>(DropFileKind::Callinfo)
          ? "generate the callinfo.bbs file, at this location ;"
          : "generate the doorinfo1.def file, at this location ;");
  say(run.conversion.detectedDropFile.text(), true);
  say(kPressReturn, false, false);
  waitForEnter(system);
  system.screen().setTextAttr(saved);
}

void createMenuDoor(Velhook& run, std::string_view name) {
  System& system = run.system;
  showScreenImage(run.kit, system, doorFormImage());
  DoorDatabase database = openDoorDatabase(run);
  database.reportRepairsTo([&run](const std::string& note) { run.system.log().warning(note); });

  DoorRecord& record = run.editor.record;
  record.name = name;
  record.minWait = 45;
  record.playLength = 15;
  record.playsPerDay = 3;
  record.timesOpened = 0;
  record.statisticsName = name;
  record.directExec = 1;
  record.doorMode = run.conversion.detectedDoorMode;
  record.outputFile = run.conversion.detectedDropFile.text();

  const std::int64_t n = database.append(record) + 1;
  showDoorValues(run.editor);
  discardWaitingKeys(system);
  // The form writes what the sysop edited; a second write of the whole record
  // would put back a count a runner made meanwhile.
  editDoorForm(run.editor, database, n);
  database.close();
}

void readDoorBatchFile(Velhook& run, std::string_view path) {
  TextReader reader(run.system.files.open(path, OpenMode::Read));
  for (auto& command : run.editor.record.commands) {
    std::string line;
    if (!reader.atEnd()) reader.readLine(line, kTextLineLimit);
    command = line;
  }
  reader.close();
}

}  // namespace velgate
