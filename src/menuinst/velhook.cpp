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

void openForReading(Velhook& run, std::string_view path) {
  run.currentFile = path;
  if (run.reading.open(run.system.files, path)) return;
  TextScreen& screen = run.system.screen();
  screen.writeLine(kErrorBanner);
  screen.writeLine("");
  screen.writeLine(std::string(path) + " not found in directory ");
  waitForEnter(run.system);
}

void createForWriting(Velhook& run, std::string_view path) {
  if (run.writing.create(run.system.files, path)) return;
  TextScreen& screen = run.system.screen();
  screen.writeLine(kErrorBanner);
  screen.writeLine("");
  screen.writeLine(std::string(path) + " path not found");
  waitForEnter(run.system);
  throw ProgramExit{0, "", false};
}

void copyTextFile(Velhook& run) {
  while (!run.reading.atEnd()) run.writing.writeLine(run.reading.readLine());
}

}  // namespace velgate
