// The copies of the sysop's files kept in the Velgate directory before velhook
// changes them, and the BBS batch file's edit for an errorlevel door.
#include <array>
#include <string>
#include <vector>

#include "menuinst/control_lines.h"
#include "menuinst/door_entries.h"
#include "menuinst/velhook.h"
#include "menuinst/velhook_screen.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/program_exit.h"
#include "platform/run_error.h"

namespace velgate {

namespace {

void erase(Velhook& run, const std::string& path) {
  if (const int error = run.system.files.remove(path); error != 0) throw RunError(error, path);
}

// Two names of one file (another spelling, the same directory by another way):
// a backup there would replace, or move away, the very file it copies. A
// symbolic link at the backup's name is only a name: it is replaced by the
// copy, never written through, so it is no second name of the file.
bool isSameFile(Velhook& run, std::string_view path, std::string_view backup) {
  FileSystem& files = run.system.files;
  if (files.isSymbolicLink(backup)) return false;
  const auto a = files.identityOf(path);
  return a && a == files.identityOf(backup);
}

// Where a copy is written before it is renamed into place, in the Velgate directory.
constexpr std::string_view kCopyTempName = "backup.$$$";

// A byte-exact copy of `from`, whatever its line ends, line lengths or bytes
// after a Ctrl-Z, put at `to` whole and on the disk before the caller goes
// on to change the original; a link at `to` is replaced, never written through.
void copyExactly(Velhook& run, const std::string& from, const std::string& to) {
  FileSystem& files = run.system.files;
  run.currentFile = from;
  auto in = files.tryOpen(from, OpenMode::Read);
  if (!in) {
    showErrorMessage(run.system, from + " not found in directory ");
    throw RunError(dos::kNotOpenForInput, from);
  }
  int error = 0;
  auto out = FileReplacement::begin(files, to, std::string(dosDirectoryOf(to)) + std::string(kCopyTempName), {}, &error);
  if (!out) {
    showErrorMessage(run.system, to + " path not found");
    throw ProgramExit{0, "", false};
  }
  out->copyFrom(*in);
  in->close();
  if (const int renamed = out->commit(); renamed != 0) throw RunError(renamed, to);
}

void refuseSelfBackup(Velhook& run) {
  System& system = run.system;
  writeCentred(system, "The backup would be the file itself,");
  writeCentred(system, "so no backup of it is made.");
  emptyLine(system);
  writeCentred(system, kPressReturn);
  waitForEnter(system);
}

}  // namespace

void announceBackup(Velhook& run, std::string_view path) {
  System& system = run.system;
  // The dialogue goes on in its caller's colours after the backup.
  openDialog(system);
  emptyLine(system);
  writeCentred(system, "Velhook.exe will now backup your ");
  emptyLine(system);
  writeCentred(system, path, true);
  emptyLine(system);
  writeCentred(system, "to the Velgate directory, as,");
  emptyLine(system);
  backupFile(run, path);
}

void backupFile(Velhook& run, std::string_view path) {
  System& system = run.system;
  TextScreen& screen = system.screen();
  const std::string directory = run.velgateDirectory.text();
  std::string name = fileNamePart(path);
  writeCentred(system, directory + name, true);
  emptyLine(system);

  for (;;) {
    if (isSameFile(run, path, directory + name)) {
      refuseSelfBackup(run);
      return;
    }
    if (!fileExists(run, directory + name)) break;
    writeCentred(system, "This file already exist, (R)ename, (O)verwrite");
    const char key = readOneKey(system);
    if (key == 'O') {
      erase(run, directory + name);
    } else if (key == 'R') {
      emptyLine(system);
      writeCentred(system, "Enter new name for file " + name);
      emptyLine(system);
      const int left = screen.cursorColumn() + 22;
      const std::string typed = readDialogField(run, left, left + 12, 12);
      screen.setTextAttr(kLightCyanOnBlue);
      emptyLine(system);
      if (typed.empty()) {
        // No name given: the copy stays where it is and the question comes again.
      } else if (fileExists(run, directory + typed)) {
        emptyLine(system);
        writeCentred(system, "This new name duplicate an already existing file");
        emptyLine(system);
        writeCentred(system, kPressReturn);
        emptyLine(system);
        name = typed;
        waitForEnter(system);
      } else {
        copyExactly(run, directory + name, directory + typed);
        erase(run, directory + name);
      }
    }
    if (fileExists(run, directory + name)) {
      showDialogBox(system);
      screen.setTextAttr(kLightCyanOnBlue);
      emptyLine(system);
      writeCentred(system, directory + name, true);
      emptyLine(system);
    }
  }

  emptyLine(system);
  writeCentred(system, "Backing up " + std::string(path));
  emptyLine(system);
  writeCentred(system, "To ; " + directory + name);
  emptyLine(system);
  copyExactly(run, std::string(path), directory + name);
  writeCentred(system, "Backup Completed to file :");
  emptyLine(system);
}

namespace {

// Where the label's block lies: the line after the label line to the last
// block line (the line before the next label or GOTO, or the file's last line).
// The block that the BBS batch file runs for one errorlevel: the label line
// first, then the block's lines (any number).
struct LabelBlock {
  bool errorlevelFound = false;
  std::string label;
  int firstLine = 0;  // 0: no label line
  int lastLine = 0;
  std::vector<LineText> lines;
};
using DoorCommands = std::array<LineText, DoorRecord::kCommandCount>;

void askForBatchFile(Velhook& run, std::string_view errorlevel) {
  System& system = run.system;
  TextScreen& screen = system.screen();
  run.bbsBatchPath = "";
  while (run.bbsBatchPath.empty()) {
    screen.clearScreen();
    emptyLine(system);
    writeCentred(system, "Velhook.exe needs to know the FULL pathname");
    writeCentred(system, "of your BBS.bat file");
    emptyLine(system);
    writeCentred(system, "Enter the pathname of your BBS batch file");
    writeCentred(system, "where errorlevel " + std::string(errorlevel) + " can be found");
    emptyLine(system);
    const int left = screen.cursorColumn();
    const std::string typed = readDialogField(run, left, left + 59, 58);
    // A directory is found by the search too, but is no batch file to edit:
    // the question stays open rather than ending the run at the first read.
    if (fileExists(run, typed) && !run.system.files.isDirectory(typed)) run.bbsBatchPath = typed;
    screen.setTextAttr(kLightCyanOnBlue);
    emptyLine(system);
  }
}

// The last IF ERRORLEVEL line for the errorlevel names the label; its first
// line of exactly that label starts the block, which ends before the next
// label or GOTO line, or runs to the end of the file.
LabelBlock findLabelBlock(Velhook& run, std::string_view errorlevel) {
  LabelBlock block;
  const std::string path = run.bbsBatchPath.text();
  openForReading(run, path);
  while (!run.reading.atEnd()) {
    if (auto label = errorlevelLabel(upperCaseAscii(run.reading.readLine()), errorlevel)) {
      block.errorlevelFound = true;
      block.label = *label;
    }
  }
  run.reading.close();

  if (block.label.empty()) return block;
  openForReading(run, path);
  int lineNumber = 0;
  // The lines are matched in capitals but kept as written: they become the
  // door's commands, and a POSIX shell goes by their case.
  while (!run.reading.atEnd()) {
    const std::string line = run.reading.readLine();
    ++lineNumber;
    if (!isLabelLine(upperCaseAscii(line), block.label)) continue;
    block.lines.push_back(line);
    block.firstLine = lineNumber + 1;
    // A label or GOTO closes the block wherever it stands, the last line
    // included: the BBS's own loop back must stay behind the block.
    while (!run.reading.atEnd()) {
      const std::string blockLine = withoutLeadingWhitespace(run.reading.readLine());
      if (endsLabelBlock(upperCaseAscii(blockLine))) break;
      block.lines.push_back(blockLine);
      ++lineNumber;
    }
    block.lastLine = lineNumber;
    break;
  }
  run.reading.close();
  return block;
}

// The block's lines as the door's commands, at most ten; a CALL of another
// batch file gives that file's lines as they are written there.
DoorCommands extractCommands(Velhook& run, const LabelBlock& block) {
  DoorCommands commands{};
  std::size_t k = 0;
  for (std::size_t i = 1; i < block.lines.size() && k < commands.size(); ++i) {
    const std::string& line = block.lines[i].text();
    const std::string upper = upperCaseAscii(line);
    if (const auto callName = calledBatchFile(upper)) {
      // The name as the line spells it: it is a host path too.
      const std::size_t at = upper.find(*callName, upper.find("CALL") + 4);
      const std::string callee = at == std::string::npos ? *callName : line.substr(at, callName->size());
      if (!fileExists(run, callee)) continue;
      TextReader reader(run.system.files.open(callee, OpenMode::Read));
      while (!reader.atEnd() && k < commands.size()) {
        std::string called;
        reader.readLine(called, kTextLineLimit);
        commands[k++] = called;
      }
      reader.close();
    } else {
      commands[k++] = line;
    }
  }
  return commands;
}

// The batch file anew with "CALL ERRORLVL.BAT" in place of the block, written
// beside it and renamed over it.
void replaceBlock(Velhook& run, const LabelBlock& block) {
  const std::string path = run.bbsBatchPath.text();
  // Every other byte of the file stays as it was, its line ends and long
  // lines included; the new line ends as the label line does.
  openForCopying(run, path);
  createReplacement(run, path, "batch.$$$");
  int lineNumber = 1;
  RawLine labelLine;
  for (; lineNumber < block.firstLine; ++lineNumber) {
    labelLine = run.reading.readRawLine();
    run.writing.writeRaw(labelLine);
  }
  for (; lineNumber <= block.lastLine; ++lineNumber) run.reading.readRawLine();
  // A label on the file's last line, without a line end, gets one first.
  if (labelLine.end.empty()) run.writing.writeText("\r\n");
  run.writing.writeText("CALL ERRORLVL.BAT");
  run.writing.writeText(labelLine.end);
  run.reading.copyRestTo(run.writing);
  run.reading.close();
  commitReplacement(run, path);
}

// No block to replace: the batch file stays as it is, and the sysop knows why
// the door has no commands.
void reportNoBlock(Velhook& run, const LabelBlock& block, std::string_view errorlevel) {
  System& system = run.system;
  if (!block.errorlevelFound)
    writeCentred(system, "No line IF ERRORLEVEL " + std::string(errorlevel) + " was found,");
  else if (block.label.empty())
    writeCentred(system, "The line IF ERRORLEVEL " + std::string(errorlevel) + " names no label,");
  else
    writeCentred(system, "The label :" + block.label + " was not found,");
  writeCentred(system, "the batch file was left unchanged.");
  emptyLine(system);
  writeCentred(system, kPressReturn);
  waitForEnter(system);
}

}  // namespace

void updateBbsBatch(Velhook& run, std::string_view errorlevel) {
  System& system = run.system;
  TextScreen& screen = system.screen();
  const std::uint8_t saved = openDialog(system);
  askForBatchFile(run, errorlevel);
  const LabelBlock block = findLabelBlock(run, errorlevel);
  announceBackup(run, run.bbsBatchPath.text());
  const DoorCommands commands = extractCommands(run, block);

  emptyLine(system);
  if (block.firstLine > 0) {
    writeCentred(system, "Updating Batch file");
    replaceBlock(run, block);
  } else {
    reportNoBlock(run, block, errorlevel);
  }

  screen.setWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  screen.setTextAttr(saved);
  screen.clearScreen();
  for (std::size_t i = 0; i < commands.size(); ++i) run.editor.record.commands[i] = commands[i].text();
}

}  // namespace velgate
