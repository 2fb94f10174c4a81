/*
 * Pure text work behind rewriting a door's menu entry: strings go in, new strings or empty
 * optionals come out, and no state is kept between calls. entryArgument and errorlevelOf pick out
 * what an entry runs, and commandFile reduces a command to its base. An argument builder joins a
 * door's name to the runner's command, and convertedLine puts the result into the line. The other
 * functions read a partner's display file and the BBS batch file. The searches here are
 * case-sensitive except in startsTheRunner, so those lines must arrive in capitals.
 */
#include "menuinst/door_entries.h"

#include "menuinst/control_lines.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/pascal_text.h"

namespace velgate {

namespace {

int sizeOf(std::string_view s) { return static_cast<int>(s.size()); }

bool contains(std::string_view line, std::string_view word) { return line.find(word) != std::string_view::npos; }

std::string beforeFirstBlank(std::string_view text) { return std::string(text.substr(0, text.find(' '))); }

std::string trimmedBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // A character other than a blank exists by now, so the search from the end finds one too: for "
  // GAME  " the ends are 2 and 5, a length of 4.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::string entryArgument(std::string_view line) {
  const auto words = doorEntryWords(line);
  if (!words) return {};
  return std::string(line.substr(words->argumentStart, words->argumentEnd - words->argumentStart));
}

std::string errorlevelOf(std::string_view argument) {
  std::size_t digits = 0;
  while (digits < argument.size() && argument[digits] >= '0' && argument[digits] <= '9') ++digits;
  return std::string(digits == 0 ? argument : argument.substr(0, digits));
}

bool startsTheRunner(std::string_view line) {
  // The runner command mixes its case (%k, %b, %u but %P), so both searches need one common form.
  const std::string upper = upperCaseAscii(line);
  return contains(upper, "VELGATE") || contains(upper, "_%K_%B_%P_%U_");
}

std::string dosRunnerArgument(std::string_view name) { return std::string(kRunnerCommand) + std::string(name); }

std::string dosErlvlArgument(std::string_view errorlevel, std::string_view name) {
  return std::string(errorlevel) + "_" + dosRunnerArgument(name);
}

std::string unixRunnerArgument(std::string_view runnerPath, std::string_view name) {
  return std::string(runnerPath) + "_%k_%b_%P_%u_" + std::string(name);
}

std::string xternRunWord(std::string_view oldWord) {
  const bool capitals = oldWord.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos;
  return capitals ? "XTERN_RUN" : "Xtern_Run";
}

std::string convertedLine(std::string_view line, const EntryWords& words, std::string_view argument,
                          std::optional<std::string_view> word) {
  std::string s(line);
  if (words.argumentStart == words.argumentEnd || words.argumentEnd > s.size()) return s;
  // The argument goes first because it stands behind the command word: shortening Xtern_Erlvl to
  // Xtern_Run first would move it two places and make its offsets wrong.
  s.replace(words.argumentStart, words.argumentEnd - words.argumentStart, argument);
  if (word) s.replace(words.wordStart, words.wordEnd - words.wordStart, *word);
  return s;
}

CommandFile commandFile(std::string_view command) {
  // Menus of POSIX installations name programs with "/" where DOS writes "\".
  const std::string_view file = dosNameOf(command);
  const std::size_t dot = file.find('.');
  if (dot == std::string_view::npos) return {std::string(file), {}};
  return {std::string(file.substr(0, dot)), std::string(file.substr(dot + 1, 3))};
}

std::optional<std::string> displayFileName(std::string_view partnerLine) {
  constexpr std::string_view kWord = "DISPLAY_FILE";
  const std::size_t at = partnerLine.find(kWord);
  if (at == std::string_view::npos) return std::nullopt;
  std::string name = withoutLeadingBlanks(partnerLine.substr(at + kWord.size()));
  // The ending is appended to every name below, so LORD.BBS would otherwise become LORD.BBS.BBS.
  pascalDelete(name, pascalPos(".BBS", name), 4);
  // The name ends at its blank; a name with nothing after it is no name.
  const std::size_t blank = name.find(' ');
  name = blank == std::string::npos ? std::string() : name.substr(0, blank);
  return withoutLeadingBlanks(name) + ".BBS";
}

std::optional<MarkedDropFile> markedDropFile(std::string_view bbsLine) {
  constexpr std::string_view kMark = "\x0FO";
  const std::size_t mark = bbsLine.find(kMark);
  if (mark == std::string_view::npos) return std::nullopt;
  const bool dorinfo = contains(bbsLine, "DORINFO");
  if (!dorinfo && !contains(bbsLine, "CALLINFO")) return std::nullopt;
  std::string_view after = bbsLine.substr(mark + kMark.size());
  // The mark's own word goes; the path follows its blank, and that blank is
  // no part of a path.
  const std::size_t blank = after.find(' ');
  if (blank != std::string_view::npos) after = after.substr(blank);
  return MarkedDropFile{withoutLeadingBlanks(after), !dorinfo};
}

std::optional<std::string> errorlevelLabel(std::string_view line, std::string_view errorlevel) {
  if (pascalPos("IF ERRORLEVEL " + std::string(errorlevel), line) == 0) return std::nullopt;
  std::string s(line);
  // Positions count from 1, so the sum also takes the character behind the number: for 99 in IF
  // ERRORLEVEL 99 GOTO GAME, 15 + 2 = 17 characters go and GOTO GAME is left. The next step
  // removes 1 + 4 = 5 more, leaving GAME.
  pascalDelete(s, 1, pascalPos(errorlevel, s) + sizeOf(errorlevel));
  pascalDelete(s, 1, pascalPos("GOTO", s) + 4);
  return trimmedBlanks(s);
}

std::string withoutLeadingWhitespace(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string() : std::string(line.substr(first));
}

bool isLabelLine(std::string_view line, std::string_view label) {
  if (label.empty()) return false;
  const std::string s = withoutLeadingWhitespace(line);
  if (s.size() < label.size() + 1 || s[0] != ':' || std::string_view(s).substr(1, label.size()) != label) return false;
  // The size is compared first, so the character behind the label is read only when there is one;
  // in :GAMES it is the S, and the label GAME is refused.
  return s.size() == label.size() + 1 || s[label.size() + 1] == ' ' || s[label.size() + 1] == '\t';
}

bool endsLabelBlock(std::string_view strippedLine) {
  return strippedLine.starts_with(":") || strippedLine.starts_with("GOTO");
}

std::optional<std::string> calledBatchFile(std::string_view line) {
  // CALL as the line's command word: CALLINFO.BBS or RECALL in a command line
  // is no call, and that line stays a command of the door.
  std::string_view word = line.substr(0, line.find_first_of(" \t"));
  if (word.starts_with("@")) word.remove_prefix(1);
  if (word != "CALL" || contains(line, "ERRORLVL")) return std::nullopt;
  std::string s(line);
  // The position allows for a leading @: in @CALL SETUP.BAT the word is at 2, so 2 + 4 = 6
  // characters go.
  pascalDelete(s, 1, pascalPos("CALL", s) + 4);
  return beforeFirstBlank(withoutLeadingBlanks(s));
}

}  // namespace velgate
