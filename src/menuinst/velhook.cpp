/*
 * Runs the menu conversion from start to finish and supplies the file, screen and input helpers
 * its steps share. All of them work on one Velhook object, which carries the channels, the stored
 * menu lines and the paths from step to step. A file is replaced in two calls: createReplacement
 * opens a temporary file on the writing channel, the caller fills it, and commitReplacement
 * renames it over the target.
 */
#include "menuinst/velhook.h"

#include "menuinst/velhook_screen.h"
#include "platform/dos_path.h"
#include "platform/program_exit.h"
#include "platform/run_error.h"
#include "screenkit/field_editor.h"

namespace velgate {

// The order matters: the scan finds the menu's place and the system path that decideMaximusKind
// uses, and conversion changes the stored lines that rewriteMenuFile then writes out. A step that
// has to stop the run throws, so the 0 is returned only when every step has come back.
int velhookMain(System& system, std::vector<std::string> args) {
  Velhook run(system);
  startUp(run, args);
  showScanScreen(run);
  scanControlFiles(run);
  checkMenuFound(run);
  decideMaximusKind(run);
  storeMenuSection(run);
  convertDoorEntries(run);
  rewriteMenuFile(run);
  runMenuCompiler(run);
  return 0;
}

bool fileExists(Velhook& run, std::string_view path) {
  if (path.empty() || path.back() == '\\' || path.back() == '/') return false;
  return run.system.files.exists(path);
}

void openForReading(Velhook& run, std::string_view path) {
  run.currentFile = path;
  if (run.reading.open(run.system.files, path)) return;
  showErrorMessage(run.system, std::string(path) + " not found in directory ");
}

void openForCopying(Velhook& run, std::string_view path) {
  run.currentFile = path;
  if (run.reading.open(run.system.files, path, true)) return;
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
  // The panes are drawn empty again, so their row counts start over with them.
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

std::string readDialogField(Velhook& run, int left, int right, int blanks) {
  ScreenKit& kit = run.kit;
  System& system = run.system;
  const int row = system.screen().cursorRow();
  static constexpr EditOptions kPathOptions{.upperCase = true, .allowSymbols = true};
  clearEditLines(kit);
  // Two passes over the same row: the view-only one paints the blanks, then the line is emptied so
  // that typing starts from nothing and the blanks do not end up in the result.
  kit.editLines[1] = std::string(static_cast<std::size_t>(blanks), ' ');
  kit.viewOnly = true;
  system.screen().setTextAttr(kLightGreyOnBlack);
  editText(kit, system, left, row, right, row, kPathOptions);
  kit.viewOnly = false;
  kit.editLines[1] = "";
  editText(kit, system, left, row, right, row, kPathOptions);
  return kit.editLines[1].text();
}

void createReplacement(Velhook& run, std::string_view target, std::string_view temporaryName) {
  FileSystem& files = run.system.files;
  // The temporary file sits in the target's own directory because a rename cannot move a file
  // between file systems.
  const std::string temporary = std::string(dosDirectoryOf(target)) + std::string(temporaryName);
  // Left by a run that never ended; a link of that name is removed, not followed.
  files.remove(temporary);
  CreateOptions options;
  options.exclusive = true;
  options.noFollow = true;
  // A link at the target is replaced, and its target's bits are none of the new file's business.
  const auto mode = files.isSymbolicLink(target) ? std::nullopt : files.permissionsOf(target);
  // Only the read, write and execute bits carry over: a mode of 04755 gives 0755, without
  // set-user-ID.
  if (mode) options.permissions = *mode & 0777;
  if (!run.writing.create(files, temporary, options)) {
    showErrorMessage(run.system, temporary + " path not found");
    throw ProgramExit{0, "", false};
  }
  // The new file keeps the old one's permission bits, whatever the umask took away.
  if (mode) run.writing.file().setPermissions(*mode & 0777);
}

void commitReplacement(Velhook& run, std::string_view target) {
  FileSystem& files = run.system.files;
  const std::string temporary = run.writing.path();
  try {
    run.writing.closeOnDisk();
  } catch (const RunError&) {
    // If the sync failed, this closes the file still open; if the close itself failed, the channel
    // is already empty and this does nothing. Either way the target has not been touched yet.
    run.writing.abandon();
    files.remove(temporary);
    throw;
  }
  // The rename comes only after the new text is on the disk, and its error code becomes a RunError
  // naming the target, not the temporary file.
  if (const int error = renameIntoPlace(files, temporary, target); error != 0) throw RunError(error, std::string(target));
}

}  // namespace velgate
