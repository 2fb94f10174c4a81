#pragma once
// How velhook reads the lines of Maximus control files: upper case, tabs as
// blanks, words split at blanks. The rules are deliberately loose (substring
// tests, first words only), because Maximus' own grammar is left to Maximus.
#include <optional>
#include <string>
#include <string_view>

namespace velgate {

// a..z become A..Z, every tab a blank, and the leading blanks go.
std::string normaliseLine(std::string_view line);

// a..z become A..Z and every tab a blank; the leading blanks stay.
std::string upperCaseWithBlanks(std::string_view line);

// The line without its leading blanks.
std::string withoutLeadingBlanks(std::string_view line);

// The text before the first blank of the line (leading blanks aside) is `word`.
// A line that holds no blank has no first word: "END" alone is not the word END.
bool firstWordIs(std::string_view word, std::string_view line);

// What follows the first blank of the line (leading blanks aside), without
// leading blanks: "MENU  GAME" gives "GAME".
std::string afterFirstWord(std::string_view line);

// The name after the last separator of a path; the whole path when it holds none.
// Control files of POSIX installations write "/" where DOS writes "\"; both count.
std::string fileNamePart(std::string_view path);

// The file an INCLUDE line names: the text from the eighth character after the
// start of INCLUDE (the word and the one character behind it) up to the next
// blank. nullopt when the line holds no INCLUDE; "" when the name is empty.
std::optional<std::string> includeName(std::string_view line);

// An option line with its modifier word (NODSP, NOCLS, USRREMOTE, USRLOCAL) taken
// off the front; only one is recognised.
struct StrippedOption {
  std::string line;
  std::string modifier;  // "" when there was none
};
StrippedOption stripModifier(std::string_view line);

// Where the door words of an option line stand, as offsets into the line: its
// command word, which starts with XTERN (XTERN_DOS, XTERN_RUN, XTERN_ERLVL...),
// and the argument after it (the program or batch file, or the errorlevel);
// argumentStart == argumentEnd when nothing follows the word.
struct EntryWords {
  std::size_t wordStart = 0, wordEnd = 0;
  std::size_t argumentStart = 0, argumentEnd = 0;
  bool localOnly = false;  // USRLOCAL stands among the modifier words before it
};

// A door entry: the command word, the first word after any modifier words
// (NODSP, NOCLS, USRREMOTE, USRLOCAL, LOCAL, MATRIX, ECHO, CONF, NORIP, RIP,
// REREAD), starts with XTERN. A comment ("%", or "#" as the Unix port writes
// them) is none, nor is a line that has XTERN in another word (Display_File
// Misc\Xternal). The line in upper case with tabs as blanks, leading blanks
// allowed; the offsets are then those of the line as the file holds it.
std::optional<EntryWords> doorEntryWords(std::string_view line);
bool isDoorEntry(std::string_view line);

// False when the first word is one of the options that never take a partner
// selection (ECHO, LOCAL, MATRIX, REREAD, HEADERFILE, MENUCOLOUR, MENUFILE,
// MENUHEADER, MENULENGTH, TITLE, DISPLAY_MENU, GOODBYE, USRLOCAL).
bool isPlainOption(std::string_view line);

// The character right after the first double quote; 0 when there is no quote
// or nothing follows it.
char selectionKey(std::string_view line);

}  // namespace velgate
