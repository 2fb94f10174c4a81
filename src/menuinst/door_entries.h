#pragma once
// The text rules of a door's conversion: what an option line names, how it is
// rewritten to start the runner, what a display file's marked line says about a
// drop file, and how the BBS batch file's errorlevel block is found. Lines come
// in as velhook stores them (upper case, tabs as blanks), unless noted.
#include <optional>
#include <string>
#include <string_view>

#include "menuinst/control_lines.h"

namespace velgate {

// Maximus turns the underscores into blanks and puts node, baud rate, COM port
// and user number in place of the four codes; the door's name follows.
inline constexpr std::string_view kRunnerCommand = "\\max\\velgate\\velgate.exe_%k_%b_%P_%u_";

// The word after the entry's XTERN word (the program or batch file it runs, or
// its errorlevel), up to the next blank; "" for a line that is no door entry.
std::string entryArgument(std::string_view line);

// The errorlevel an XTERN_ERLVL argument names: its leading digits, as in the
// BBS's own form 45_Ongame.Bat; the whole argument when it has none.
std::string errorlevelOf(std::string_view argument);

// An entry that already starts the runner, converted by an earlier run in
// any spelling of the runner's path: it names VELGATE, or hands the runner
// its four values as the runner command does (_%K_%B_%P_%U_).
bool startsTheRunner(std::string_view line);

// The command of a Maximus for DOS entry: the runner by its fixed DOS path,
// then the door's name. An XTERN_ERLVL entry keeps its errorlevel in front.
std::string dosRunnerArgument(std::string_view name);
std::string dosErlvlArgument(std::string_view errorlevel, std::string_view name);
// The command of a Maximus for Unix entry: the runner's host path, the four
// codes and the door's name.
std::string unixRunnerArgument(std::string_view runnerPath, std::string_view name);
// The word of an entry converted for Maximus for Unix, in the letter case the
// old word had: XTERN_RUN for a word in capitals, Xtern_Run otherwise.
std::string xternRunWord(std::string_view oldWord);

// The line as the file holds it, with its door words (found on its upper-cased
// form, see doorEntryWords) replaced: the argument by `argument`, and the
// command word by `word` when one is given. Everything else stays as it was.
// A line without an argument is returned unchanged.
std::string convertedLine(std::string_view line, const EntryWords& words, std::string_view argument,
                          std::optional<std::string_view> word = std::nullopt);

// The program a command names, without its directory or drive (after the last
// "\\", "/" or ":"): base before the first ".", and up to three characters after it.
struct CommandFile {
  std::string base;
  std::string extension;
};
CommandFile commandFile(std::string_view command);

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
