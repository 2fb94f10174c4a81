// The end of the run: the menu file written back with the converted section,
// SILT run in the Maximus directory, and the closing messages.
#include <string>

#include "menuinst/control_lines.h"
#include "menuinst/door_entries.h"
#include "menuinst/velhook.h"
#include "menuinst/velhook_screen.h"
#include "platform/run_error.h"

namespace velgate {

namespace {

constexpr std::string_view kClosingNotice = "Velgate for POSIX, the door manager of Maximus BBS systems";

// How the sysop reruns the compiler by hand, after a word on why.
void tellToRunSilt(System& system, std::string_view why, const std::string& directory) {
  TextScreen& screen = system.screen();
  screen.writeLine(why);
  screen.writeLine("run SILT MAX -M in " + (directory.empty() ? std::string("the current directory") : directory) +
                   " to recompile them.");
  screen.writeLine("");
}

// "MAX" as the control file is spelled in the Maximus directory: SILT adds
// ".ctl" to it, and on a case-sensitive file system "MAX.ctl" is not max.ctl.
// DOS ignores the case, so the name as found serves both.
std::string controlFileArgument(Velhook& run) {
  FileSystem& files = run.system.files;
  const std::string path = run.maximusDirectory.text() + "max.ctl";
  if (!files.exists(path)) return "MAX";
  const std::string name = fileNamePart(files.resolve(path));
  return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string("MAX");
}

// The menu compiler through the command interpreter, in the Maximus directory.
// The program's own directory never changes: the child is started in the
// Maximus directory, so there is nothing to change back afterwards. A compiler
// that did not run, or says it failed, is reported: the old menus would stay
// in use without a word.
void runSilt(Velhook& run) {
  System& system = run.system;
  const std::string directory = run.maximusDirectory.text();
  if (!directory.empty() && !system.files.isDirectory(directory)) throw RunError(dos::kPathNotFound, directory);
  const auto comspec = system.environment.get("COMSPEC");
  if (!comspec || comspec->empty()) {
    TextScreen& screen = system.screen();
    screen.writeLine("COMSPEC is not set, so the menus were not recompiled: run SILT MAX -M in");
    screen.writeLine((directory.empty() ? std::string("the current directory") : directory) + " to do so.");
    screen.writeLine("");
    return;
  }
  if (unrunnableProgram(*comspec) != 0) {
    tellToRunSilt(system, "COMSPEC (" + *comspec + ") cannot be run, so the menus were not recompiled:", directory);
    return;
  }
  ChildRun child;
  child.program = *comspec;
  child.arguments = {"/C", "SILT", controlFileArgument(run), "-M"};
  child.environment = system.environment.entries();
  if (!directory.empty()) child.workingDirectory = system.files.resolve(directory);
  const int result = system.runChild(child);
  if (result == 0) return;
  tellToRunSilt(system,
                result < 0 ? std::string("The menu compiler did not end normally, so the menus may be as they were:")
                           : "The menu compiler ended with exit code " + std::to_string(result) +
                                 ", so the menus may be as they were:",
                directory);
}

void showClosingMessages(System& system) {
  static constexpr std::string_view kLines[] = {
      "Velhook.exe has now completed, test all doors before going online.  Remember",
      "there is a backup of your control file(s) in the Velgate directory, in case",
      "any problems or difficulties arise.",
      "",
      "Thank you for using Velgate.",
      "",
      "For more details, see the velgate.doc file or contact author.",
      "",
      "Velgate, Velconf, Velhook, Velrank are all part of the Velgate package",
      kClosingNotice,
      "",
  };
  for (std::string_view line : kLines) system.screen().writeLine(line);
}

}  // namespace

void rewriteMenuFile(Velhook& run) {
  System& system = run.system;
  const std::string menuFile = run.menuFile.text();
  run.rewriteColours = openDialog(system);
  emptyLine(system);
  writeCentred(system, "Velhook.exe will now backup your ");
  emptyLine(system);
  writeCentred(system, menuFile, true);
  emptyLine(system);
  writeCentred(system, "to the Velgate directory, as,");
  emptyLine(system);
  writeCentred(system, run.velgateDirectory.text() + fileNamePart(menuFile));
  emptyLine(system);
  backupFile(run, menuFile);

  emptyLine(system);
  writeCentred(system, "Writing updated menus entries to file :");
  emptyLine(system);
  writeCentred(system, menuFile);
  emptyLine(system);

  // Every byte outside the section is copied as the file holds it, whatever
  // its lines' length or line ends, and past a Ctrl-Z; each line of the
  // section is written as stored, with the line end it had: unchanged lines
  // as they were read, converted ones with only their door words changed.
  openForCopying(run, menuFile);
  createReplacement(run, menuFile, "menus.$$$");
  run.reading.copyRawLines(run.menuStartLine, run.writing);
  for (const OptionLine& option : run.options) {
    run.reading.readRawLine(0);
    run.writing.writeText(option.raw);
    run.writing.writeText(option.lineEnd);
  }
  run.reading.copyRestTo(run.writing);
  run.reading.close();
  commitReplacement(run, menuFile);

  writeCentred(system, "Updated menu file operation complete");
  emptyLine(system);
  writeCentred(system, kPressReturn);
  waitForEnter(system);
}

void runMenuCompiler(Velhook& run) {
  System& system = run.system;
  TextScreen& screen = system.screen();
  screen.clearScreen();
  emptyLine(system);
  emptyLine(system);
  writeCentred(system, "Velhook.exe will now run Silt to recompile your menus.");
  emptyLine(system);
  writeCentred(system, "Press \"A\" to abort, or any other key to continue");
  emptyLine(system);
  const char key = readOneKey(system);

  // The window is widened before the clearing, which would otherwise reach only the inside of the
  // dialogue.
  screen.setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  screen.setTextAttr(run.rewriteColours);
  screen.clearScreen();
  // Both "a" and "A" pass the compiler over, as readOneKey delivers the key in upper case. The
  // closing messages follow either way, unless runSilt throws.
  if (key != 'A') runSilt(run);
  showClosingMessages(system);
}

}  // namespace velgate
