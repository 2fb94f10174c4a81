/*
 * Turns three capability tables into a compiled terminfo entry, tells why a terminal type cannot
 * carry a full screen, and offers the entry to curses through a temporary directory. The entry is
 * put together in memory and written once for each directory spelling before TERMINFO is pointed
 * at it. The process environment is the state shared with curses, so install() keeps the earlier
 * TERMINFO for remove() to put back.
 */
#include "platform/builtin_terminfo.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
#undef lines
#undef columns

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/posix_files.h"

namespace velgate {

namespace {

// The text before the bar must stay equal to kBuiltinTerminalName, the file name the entry is
// stored under. Its first letter also appears in the directory names "v" and "76" (hex 76 is 'v').
constexpr const char* kEntryNames = "velgate-ansi|Velgate built-in ANSI terminal (xterm-like)";

// What an ANSI terminal of the xterm kind understands. Only plain cursor
// addressing and the common attributes: insert/delete and scrolling regions
// are left out, curses then redraws instead, which every such terminal shows
// right. Eight colours, the bright ones as bold, as on any ANSI terminal.
const std::initializer_list<const char*> kFlags = {"am", "xenl", "msgr"};
const std::initializer_list<std::pair<const char*, int>> kNumbers = {
    {"cols", 80}, {"lines", 24}, {"it", 8}, {"colors", 8}, {"pairs", 64}};
// In cup, %i raises both parameters by one, since curses counts rows and columns from 0 and the
// terminal from 1: row 4, column 9 is sent as ESC[5;10H. The arrow keys are listed in their ESC O
// form because smkx switches the terminal to application cursor keys.
const std::initializer_list<std::pair<const char*, const char*>> kStrings = {
    {"bel", "\007"},
    {"cr", "\r"},
    {"clear", "\033[H\033[2J"},
    {"el", "\033[K"},
    {"ed", "\033[J"},
    {"cup", "\033[%i%p1%d;%p2%dH"},
    {"home", "\033[H"},
    {"cub1", "\010"},
    {"cud1", "\n"},
    {"cuf1", "\033[C"},
    {"cuu1", "\033[A"},
    {"ind", "\n"},
    {"ht", "\t"},
    {"sgr0", "\033[0m"},
    {"bold", "\033[1m"},
    {"blink", "\033[5m"},
    {"rev", "\033[7m"},
    {"smso", "\033[7m"},
    {"rmso", "\033[27m"},
    {"smul", "\033[4m"},
    {"rmul", "\033[24m"},
    {"setaf", "\033[3%p1%dm"},
    {"setab", "\033[4%p1%dm"},
    {"op", "\033[39;49m"},
    {"civis", "\033[?25l"},
    {"cnorm", "\033[?25h"},
    {"smcup", "\033[?1049h"},
    {"rmcup", "\033[?1049l"},
    {"smkx", "\033[?1h\033="},
    {"rmkx", "\033[?1l\033>"},
    {"kcuu1", "\033OA"},
    {"kcud1", "\033OB"},
    {"kcuf1", "\033OC"},
    {"kcub1", "\033OD"},
    {"khome", "\033OH"},
    {"kend", "\033OF"},
    {"kich1", "\033[2~"},
    {"kdch1", "\033[3~"},
    {"kpp", "\033[5~"},
    {"knp", "\033[6~"},
    {"kbs", "\177"},
    {"kent", "\033OM"},
    {"kcbt", "\033[Z"},
    {"kf1", "\033OP"},
    {"kf2", "\033OQ"},
    {"kf3", "\033OR"},
    {"kf4", "\033OS"},
    {"kf5", "\033[15~"},
    {"kf6", "\033[17~"},
    {"kf7", "\033[18~"},
    {"kf8", "\033[19~"},
    {"kf9", "\033[20~"},
    {"kf10", "\033[21~"},
    {"kf11", "\033[23~"},
    {"kf12", "\033[24~"},
};

// A capability's place in the entry is its place in curses' own name tables.
int indexOf(NCURSES_CONST char* const* names, int count, const char* name) {
  for (int i = 0; i < count && names[i] != nullptr; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}

// Low byte first, whatever the machine's byte order: 0432 octal is 0x011A and goes out as 1A 01,
// and -1 as FF FF, which marks a missing number or string.
void putShort(std::string& out, int value) {
  const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}


}  // namespace

std::string builtinTerminfoEntry() {
  std::vector<char> flags;
  for (const char* name : kFlags) {
    const int i = indexOf(boolnames, BOOLCOUNT, name);
    if (i < 0) continue;
    // The list grows only up to the highest index used; gaps are filled with 0, a flag that is not
    // set.
    if (flags.size() <= static_cast<std::size_t>(i)) flags.resize(static_cast<std::size_t>(i) + 1, 0);
    flags[static_cast<std::size_t>(i)] = 1;
  }
  std::vector<int> numbers;
  for (const auto& [name, value] : kNumbers) {
    const int i = indexOf(numnames, NUMCOUNT, name);
    if (i < 0) continue;
    if (numbers.size() <= static_cast<std::size_t>(i)) numbers.resize(static_cast<std::size_t>(i) + 1, -1);
    numbers[static_cast<std::size_t>(i)] = value;
  }
  std::vector<int> offsets;
  std::string table;
  for (const auto& [name, value] : kStrings) {
    const int i = indexOf(strnames, STRCOUNT, name);
    if (i < 0) continue;
    if (offsets.size() <= static_cast<std::size_t>(i)) offsets.resize(static_cast<std::size_t>(i) + 1, -1);
    // The offset is taken before the text is added, so it points at the string's first byte: bel
    // gets 0, cr 2 and clear 4, each text being followed by its NUL.
    offsets[static_cast<std::size_t>(i)] = static_cast<int>(table.size());
    table += value;
    table.push_back('\0');
  }

  const std::size_t namesSize = std::strlen(kEntryNames) + 1;
  std::string out;
  putShort(out, 0432);  // the magic number of the 16-bit format
  putShort(out, static_cast<int>(namesSize));
  putShort(out, static_cast<int>(flags.size()));
  putShort(out, static_cast<int>(numbers.size()));
  putShort(out, static_cast<int>(offsets.size()));
  putShort(out, static_cast<int>(table.size()));
  out.append(kEntryNames, namesSize);
  out.append(flags.begin(), flags.end());
  // The numbers start on an even offset from the names on.
  if ((namesSize + flags.size()) % 2 != 0) out.push_back('\0');
  for (int n : numbers) putShort(out, n);
  for (int o : offsets) putShort(out, o);
  out += table;
  return out;
}

std::string terminalTypeProblem(const char* term) {
  if (term == nullptr || *term == '\0') return "TERM is not set";
  const std::string named = std::string("the terminal type TERM=") + term;
  // With a place for the reason passed in, setupterm returns ERR instead of printing a message and
  // ending the program.
  int why = 1;
  if (::setupterm(term, STDOUT_FILENO, &why) != OK) {
    return named + (why == 0    ? " has no terminfo entry"
                    : why == -1 ? " cannot be looked up: no terminfo database was found"
                                : " cannot be used");
  }
  const char* cup = ::tigetstr(const_cast<char*>("cup"));
  const bool hardCopy = ::tigetflag(const_cast<char*>("hc")) > 0;
  const bool generic = ::tigetflag(const_cast<char*>("gn")) > 0;
  // tigetstr answers nullptr for a capability the terminal lacks and -1 for a name that is no
  // string capability. The text is looked at here because del_curterm frees it.
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1) && *cup != '\0';
  ::del_curterm(cur_term);
  if (hardCopy) return named + " is a hard-copy terminal";
  if (generic || !addressable) return named + " cannot place the cursor";
  return {};
}

bool BuiltinTerminfoDirectory::install(std::string& error) {
  // A second install() first undoes the earlier one; otherwise its own directory would be saved as
  // the old TERMINFO and the first directory would be left behind.
  remove();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velgate-terminfo-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    error = "no directory for the built-in terminal description could be made in " + pattern.substr(0, pattern.rfind('/'));
    return false;
  }
  directory_ = buffer.data();
  const std::string entry = builtinTerminfoEntry();
  // Curses looks entries up under their first letter, or its hex code on
  // systems whose file names ignore case.
  for (const char* sub : {"v", "76"}) {
    const std::string dir = directory_ + "/" + sub;
    if (::mkdir(dir.c_str(), 0700) != 0 || !writeHostFile(dir + "/" + kBuiltinTerminalName, entry)) {
      error = "the built-in terminal description could not be written to " + dir;
      // terminfoSet_ is still false here, so this deletes what was made and leaves the environment
      // alone.
      remove();
      return false;
    }
  }
  const char* old = std::getenv("TERMINFO");
  // An unset TERMINFO and an empty one are told apart, so that remove() can restore either. The
  // value is copied, as setenv may invalidate what getenv returned.
  hadTerminfo_ = old != nullptr;
  oldTerminfo_ = old != nullptr ? old : "";
  ::setenv("TERMINFO", directory_.c_str(), 1);
  terminfoSet_ = true;
  return true;
}

void BuiltinTerminfoDirectory::remove() {
  if (directory_.empty()) return;
  if (terminfoSet_) {
    if (hadTerminfo_) ::setenv("TERMINFO", oldTerminfo_.c_str(), 1);
    else ::unsetenv("TERMINFO");
    terminfoSet_ = false;
  }
  for (const char* sub : {"v", "76"}) {
    const std::string dir = directory_ + "/" + sub;
    ::unlink((dir + "/" + kBuiltinTerminalName).c_str());
    ::rmdir(dir.c_str());
  }
  ::rmdir(directory_.c_str());
  // An empty name makes a further remove(), such as the destructor's, do nothing.
  directory_.clear();
}

}  // namespace velgate
