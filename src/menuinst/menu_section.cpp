// The menu's option lines, read into memory in the form the later steps examine
// and write back: normalised, with the modifier word kept apart.
#include <string>

#include "menuinst/control_lines.h"
#include "menuinst/velhook.h"
#include "menuinst/velhook_screen.h"
#include "platform/program_exit.h"

namespace velgate {

namespace {

// The menu is written back from the stored lines alone, so a section that
// could not be stored whole is left untouched rather than cut short.
void refuseLongSection(Velhook& run) {
  TextScreen& screen = run.system.screen();
  screen.writeLine(kErrorBanner);
  screen.writeLine("");
  screen.writeLine("Menu '" + run.menuName.text() + "' has more than " + std::to_string(kMenuSectionLimit) +
                   " lines, it was left unchanged.");
  waitForEnter(run.system);
  throw ProgramExit{0, "", false};
}

}  // namespace

void storeMenuSection(Velhook& run) {
  if (run.menuEndLine - run.menuStartLine - 1 > kMenuSectionLimit) refuseLongSection(run);
  System& system = run.system;
  TextScreen& screen = system.screen();
  screen.setTextAttr(kWhiteOnBlack);
  screen.clearScreen();
  showScreenRows(run.kit, system, 1, titlePanelRows());
  run.scanRows = 0;
  run.resultRows = 0;
  drawSingleBox(system, 1, 5, 79, 15, 0);
  drawSingleBox(system, 1, 16, 79, 24, 0);
  writePaneTitle(system, 5, " Storing Menu data for future reference ");
  writePaneTitle(system, 16, " Door entries (Pre-detected) ");

  openForReading(run, run.menuFile.text());
  for (int n = 1; n <= run.menuStartLine; ++n) run.reading.readLine();
  run.options.clear();
  for (int n = run.menuStartLine + 1; n <= run.menuEndLine - 1; ++n) {
    StrippedOption stripped = stripModifier(normaliseLine(run.reading.readLine()));
    run.options.push_back(OptionLine{stripped.line, stripped.modifier});
    showScanLine(system, run.scanRows, stripped.line);
    if (isDoorEntry(stripped.line)) showResultLine(system, run.resultRows, stripped.line);
  }
  run.reading.close();
  screen.setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
}

}  // namespace velgate
