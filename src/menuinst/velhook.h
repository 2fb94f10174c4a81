#pragma once
// velhook MENU: puts the door entries of one Maximus menu behind the runner.
// The run, in order: start-up (intro, Velgate.cfg), the scan of the control
// files for the menu, the storing of the menu's option lines, and then the
// conversion of its door entries, the menu rewrite and the compiler run.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/door_editor.h"
#include "menuinst/text_channels.h"
#include "platform/counted_string.h"
#include "platform/program_info.h"
#include "platform/system.h"
#include "screenkit/dos_shell.h"
#include "screenkit/screen_kit.h"
#include "shared/door_record.h"

namespace velgate {

using LineText = CountedString<255>;

// Menu sections up to this many lines are taken; a longer one is refused whole,
// since the menu is written back from the stored lines.
inline constexpr int kMenuSectionLimit = 4000;

// One stored line of the menu section. `text` is what the rules examine:
// normalised, without its modifier word; `raw` is the line as the file holds
// it, and what is written back unless the line was converted or erased. Since
// normalising only changes letters and tabs one for one and cuts the front,
// `text` stands in `raw` from `textStart` on, character for character.
struct OptionLine {
  LineText text;
  CountedString<15> modifier;
  std::string raw;
  std::string lineEnd;  // as read: "\r\n", "\n", "\r" or nothing
  std::size_t textStart = 0;
};

// The program's state for the whole run; every step reads and changes it.
struct Velhook {
  explicit Velhook(System& s) : system(s) {}
  System& system;
  ScreenKit kit;
  // The door edit form's record buffer, the record being built and edited; its
  // F5 opens the DOS shell with velhook's banner.
  DoorEditor editor{system, kit, kVelhookShellText};

  LineText menuName;          // the first argument, upper-cased
  LineText maximusDirectory;  // with a closing "\"; empty without Velgate.cfg
  LineText velgateDirectory;  // the same

  // Control files named by INCLUDE lines, in the order met: those of max.ctl
  // are all scanned, those named inside included files only shown.
  std::vector<LineText> includeList;

  ReadChannel reading;
  WriteChannel writing;
  LineText currentFile;  // the file last opened by openForReading
  int lineCounter = 0;   // lines read from the current control file

  LineText menuFile;      // the control file holding the menu; empty = not found
  int menuStartLine = 0;  // its MENU line, 1-based; 0 = unset
  int menuEndLine = 0;    // its END line, or the file's last line; 0 = unset

  int scanRows = 0;    // lines shown in the upper pane, at most 8
  int resultRows = 0;  // lines shown in the lower pane, at most 6

  // The menu section's lines strictly between MENU and END, in file order.
  std::vector<OptionLine> options;
  int optionCount() const { return static_cast<int>(options.size()); }
  // Slots as the steps number them, from 1.
  OptionLine& option(int j) { return options.at(static_cast<std::size_t>(j - 1)); }

  // Maximus for Unix (see decideMaximusKind): its entries run the runner by
  // its host path through Xtern_Run, and it has no BBS batch file to edit.
  bool unixMaximus = false;
  std::string systemPath;  // the first "Path System" of the control files; "" none
  std::string runnerPath;  // the host path those entries name

  // The conversion of the door entries, one after the other.
  struct Conversion {
    // The slot of the entry being converted, so that the partner search can
    // tell the entries still to come; 0 outside the conversion.
    int slot = 0;
    // The drop file of the door being converted, as a partner selection's
    // display file gives it: the kind starts as Dorinfo for every door; the
    // path is kept from the last partner examined (empty before the first).
    std::uint8_t detectedDoorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
    LineText detectedDropFile;
  } conversion;

  // The BBS batch file of an errorlevel door, asked anew for every such door
  // (its label's block and the commands taken from it are the batch update's own).
  LineText bbsBatchPath;

