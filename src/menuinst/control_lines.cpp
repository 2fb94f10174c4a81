#include "menuinst/control_lines.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "platform/dos_text.h"
#include "platform/pascal_text.h"

namespace velgate {

std::string upperCaseWithBlanks(std::string_view line) {
  std::string s(line);
  for (char& c : s) c = c == '\t' ? ' ' : upperCaseAscii(c);
  return s;
}

std::string withoutLeadingBlanks(std::string_view line) {
  std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(line.substr(first));
}

std::string normaliseLine(std::string_view line) { return withoutLeadingBlanks(upperCaseWithBlanks(line)); }

// The word counts only with a blank after it: "TITLE X" has the first word TITLE, a line of just
// "TITLE" does not.
bool firstWordIs(std::string_view word, std::string_view line) {
  std::string trimmed = withoutLeadingBlanks(line);
  std::size_t blank = trimmed.find(' ');
  return blank != std::string::npos && std::string_view(trimmed).substr(0, blank) == word;
}

std::string afterFirstWord(std::string_view line) {
  std::string trimmed = withoutLeadingBlanks(line);
  std::size_t blank = trimmed.find(' ');
  if (blank == std::string::npos) return {};
  return withoutLeadingBlanks(std::string_view(trimmed).substr(blank));
}

std::string fileNamePart(std::string_view path) {
  std::size_t last = path.find_last_of("\\/");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::optional<std::string> includeName(std::string_view line) {
  int at = pascalPos("INCLUDE", line);
  if (at == 0) return std::nullopt;
  // pascalPos counts from 1, and 8 skips the seven letters and one separator: in "INCLUDE A.CTL X"
  // at is 1, the rest starts at 9 and the name is "A.CTL".
  std::string rest = pascalCopy(line, at + 8, static_cast<int>(line.size()));
  return rest.substr(0, rest.find(' '));
}

// Takes off one modifier per call: "NODSP NOCLS X" gives "NOCLS X" and "NODSP". Without a modifier
// the line comes back unchanged, leading blanks included.
StrippedOption stripModifier(std::string_view line) {
  static constexpr std::array<std::string_view, 4> kModifiers{"NODSP", "NOCLS", "USRREMOTE", "USRLOCAL"};
  for (std::string_view modifier : kModifiers) {
    if (!firstWordIs(modifier, line)) continue;
    std::string trimmed = withoutLeadingBlanks(line);
    return {withoutLeadingBlanks(std::string_view(trimmed).substr(modifier.size())), std::string(modifier)};
  }
  return {std::string(line), {}};
}

std::optional<EntryWords> doorEntryWords(std::string_view line) {
  static constexpr std::array<std::string_view, 11> kModifierWords{
      "NODSP", "NOCLS", "USRREMOTE", "USRLOCAL", "LOCAL", "MATRIX", "ECHO", "CONF", "NORIP", "RIP", "REREAD"};
  auto wordAt = [&](std::size_t from) {
    const std::size_t start = std::min(line.find_first_not_of(' ', from), line.size());
    return std::pair{start, std::min(line.find(' ', start), line.size())};
  };
  auto [start, end] = wordAt(0);
  if (start < line.size() && (line[start] == '%' || line[start] == '#')) return std::nullopt;
  EntryWords words;
  for (;;) {
    const std::string_view word = line.substr(start, end - start);
    if (std::find(kModifierWords.begin(), kModifierWords.end(), word) == kModifierWords.end()) break;
    words.localOnly |= word == "USRLOCAL";
    std::tie(start, end) = wordAt(end);
  }
  if (!line.substr(start, end - start).starts_with("XTERN")) return std::nullopt;
  words.wordStart = start;
  words.wordEnd = end;
  std::tie(words.argumentStart, words.argumentEnd) = wordAt(end);
  return words;
}

bool isDoorEntry(std::string_view line) { return doorEntryWords(line).has_value(); }

bool isPlainOption(std::string_view line) {
  static constexpr std::array<std::string_view, 13> kNoPartner{
      "ECHO",       "LOCAL",    "MATRIX",     "REREAD", "HEADERFILE",   "MENUCOLOUR", "MENUFILE",
      "MENUHEADER", "MENULENGTH", "TITLE",    "DISPLAY_MENU", "GOODBYE", "USRLOCAL"};
  for (std::string_view word : kNoPartner)
    if (firstWordIs(word, line)) return false;
  return true;
}

// The character after the first quote, G for "Game"; 0 when there is no quote or nothing follows
// it.
char selectionKey(std::string_view line) {
  std::size_t quote = line.find('"');
  if (quote == std::string_view::npos || quote + 1 >= line.size()) return 0;
  return line[quote + 1];
}

}  // namespace velgate
