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
#include "platform/run_error.h"
#include "shared/door_database.h"

namespace velgate {

namespace {

bool contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

bool isLocalOnly(const OptionLine& option) { return option.modifier.text() == "USRLOCAL"; }

// The entries convertDoorEntries converts (those already running the runner
// pass through convertXternEntry unchanged).
bool isConvertedEntry(const OptionLine& option) {
  const std::string& line = option.text.text();
  return isDoorEntry(line) && !isLocalOnly(option) && isConvertibleEntry(line);
}

bool waitsForConversion(const OptionLine& option) {
  return isConvertedEntry(option) && !contains(option.text.text(), "VELGATE");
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
  const int partner = findPartnerSelection(run, key, line, run.conversionSlot);
  if (partner == 0 || !isPlainOption(line)) return;
  detectKludge(run, run.option(partner).text.text());
  showKludgeMessage(run, line, partner);
  // The modifier goes with the selection: a modifier word alone on a line
  // would be no option at all to the menu compiler.
  run.option(partner).text = "\r";
  run.option(partner).modifier = "";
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
    if (!isConvertedEntry(run.option(i))) continue;
    run.conversionSlot = i;
    const std::string line = run.option(i).text.text();
    const std::string converted =
        contains(line, "XTERN_ERLVL") ? convertErlvlEntry(run, line) : convertXternEntry(run, line);
    run.option(i).text = converted;
  }
  run.conversionSlot = 0;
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

std::string convertXternEntry(Velhook& run, std::string_view line) {
  if (contains(line, "VELGATE")) return std::string(line);
  run.detectedDoorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  takePartnerSelection(run, line);
  run.system.screen().setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  clearCommands(run);

  const std::string command = entryArgument(line);
  const CommandFile file = commandFile(command);
  if (file.extension == "BAT")
    readDoorBatchFile(run, command);
  else
    run.editor.record.commands[0] = command;
  createMenuDoor(run, file.base);
  return rewriteXternLine(line, command, run.editor.record.name.text());
}

std::string convertErlvlEntry(Velhook& run, std::string_view line) {
  if (contains(line, "VELGATE")) return std::string(line);
  run.detectedDoorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  takePartnerSelection(run, line);
  run.system.screen().setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  clearCommands(run);

  const std::string errorlevel = entryArgument(line);
  updateBbsBatch(run, errorlevel);
  createMenuDoor(run, errorlevel);
  return rewriteErlvlLine(line, errorlevel, run.editor.record.name.text());
}

void detectKludge(Velhook& run, std::string_view partnerLine) {
  run.detectedDropFile = "";
  const std::optional<std::string> name = displayFileName(partnerLine);
  if (!name || !fileExists(run, *name)) return;
  TextReader reader(run.system.files.open(*name, OpenMode::Read));
  std::string line;
  while (!reader.atEnd()) {
    reader.readLine(line, kTextLineLimit);
    if (const auto marked = markedDropFile(upperCaseWithBlanks(line))) {
      run.detectedDropFile = marked->path;
      if (marked->callinfo) run.detectedDoorMode = static_cast<std::uint8_t>(DropFileKind::Callinfo);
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
  if (run.detectedDropFile.empty()) run.detectedDropFile = "Dorinfo1.def";
  say(run.detectedDoorMode == static_cast<std::uint8_t>(DropFileKind::Callinfo)
          ? "generate the callinfo.bbs file, at this location ;"
          : "generate the doorinfo1.def file, at this location ;");
  say(run.detectedDropFile.text(), true);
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
  record.doorMode = run.detectedDoorMode;
  record.outputFile = run.detectedDropFile.text();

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
