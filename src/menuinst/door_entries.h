#pragma once
// The text rules of a door's conversion: what an option line names, how it is
// rewritten to start the runner, what a display file's marked line says about a
// drop file, and how the BBS batch file's errorlevel block is found. Lines come
// in as velhook stores them (upper case, tabs as blanks), unless noted.
#include <optional>
#include <string>
#include <string_view>

namespace velgate {

// Maximus turns the underscores into blanks and puts node, baud rate, COM port
// and user number in place of the four codes; the door's name follows.
inline constexpr std::string_view kRunnerCommand = "\\max\\velgate\\velgate.exe_%k_%b_%P_%u_";

// An option line velhook converts: no comment ("%", or "#" as the Unix port
// writes them), and one of its words is an
// XTERN command word (XTERN_DOS, XTERN_RUN, XTERN_ERLVL...), whatever words
// stand before it (a second modifier, LOCAL). Lines that only mention XTERN
// inside another word (a Display_File of MISC\XTERNAL) are left as they are.
bool isConvertibleEntry(std::string_view line);

// The word after the entry's XTERN word (the program or batch file it runs, or
// its errorlevel), up to the next blank.
std::string entryArgument(std::string_view line);

// The program a command names, without its directory or drive (after the last
// "\", "/" or ":"): base before the first ".", and up to three characters after it.
struct CommandFile {
  std::string base;
  std::string extension;
};
CommandFile commandFile(std::string_view command);

// XTERN_DOS C:\DOORS\GWAR.BAT NORMAL "..." becomes
// XTERN_DOS \max\velgate\velgate.exe_%k_%b_%P_%u_GWAR NORMAL "...": the first
// occurrence of the command gives way to the runner's command and the door's name.
std::string rewriteXternLine(std::string_view line, std::string_view command, std::string_view name);

// The line with the runner's command back in its own spelling wherever it
// stands in upper case, as a line stored from the menu holds it: Maximus reads
// %k, %b and %u in lower case only, so an entry converted by an earlier run
// keeps starting the runner with its four values.
std::string withRunnerCommandSpelled(std::string_view line);

// XTERN_ERLVL 99 NORMAL "..." becomes XTERN_ERLVL 99_\max\...%u_GAME NORMAL "...":
// the errorlevel is taken out where it first stands and put back right behind
// the XTERN_ERLVL word and its blank, followed by the runner's command and name.
std::string rewriteErlvlLine(std::string_view line, std::string_view errorlevel, std::string_view name);

// The display file a partner line shows: the name after DISPLAY_FILE, without
// ".BBS" and cut at its blank, with ".BBS" appended. nullopt without DISPLAY_FILE.
std::optional<std::string> displayFileName(std::string_view partnerLine);

// The drop file a display file's line names: a line holding DORINFO or CALLINFO
// and the mark 0Fh "O"; the text after the mark from its first blank on, the
// leading blanks trimmed (upper case and tabs as blanks expected).
struct MarkedDropFile {
  std::string path;
  bool callinfo = false;
};
std::optional<MarkedDropFile> markedDropFile(std::string_view bbsLine);

// ---- the BBS batch file (lines upper-cased)

// The label an IF ERRORLEVEL line for `errorlevel` jumps to ("" when nothing
// follows its GOTO); nullopt when the line is no such line. The errorlevel is
// matched as text, so 5 is found in IF ERRORLEVEL 50.
std::optional<std::string> errorlevelLabel(std::string_view line, std::string_view errorlevel);

// The line is the label: ":" and the label exactly, after leading blanks and
// tabs, ending there or at a blank or tab (":GAMES" is no line of the label GAME).
bool isLabelLine(std::string_view line, std::string_view label);

// A block line, its leading blanks and tabs removed, that ends the label's
// block: the next label or a GOTO.
bool endsLabelBlock(std::string_view strippedLine);

// The batch file a block line CALLs, cut at its first blank; nullopt for a line
// that holds no CALL, or whose CALL is of ERRORLVL (that line is a command itself).
std::optional<std::string> calledBatchFile(std::string_view line);

// The line without leading blanks and tabs.
std::string withoutLeadingWhitespace(std::string_view line);

}  // namespace velgate
