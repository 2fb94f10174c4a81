// The menu's option lines, read into memory in the form the later steps examine,
// each with the bytes it had in the file, which are what is written back.
#include <string>

#include "menuinst/control_lines.h"
#include "menuinst/velhook.h"
#include "menuinst/velhook_screen.h"
#include "platform/program_exit.h"

namespace velgate {

namespace {

// The menu is written back from the stored lines, so a section that could not
// be stored whole is left untouched rather than cut short.
[[noreturn]] void refuseSection(Velhook& run, const std::string& why) {
  showErrorMessage(run.system, "Menu '" + run.menuName.text() + "' " + why + ", it was left unchanged.");
  throw ProgramExit{0, "", false};
}

// A CR that ends no line: Maximus and velhook might not agree on where the
// line ends. A line of nothing but blanks and CRs (how earlier runs wrote an
// erased selection) means nothing either way.
bool hasLoneCr(std::string_view text) {
  return text.find('\r') != std::string_view::npos && text.find_first_not_of(" \t\r") != std::string_view::npos;
}

}  // namespace

void storeMenuSection(Velhook& run) {
  if (run.menuEndLine - run.menuStartLine - 1 > kMenuSectionLimit)
    refuseSection(run, "has more than " + std::to_string(kMenuSectionLimit) + " lines");

  // The section's lines as the file holds them, from the MENU line to its END
  // line: every one of them must be one that the rules read whole.
  openForCopying(run, run.menuFile.text());
  for (int n = 1; n < run.menuStartLine; ++n) run.reading.readRawLine(0);
  std::vector<RawLine> lines;
  for (int n = run.menuStartLine; n <= run.menuEndLine; ++n) {
    RawLine line = run.reading.readRawLine(kTextLineLimit);
    const std::string where = " (line " + std::to_string(n) + " of " + run.menuFile.text() + ")";
    if (hasLoneCr(line.text)) {
      run.reading.close();
      refuseSection(run, "has a CR inside a line" + where);
    }
    if (line.cut) {
      run.reading.close();
      refuseSection(run, "has a line longer than " + std::to_string(kTextLineLimit) + " characters" + where);
    }
    if (n > run.menuStartLine && n < run.menuEndLine) lines.push_back(std::move(line));
  }
  run.reading.close();

  System& system = run.system;
  showPaneScreen(run, " Storing Menu data for future reference ", " Door entries (Pre-detected) ");
  run.options.clear();
  for (RawLine& line : lines) {
    StrippedOption stripped = stripModifier(normaliseLine(line.text));
    OptionLine option{stripped.line, stripped.modifier, std::move(line.text), std::move(line.end), 0};
    option.textStart = option.raw.size() - stripped.line.size();
    showScanLine(system, run.scanRows, stripped.line);
    if (isDoorEntry(stripped.line)) showResultLine(system, run.resultRows, stripped.line);
    run.options.push_back(std::move(option));
  }
  system.screen().setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
}

}  // namespace velgate
