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
  showErrorMessage(run.system, "Menu '" + run.menuName.text() + "' has more than " +
                                   std::to_string(kMenuSectionLimit) + " lines, it was left unchanged.");
  throw ProgramExit{0, "", false};
}

}  // namespace

void storeMenuSection(Velhook& run) {
  if (run.menuEndLine - run.menuStartLine - 1 > kMenuSectionLimit) refuseLongSection(run);
  System& system = run.system;
  showPaneScreen(run, " Storing Menu data for future reference ", " Door entries (Pre-detected) ");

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
  system.screen().setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
}

}  // namespace velgate
