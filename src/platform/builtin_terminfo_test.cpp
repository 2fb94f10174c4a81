/*
 * Checks the built-in terminal description twice over: first its raw bytes, then what curses makes
 * of it once install() has put it where TERMINFO points. The last test runs terminalTypeProblem
 * over unset, empty, unknown, too simple and usable terminal types. It takes "dumb" and "xterm"
 * from the machine's own terminfo database, so both entries have to be present there.
 */
#include "platform/builtin_terminfo.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
#undef lines
#undef columns

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testkit/testkit.h"

namespace velgate {
namespace {

// The cast to 16 bits brings the sign back, so FF FF reads as -1. The caller makes sure that at +
// 1 is still inside b.
int shortAt(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}

// The layout of the 16-bit compiled format: the header's six counts, then the
// names, flags, numbers, offsets and the string table, nothing after.
TEST(BuiltinTerminfoTest, TheEntryHasTheCompiledFormatsLayout) {
  const std::string e = builtinTerminfoEntry();
  ASSERT_GE(e.size(), 12u);
  EXPECT_EQ(static_cast<std::uint8_t>(e[0]), 0x1A);  // 0432 octal, little-endian
  EXPECT_EQ(static_cast<std::uint8_t>(e[1]), 0x01);
  const std::string names = "velgate-ansi|Velgate built-in ANSI terminal (xterm-like)";
  const int namesSize = shortAt(e, 2), flags = shortAt(e, 4), numbers = shortAt(e, 6), strings = shortAt(e, 8),
            table = shortAt(e, 10);
  EXPECT_EQ(namesSize, static_cast<int>(names.size()) + 1);
  EXPECT_EQ(e.substr(12, names.size() + 1), names + '\0');
  // The header's 12 bytes are even, so only the names and flags decide whether a filler byte comes
  // before the numbers.
  const std::size_t pad = (namesSize + flags) % 2;
  EXPECT_EQ(e.size(), 12u + static_cast<std::size_t>(namesSize + flags) + pad +
                          2u * static_cast<std::size_t>(numbers + strings) + static_cast<std::size_t>(table));
  EXPECT_EQ(e.back(), '\0');
}

// Curses itself reads the entry back: what the programs need of a terminal.
TEST(BuiltinTerminfoTest, CursesReadsTheEntry) {
  BuiltinTerminfoDirectory dir;
  std::string error;
  ASSERT_TRUE(dir.install(error)) << error;
  const char* terminfo = std::getenv("TERMINFO");
  ASSERT_NE(terminfo, nullptr);
  // Copied, because remove() changes the variable while the path is still needed for the checks at
  // the end.
  const std::string path = terminfo;
  EXPECT_TRUE(testing::fileExists(path + "/v/velgate-ansi"));
  int why = 0;
  ASSERT_EQ(::setupterm(const_cast<char*>(kBuiltinTerminalName), STDOUT_FILENO, &why), OK) << why;
  auto str = [](const char* name) {
    const char* s = ::tigetstr(const_cast<char*>(name));
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? std::string("(none)") : std::string(s);
  };
  EXPECT_EQ(str("cup"), "\033[%i%p1%d;%p2%dH");
  EXPECT_EQ(str("setaf"), "\033[3%p1%dm");
  EXPECT_EQ(str("kf1"), "\033OP");
  EXPECT_EQ(str("kf10"), "\033[21~");
  EXPECT_EQ(str("kcuu1"), "\033OA");
  EXPECT_EQ(str("kbs"), "\177");
  EXPECT_EQ(str("smcup"), "\033[?1049h");
  EXPECT_EQ(::tigetnum(const_cast<char*>("colors")), 8);
  EXPECT_EQ(::tigetnum(const_cast<char*>("pairs")), 64);
  EXPECT_EQ(::tigetflag(const_cast<char*>("am")), 1);
  // 0 says that curses knows the flag and the entry lacks it; an unknown name would give -1.
  EXPECT_EQ(::tigetflag(const_cast<char*>("bce")), 0);
  ::del_curterm(cur_term);

  // Gone with the object: the directory and the TERMINFO it set.
  dir.remove();
  EXPECT_FALSE(testing::fileExists(path + "/v/velgate-ansi"));
  EXPECT_FALSE(testing::fileExists(path));
  const char* after = std::getenv("TERMINFO");
  // TERMINFO may have been set before the test, so any value but the removed directory will do.
  EXPECT_TRUE(after == nullptr || path != after);
}

TEST(BuiltinTerminfoTest, TermsThatCannotCarryAFullScreen) {
  struct Case {
    const char* term;
    const char* problem;  // the end of it; empty for a usable terminal
  };
  const Case cases[] = {
      {nullptr, "TERM is not set"},
      {"", "TERM is not set"},
      {"velgate-no-such-terminal", "TERM=velgate-no-such-terminal has no terminfo entry"},
      {"dumb", "TERM=dumb cannot place the cursor"},
      {"xterm", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    const std::string problem = terminalTypeProblem(c.term);
    // Every text ends with the empty one, so ends_with would accept whatever came back for xterm;
    // a usable terminal is compared exactly.
    if (*c.problem == '\0') EXPECT_EQ(problem, "");
    else EXPECT_TRUE(problem.ends_with(c.problem)) << problem;
  }
}

}  // namespace
}  // namespace velgate