  // The colours of the menu rewrite's dialogue, which the compiler question
  // keeps and puts back when it is over.
  std::uint8_t rewriteColours = 0x07;
};

// --help, --version, the run log's name and the terminal it needs.
extern const ProgramInfo kVelhookProgram;

int velhookMain(System& system, std::vector<std::string> args);

// ---- operations shared by every step of the run

// A directory search with every attribute allowed: a directory counts. A name
// that ends in a separator, or no name at all, finds nothing, as with DOS.
bool fileExists(Velhook& run, std::string_view path);

// Opens `path` on the reading channel and remembers it as the current file.
// When it cannot be opened the sysop is told and presses Enter; the channel
// stays closed, so the first read ends the program (run-time error 104).
void openForReading(Velhook& run, std::string_view path);
// The same for a file that is copied byte for byte (readRawLine, copyRestTo).
void openForCopying(Velhook& run, std::string_view path);

// Creates or empties `path` on the writing channel; when it cannot be created
// the sysop is told, presses Enter and the program ends with exit code 0.
void createForWriting(Velhook& run, std::string_view path);

// Every remaining line of the reading channel onto the writing channel.
void copyTextFile(Velhook& run);

// A dialogue's input field on the cursor's row, screen columns left to right:
// drawn as `blanks` blanks in light grey on black, then typed into in capitals,
// without blanks, symbols allowed. Returns what was typed.
std::string readDialogField(Velhook& run, int left, int right, int blanks);

// The scan and storing screens: the title panel over two empty framed panes.
void showPaneScreen(Velhook& run, std::string_view upperTitle, std::string_view lowerTitle);

// ---- the steps of the run

// The argument check, the intro and Velgate.cfg.
void startUp(Velhook& run, const std::vector<std::string>& args);
// The empty scan screen: title panel, "Scanning" and "Search Results" panes.
void showScanScreen(Velhook& run);
// max.ctl, then every control file its INCLUDE lines name.
void scanControlFiles(Velhook& run);
// One control file, open on the reading channel.
void scanControlFile(Velhook& run);
// Ends the run with "Menu '...' was not located." when no file held the menu.
void checkMenuFound(Velhook& run);
// Reads the menu section's option lines into `options`, on the storing screen.
void storeMenuSection(Velhook& run);

// Every door entry of the stored section in menu order: a door record for it,
// completed by the sysop in the door edit form, and its line rewritten to start
// the runner. Errorlevel doors also leave the BBS batch file.
void convertDoorEntries(Velhook& run);
// Which Maximus the menu is for: VELGATE_MAXIMUS=unix or dos when set; else
// the control files' "Path System" (a path starting with "/" is Unix, any
// other DOS); else Velgate.cfg's Maximus directory (a host path starting with
// "/" is Unix). Fixes the runner's path of the Unix form as well.
void decideMaximusKind(Velhook& run);
// One XTERN entry, or one XTERN_ERLVL entry, in slot `slot`: the line keeps
// every byte but its door words, which are pointed at the runner.
void convertXternEntry(Velhook& run, int slot);
void convertErlvlEntry(Velhook& run, int slot);
// The last slot (from 1) whose selection key is `key` and whose text differs
// from `line`; 0 for none. A door entry that still waits for its conversion
// (slots after `slot` that will be converted) is nobody's partner: when two
// doors share a key, the second takes the first, already converted, as its partner.
int findPartnerSelection(Velhook& run, char key, std::string_view line, int slot);
// The drop file a partner selection's display file names (detectedDropFile, detectedDoorMode).
void detectKludge(Velhook& run, std::string_view partnerLine);
// The dialogue about a partner selection, which is then erased from the menu.
void showKludgeMessage(Velhook& run, std::string_view line, int partnerSlot);
// A new door record for `name` appended to the door database and completed in
// the door edit form.
void createMenuDoor(Velhook& run, std::string_view name);
// The record buffer's command lines from the first ten lines of a door's batch file.
void readDoorBatchFile(Velhook& run, std::string_view path);

// The dialogue that announces a backup of `path` into the Velgate directory, then the backup.
void announceBackup(Velhook& run, std::string_view path);
// Copies `path` into the Velgate directory under its own name; a copy of that
// name already there is overwritten or renamed as the sysop chooses. A copy
// that would be the file itself is refused (the sysop is told) and nothing is copied.
void backupFile(Velhook& run, std::string_view path);
// Moves the block that the BBS batch file runs for `errorlevel` into the record
// buffer's command lines and puts "CALL ERRORLVL.BAT" in its place.
void updateBbsBatch(Velhook& run, std::string_view errorlevel);

// The menu file backed up and written back with the stored section.
void rewriteMenuFile(Velhook& run);
// The question about SILT, the compiler's run in the Maximus directory, and the closing messages.
void runMenuCompiler(Velhook& run);

// A file written anew beside `target` (under `temporaryName` in its directory)
// and renamed over it once it is whole on the disk: the target holds at every
// moment either its old or its new text. A temporary file that cannot be made
// is createForWriting's message and end.
void createReplacement(Velhook& run, std::string_view target, std::string_view temporaryName);
// Closes the writing channel's replacement, puts it on the disk and renames it
// over `target`. A failure leaves the target as it was and ends the program.
void commitReplacement(Velhook& run, std::string_view target);

}  // namespace velgate
