/*
 * Runs the program's steps in a fixed order and supplies the file and screen helpers they share.
 * The start sets the menu name and directories, the scan records the menu's file and line range,
 * and the check throws when there is none, so storing starts only with a menu found.
 */
#include "menuinst/velhook.h"

#include "menuinst/velhook_screen.h"
#include "platform/program_exit.h"

namespace velgate {

int velhookMain(System& system, std::vector<std::string> args) {
  Velhook run(system);
  startUp(run, args);
  showScanScreen(run);
  scanControlFiles(run);
  checkMenuFound(run);
  storeMenuSection(run);
  return 0;
}

bool fileExists(Velhook& run, std::string_view path) {
  if (path.empty() || path.back() == '\\' || path.back() == '/') return false;
  return run.system.files.exists(path);
}

// Returns even when the open fails; the caller's next atEnd then throws run-time error 104.
void openForReading(Velhook& run, std::string_view path) {
  run.currentFile = path;
  if (run.reading.open(run.system.files, path)) return;
  showErrorMessage(run.system, std::string(path) + " not found in directory ");
}

void createForWriting(Velhook& run, std::string_view path) {
  if (run.writing.create(run.system.files, path)) return;
  showErrorMessage(run.system, std::string(path) + " path not found");
  throw ProgramExit{0, "", false};
}

void showPaneScreen(Velhook& run, std::string_view upperTitle, std::string_view lowerTitle) {
  System& system = run.system;
  TextScreen& screen = system.screen();
  screen.setTextAttr(kWhiteOnBlack);
  screen.clearScreen();
  showScreenRows(run.kit, system, 1, titlePanelRows());
  // The panes were just cleared, so their row counts must restart with them.
  run.scanRows = 0;
  run.resultRows = 0;
  drawSingleBox(system, 1, 5, 79, 15, 0);
  drawSingleBox(system, 1, 16, 79, 24, 0);
  writePaneTitle(system, 5, upperTitle);
  writePaneTitle(system, 16, lowerTitle);
}

void copyTextFile(Velhook& run) {
  while (!run.reading.atEnd()) run.writing.writeLine(run.reading.readLine());
}

}  // namespace velgate
