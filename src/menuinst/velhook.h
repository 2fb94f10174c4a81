#pragma once
// velhook MENU: puts the door entries of one Maximus menu behind the runner.
// The run, in order: start-up (intro, Velgate.cfg), the scan of the control
// files for the menu, the storing of the menu's option lines, and then the
// conversion of its door entries, the menu rewrite and the compiler run.
#include <string>
#include <string_view>
#include <vector>

#include "menuinst/text_channels.h"
#include "platform/counted_string.h"
#include "platform/program_info.h"
#include "platform/system.h"
#include "screenkit/screen_kit.h"

namespace velgate {

using LineText = CountedString<255>;

// Menu sections up to this many lines are taken; a longer one is refused whole,
// since the menu is written back from the stored lines.
inline constexpr int kMenuSectionLimit = 4000;

// One stored line of the menu section: normalised, without its modifier word.
struct OptionLine {
  LineText text;
  CountedString<15> modifier;
};

// The program's state for the whole run; every step reads and changes it.
struct Velhook {
  explicit Velhook(System& s) : system(s) {}
  System& system;
  ScreenKit kit;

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

// Creates or empties `path` on the writing channel; when it cannot be created
// the sysop is told, presses Enter and the program ends with exit code 0.
void createForWriting(Velhook& run, std::string_view path);

// Every remaining line of the reading channel onto the writing channel.
void copyTextFile(Velhook& run);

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

}  // namespace velgate
