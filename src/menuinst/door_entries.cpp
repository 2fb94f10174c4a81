#include "menuinst/door_entries.h"

#include "menuinst/control_lines.h"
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
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Where the first word that begins with XTERN ends; npos for none.
std::size_t endOfXternWord(std::string_view line) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    pos = line.find_first_not_of(' ', pos);
    if (pos == std::string_view::npos) break;
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    if (line.substr(pos, end - pos).starts_with("XTERN")) return end;
    pos = end;
  }
  return std::string_view::npos;
}

}  // namespace

bool isConvertibleEntry(std::string_view line) {
  const std::string trimmed = withoutLeadingBlanks(line);
  // "%" starts a comment, and so does "#" in the control files of the Unix port.
  if (!trimmed.empty() && (trimmed.front() == '%' || trimmed.front() == '#')) return false;
  return endOfXternWord(trimmed) != std::string_view::npos;
}

// For a line that starts with its XTERN word this is the word after the first
// blank; further words before it (NOCLS, LOCAL) are passed over the same way.
std::string entryArgument(std::string_view line) {
  const std::size_t end = endOfXternWord(line);
  if (end == std::string_view::npos) return {};
  return beforeFirstBlank(withoutLeadingBlanks(line.substr(end)));
}

CommandFile commandFile(std::string_view command) {
  // Menus of POSIX installations name programs with "/" where DOS writes "\".
  const std::size_t cut = command.find_last_of("\\/:");
  const std::string_view file = cut == std::string_view::npos ? command : command.substr(cut + 1);
  const std::size_t dot = file.find('.');
  if (dot == std::string_view::npos) return {std::string(file), {}};
  return {std::string(file.substr(0, dot)), std::string(file.substr(dot + 1, 3))};
}

std::string rewriteXternLine(std::string_view line, std::string_view command, std::string_view name) {
  std::string s(line);
  const int at = pascalPos(command, s);
  if (at == 0) return s;
  pascalDelete(s, at, sizeOf(command));
  pascalInsert(std::string(kRunnerCommand) + std::string(name), s, at);
  return s;
}

std::string withRunnerCommandSpelled(std::string_view line) {
  const std::string upper = upperCaseAscii(kRunnerCommand);
  std::string s(line);
  for (std::size_t at = s.find(upper); at != std::string::npos; at = s.find(upper, at + upper.size()))
    s.replace(at, upper.size(), kRunnerCommand);
  return s;
}

std::string rewriteErlvlLine(std::string_view line, std::string_view errorlevel, std::string_view name) {
  std::string s(line);
  pascalDelete(s, pascalPos(errorlevel, s), sizeOf(errorlevel));
  const int word = pascalPos("XTERN_ERLVL", s);
  pascalInsert(std::string(errorlevel) + "_" + std::string(kRunnerCommand) + std::string(name), s, word + 12);
  return s;
}

std::optional<std::string> displayFileName(std::string_view partnerLine) {
  constexpr std::string_view kWord = "DISPLAY_FILE";
  const std::size_t at = partnerLine.find(kWord);
  if (at == std::string_view::npos) return std::nullopt;
  std::string name = withoutLeadingBlanks(partnerLine.substr(at + kWord.size()));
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
  pascalDelete(s, 1, pascalPos("CALL", s) + 4);
  return beforeFirstBlank(withoutLeadingBlanks(s));
}

}  // namespace velgate
