// The start of the run and the search for the menu through max.ctl and the
// control files it includes.
#include "menuinst/control_lines.h"
#include "menuinst/velhook.h"
#include "menuinst/velhook_screen.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/pascal_text.h"
#include "platform/program_exit.h"
#include "shared/system_config.h"

namespace velgate {

void startUp(Velhook& run, const std::vector<std::string>& args) {
  System& system = run.system;
  TextScreen& screen = system.screen();
  const std::string argument = args.size() > 1 ? args[1] : std::string();
  if (argument.empty()) {
    screen.clearScreen();
    screen.writeLine("");
    screen.writeLine("");
    screen.writeLine("Invalid Syntax, you must specifiy the menu selection where the doors are");
    screen.writeLine("Located in the controls file");
    screen.writeLine("");
    screen.writeLine("Example :  'velhook game' would process doors located in menu 'Game'");
    screen.writeLine("");
    screen.writeLine(kPressReturn);
    waitForEnter(system);
    throw ProgramExit{1, "", false};
  }
  run.menuName = upperCaseAscii(argument);

  screen.setTextAttr(kWhiteOnBlack);
  screen.clearScreen();
  locateVideoBuffer(run.kit, system);
  showScreenRows(run.kit, system, 1, introRows());

  auto config = system.files.tryOpen("velgate.cfg", OpenMode::Read);
  if (!config) {
    // Without the file max.ctl, the backups and the door database are all
    // looked for in the current directory.
    showErrorMessage(system, "Velgate.cfg not found, either Wrong directory or you haven't run install");
    run.maximusDirectory = "";
    run.velgateDirectory = "";
    return;
  }
  TextReader reader(std::move(*config));
  const SystemConfig read = readSystemConfig(reader);
  reader.close();
  run.maximusDirectory = read.maximusDirectory;
  run.velgateDirectory = read.velgateDirectory;
  screen.gotoXY(28, 25);
  screen.write(kPressReturn);
  waitForEnter(system);
}

void showScanScreen(Velhook& run) {
  showPaneScreen(run, " Scanning Maximus Control Files ", " Search Results ");
  run.lineCounter = 0;
  run.menuStartLine = 0;
  run.menuEndLine = 0;
}

void scanControlFiles(Velhook& run) {
  openForReading(run, run.maximusDirectory.text() + "max.ctl");
  run.includeList.clear();
  scanControlFile(run);
  // Only the files max.ctl names are scanned; the count is taken before, so
  // files named inside included files are shown but not followed.
  const std::size_t named = run.includeList.size();
  for (std::size_t i = 0; i < named; ++i) {
    const LineText path = run.includeList[i];
    openForReading(run, path.text());
    scanControlFile(run);
  }
  run.system.screen().setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
}

namespace {

// Tells a Maximus for Unix from a DOS one (decideMaximusKind): the first
// "Path System" line of the control files.
void noteSystemPath(Velhook& run, std::string_view line) {
  if (!run.systemPath.empty() || !firstWordIs("PATH", line)) return;
  const std::string rest = afterFirstWord(line);
  if (!firstWordIs("SYSTEM", rest)) return;
  run.systemPath = afterFirstWord(rest);
}

// From the matching MENU line to the end of the file: the first END closes the
// menu; a menu without one runs to the file's last line. Returns that last line.
std::string readMenuToEnd(Velhook& run, std::string line) {
  run.menuFile = run.currentFile;
  run.menuStartLine = run.lineCounter;
  while (!run.reading.atEnd()) {
    line = upperCaseWithBlanks(run.reading.readLine());
    ++run.lineCounter;
    showScanLine(run.system, run.scanRows, line);
    line = withoutLeadingBlanks(line);
    noteSystemPath(run, line);
    if (firstWordIs("END", line) && run.menuEndLine == 0) {
      run.menuEndLine = run.lineCounter;
      showResultLine(run.system, run.resultRows,
                     "*** Found menu '" + run.menuName.text() + "' in file '" + run.menuFile.text() + "' ***");
    }
  }
  if (run.menuEndLine == 0) run.menuEndLine = run.lineCounter;
  return line;
}

}  // namespace

void scanControlFile(Velhook& run) {
  run.lineCounter = 0;
  while (!run.reading.atEnd()) {
    std::string line = normaliseLine(run.reading.readLine());
    ++run.lineCounter;
    noteSystemPath(run, line);
    if (firstWordIs("MENU", line)) {
      line = afterFirstWord(line);
      if (run.menuFile.empty() && pascalPos(run.menuName.text(), line) > 0) line = readMenuToEnd(run, line);
    }
    if (auto name = includeName(line)) {
      // A name with its own root (the Unix port's "Include /var/max/etc/menus.ctl",
      // or C:\MAX\MENUS.CTL) is not under the Maximus directory.
      const LineText path = isRootedDosPath(*name) ? *name : run.maximusDirectory.text() + *name;
      if (fileExists(run, path.text())) {
        run.includeList.push_back(path);
        showResultLine(run.system, run.resultRows, "Recursive file : " + path.text());
      }
    }
    showScanLine(run.system, run.scanRows, line);
  }
  run.reading.close();
}

void decideMaximusKind(Velhook& run) {
  System& system = run.system;
  const std::string setting = upperCaseAscii(system.environment.get("VELGATE_MAXIMUS").value_or(""));
  if (setting == "UNIX" || setting == "DOS")
    run.unixMaximus = setting == "UNIX";
  else if (!run.systemPath.empty())
    run.unixMaximus = run.systemPath.front() == '/';
  else
    run.unixMaximus = run.maximusDirectory.text().starts_with('/');
  if (!run.unixMaximus) return;
  // The runner velinstall put into the Velgate directory, or the program a
  // wrapper of the sysop's stands at.
  const std::string runner = system.environment.get("VELGATE_RUNNER").value_or("");
  run.runnerPath = runner.empty() ? system.files.resolve(run.velgateDirectory.text() + "velgate") : runner;
  // Maximus turns every underscore of the entry into a blank: a path with one
  // (or with a blank) would reach the runner as several words and never run.
  if (run.runnerPath.find_first_of("_ \t") != std::string::npos) {
    showErrorMessage(system, "The runner's path " + run.runnerPath +
                                 " holds an underscore or a blank, which Maximus turns into a blank: set "
                                 "VELGATE_RUNNER to a path without them. The menu was left unchanged.");
    throw ProgramExit{0, "", false};
  }
}

void checkMenuFound(Velhook& run) {
  if (!run.menuFile.empty()) return;
  run.system.screen().clearScreen();
  throw ProgramExit{0, "Menu '" + run.menuName.text() + "' was not located."};
}

}  // namespace velgate
