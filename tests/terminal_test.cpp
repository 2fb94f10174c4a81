// The terminal console in a real terminal: console_probe, or the runner in a
// temporary installation, runs inside a detached tmux pane; keys go in with
// send-keys and the screen comes back from capture-pane, colours included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "shared/door_record.h"
#include "testkit/program_run.h"
#include "testkit/testkit.h"
#include "tmux_support.h"

namespace {

using velgate::tmux_testing::ansiColour;
using velgate::tmux_testing::Cell;
using velgate::tmux_testing::Cells;
using velgate::tmux_testing::haveTmux;
using velgate::tmux_testing::parseCells;
using velgate::tmux_testing::runCommand;
using velgate::tmux_testing::shellQuote;
using velgate::tmux_testing::waitUntil;

// The probe's pane: tmux's own record of the exit status is not always there,
// so the shell around the command reports how it ended.
class Tmux : public velgate::tmux_testing::Tmux {
 public:
  void startCommand(const std::string& command, int width, int height) {
    ASSERT_TRUE(velgate::tmux_testing::Tmux::startCommand(command, width, height)) << "tmux did not start " << command;
  }

  void start(const std::string& term, int width, int height) {
    startCommand("env TERM=" + term + " LC_ALL=C.UTF-8 VELGATE_CONSOLE=terminal " +
                     shellQuote(velgate::testing::binDir() + "/console_probe"),
                 width, height);
  }

  // The line the probe wrote for the latest key.
  std::string lastKeyLine() const {
    std::string text = screen(), last;
    std::size_t pos = 0;
    while ((pos = text.find("KEY ", pos)) != std::string::npos) {
      std::size_t end = text.find('\n', pos);
      last = text.substr(pos, end - pos);
      pos = end;
    }
    return trimmed(last);
  }
  std::string probePid() const { return commandPid(); }
};

struct KeyCase {
  const char* send;  // send-keys names, or hex bytes after "-H"
  const char* shown;
};

class TerminalKeysTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TerminalKeysTest, ArriveAsDosKeyPairs) {
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(t.start(GetParam(), 80, 25));
  ASSERT_TRUE(t.screenHas("READY")) << t.screen();
  const KeyCase cases[] = {
      {"F1", "KEY 0 59"},         {"F10", "KEY 0 68"},        {"F5", "KEY 0 63"},
      {"Up", "KEY 0 72"},         {"Down", "KEY 0 80"},       {"Left", "KEY 0 75"},
      {"Right", "KEY 0 77"},      {"PgUp", "KEY 0 73"},       {"PgDn", "KEY 0 81"},
      {"Home", "KEY 0 71"},       {"End", "KEY 0 79"},        {"IC", "KEY 0 82"},
      {"DC", "KEY 0 83"},         {"C-Left", "KEY 0 115"},    {"C-Right", "KEY 0 116"},
      {"C-End", "KEY 0 117"},     {"BSpace", "KEY 8"},        {"Enter", "KEY 13"},
      {"Escape", "KEY 27"},       {"A", "KEY 65"},            {"C-y", "KEY 25"},
      {"Tab", "KEY 9"},           {"C-s", "KEY 19"},          {"C-q", "KEY 17"},
      // the other spellings terminals use: normal-mode cursor keys, DEL, vt220
      // function and editing keys, and a non-ASCII letter in UTF-8
      {"-H 1b 5b 44", "KEY 0 75"}, {"-H 1b 4f 42", "KEY 0 80"}, {"-H 1b 5b 31 3b 35 43", "KEY 0 116"},
      {"-H 7f", "KEY 8"},          {"-H 1b 5b 31 31 7e", "KEY 0 59"}, {"-H 1b 5b 34 7e", "KEY 0 79"},
      {"-H 1b 5b 36 7e", "KEY 0 81"}, {"-H c3 a4", "KEY 132"},
  };
  for (const KeyCase& c : cases) {
    std::string send = c.send;
    if (send.rfind("-H ", 0) == 0) t.hex(send.substr(3));
    else t.keys(send);
    EXPECT_TRUE(waitUntil([&] { return t.lastKeyLine() == c.shown; }))
        << "sent " << c.send << ", the probe shows \"" << t.lastKeyLine() << "\"";
  }
  t.keys("q");
  EXPECT_TRUE(t.ended(0)) << t.screen();
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeysTest, ::testing::Values("xterm-256color", "screen-256color"),
                         [](const auto& param) { return param.param[0] == 'x' ? "Xterm" : "Screen"; });

class TerminalScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

struct CellCase {
  int column, row;
  const char* glyph;
  std::uint8_t attr;
};


// A cell as the console shows a PC attribute: with 16 colours as they are, with
// 8 a bright foreground in bold (and light grey on black perhaps as the
// terminal's default pair); blink either way.
void expectCell(const Cells& rows, const CellCase& c, int colours) {
  auto r = static_cast<std::size_t>(c.row - 1), k = static_cast<std::size_t>(c.column - 1);
  ASSERT_LT(r, rows.size()) << c.column << "," << c.row;
  ASSERT_LT(k, rows[r].size()) << c.column << "," << c.row;
  const Cell& cell = rows[r][k];
  EXPECT_EQ(cell.glyph, c.glyph) << c.column << "," << c.row;
  if (colours == 16) {
    EXPECT_EQ(cell.fg, ansiColour(c.attr & 0x0F)) << c.column << "," << c.row;
    EXPECT_EQ(cell.bg, ansiColour((c.attr >> 4) & 0x07)) << c.column << "," << c.row;
    EXPECT_FALSE(cell.bold) << c.column << "," << c.row;
  } else {
    int fg = cell.fg == -1 ? 7 : cell.fg;
    int bg = cell.bg == -1 ? 0 : cell.bg;
    EXPECT_EQ(fg, ansiColour(c.attr & 0x07)) << c.column << "," << c.row;
    EXPECT_EQ(bg, ansiColour((c.attr >> 4) & 0x07)) << c.column << "," << c.row;
    EXPECT_EQ(cell.bold, (c.attr & 0x08) != 0) << c.column << "," << c.row;
  }
  EXPECT_EQ(cell.blink, (c.attr & 0x80) != 0) << c.column << "," << c.row;
}

template <std::size_t N>
void expectCells(const Cells& rows, const CellCase (&cases)[N], int colours) {
  for (const CellCase& c : cases) expectCell(rows, c, colours);
}

// Every character of `text` from (column, row) on, in one attribute.
void expectText(const Cells& rows, int column, int row, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string glyph(1, text[i]);
    expectCell(rows, CellCase{column + static_cast<int>(i), row, glyph.c_str(), attr}, 16);
  }
}

// Cells of the probe's screen, as it paints them.
constexpr CellCase kProbeCells[] = {
    {2, 1, "V", 0x1F},          {3, 3, "\u2554", 0x1A}, {4, 3, "\u2550", 0x1A}, {30, 3, "\u2557", 0x1A},
    {3, 4, "\u2551", 0x1A},     {5, 4, "F", 0x1E},      {3, 5, "\u255A", 0x1A}, {3, 7, "\u250C", 0x07},
    {4, 7, "\u2500", 0x07},     {5, 7, "\u2510", 0x07}, {7, 7, "\u2588", 0x07}, {8, 7, "\u2591", 0x07},
    {10, 7, "\u263A", 0x07},    {11, 7, "\u2665", 0x07}, {3, 9, "D", 0x08},     {15, 9, "B", 0x8C},
    {25, 9, "C", 0x30},         {35, 9, "W", 0x4F},
};

TEST_F(TerminalScreenTest, SixteenColoursBlinkAndUnicodeGlyphs) {
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(t.start("xterm-256color", 80, 25));
  ASSERT_TRUE(t.screenHas("READY"));
  expectCells(parseCells(t.screenWithColours()), kProbeCells, 16);
  EXPECT_EQ(t.format("#{cursor_x},#{cursor_y} #{cursor_flag}"), "0,12 1");
}

TEST_F(TerminalScreenTest, EightColourTerminalShowsBrightColoursBold) {
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(t.start("xterm", 80, 25));
  ASSERT_TRUE(t.screenHas("READY"));
  expectCells(parseCells(t.screenWithColours()), kProbeCells, 8);
}

TEST_F(TerminalScreenTest, TooSmallAPaneShowsTheMessageUntilItGrows) {
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(t.start("xterm-256color", 60, 20));
  ASSERT_TRUE(t.screenHas("Velgate needs a terminal of at least 80 x 25")) << t.screen();
  EXPECT_EQ(t.screen().find("Frame"), std::string::npos);
  EXPECT_TRUE(t.screenHas("ignored")) << t.screen();
  // Keys typed while the screen is hidden act on nothing: they are dropped.
  t.keys("F1 x");
  t.hex("1b 5b 31 31 7e");
  t.tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(t.screenHas("READY")) << t.screen();
  EXPECT_EQ(t.screen().find("needs a terminal"), std::string::npos);
  t.keys("F2");
  EXPECT_TRUE(waitUntil([&] { return t.lastKeyLine() == "KEY 0 60"; })) << t.screen();
  EXPECT_EQ(t.screen().find("KEY 0 59"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("KEY 120"), std::string::npos) << t.screen();
  t.tmux("resize-window -x 79 -y 25");
  EXPECT_TRUE(t.screenHas("Velgate needs a terminal"));
  t.keys("q");
  t.tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(t.screenHas("KEY 0 60")) << t.screen();
  t.keys("F3");
  EXPECT_TRUE(waitUntil([&] { return t.lastKeyLine() == "KEY 0 61"; })) << t.screen();
}

struct ChildTerminal {
  const char* term;
  int colours;
};

void PrintTo(const ChildTerminal& t, std::ostream* os) { *os << t.term; }

class TerminalChildTest : public ::testing::TestWithParam<ChildTerminal> {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TerminalChildTest, AChildGetsANormalTerminalShowingTheScreenAndTheScreenComesBack) {
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(t.start(GetParam().term, 80, 25));
  ASSERT_TRUE(t.screenHas("READY"));
  t.keys("!");
  ASSERT_TRUE(t.screenHas("CHILD:")) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  // The child starts on the program's screen, in its colours, at its cursor
  // (after "KEY 33" at the top of the probe's window), in the terminal's own colours.
  Cells rows = parseCells(t.screenWithColours());
  expectCells(rows, kProbeCells, GetParam().colours);
  ASSERT_GE(rows.size(), 14u);
  std::string row13, row14;
  for (const Cell& c : rows[12]) row13 += c.glyph;
  for (const Cell& c : rows[13]) row14 += c.glyph;
  EXPECT_EQ(row13.rfind("KEY 33", 0), 0u) << row13;
  EXPECT_EQ(row14.rfind("CHILD: ", 0), 0u) << t.screen();
  EXPECT_EQ(rows[13][0].fg, -1);
  EXPECT_EQ(rows[13][0].bg, -1);
  EXPECT_FALSE(rows[13][0].bold);

  t.keys("hello Enter");  // echoed and line-edited by the terminal, as for any shell program
  ASSERT_TRUE(t.screenHas("GOT hello")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.screenHas("BACK")) << t.screen();
  EXPECT_TRUE(t.screenHas("Frame"));
  EXPECT_EQ(t.format("#{alternate_on}"), "1");
  t.keys("F2");
  EXPECT_TRUE(waitUntil([&] { return t.lastKeyLine() == "KEY 0 60"; })) << t.screen();
  // The screen changed after the child, so the end leaves it once more below
  // what the child wrote.
  t.keys("q");
  ASSERT_TRUE(t.ended(0)) << t.screen();
  std::string text = t.history();
  std::size_t got = text.find("GOT hello");
  ASSERT_NE(got, std::string::npos) << text;
  EXPECT_NE(text.find("BYE", got), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalChildTest,
                         ::testing::Values(ChildTerminal{"xterm-256color", 16}, ChildTerminal{"xterm", 8}),
                         [](const auto& param) { return param.param.colours == 16 ? "SixteenColours" : "EightColours"; });

TEST_F(TerminalScreenTest, NormalEndRestoresTheTerminalAndKeepsTheLastScreen) {
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(t.start("xterm-256color", 80, 25));
  ASSERT_TRUE(t.screenHas("READY"));
  EXPECT_EQ(t.format("#{alternate_on} #{keypad_cursor_flag}"), "1 1");
  t.keys("q");
  ASSERT_TRUE(t.ended(0)) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on} #{keypad_cursor_flag} #{keypad_flag}"), "0 0 0");
  std::string text = t.screen();
  EXPECT_NE(text.find("KEY 113"), std::string::npos) << text;
  EXPECT_NE(text.find("BYE"), std::string::npos) << text;
  EXPECT_NE(text.find("\u2554\u2550"), std::string::npos) << text;
}

TEST_F(TerminalScreenTest, ASignalRestoresTheTerminalAndStillEndsTheProgram) {
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(t.start("xterm-256color", 80, 25));
  ASSERT_TRUE(t.screenHas("READY"));
  std::string pid = t.probePid();
  ASSERT_FALSE(pid.empty());
  runCommand("kill -TERM " + pid);
  ASSERT_TRUE(t.ended(128 + SIGTERM)) << t.screen();
  EXPECT_EQ(t.format("#{alternate_on} #{keypad_cursor_flag} #{keypad_flag}"), "0 0 0");
}

// The runner as a sysop sees it: a caller enters GWAR23 on a local logon and
// the door runs through the example COMSPEC in a temporary installation.
class RunnerInTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    const char* bin = std::getenv("VELGATE_BIN");
    const char* source = std::getenv("VELGATE_SOURCE");
    ASSERT_TRUE(bin != nullptr && source != nullptr) << "VELGATE_BIN and VELGATE_SOURCE must be set";
    source_ = source;
    namespace vt = velgate::testing;
    vt::makeDirs(dir / "c/MAX/VELGATE");
    vt::makeDirs(dir / "c/DOORS");
    vt::writeFile(dir / "c/MAX/VELGATE/Velgate.cfg", "Demo BBS\r\nJoe\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\r\n");

    velgate::DoorRecord door;
    door.name = "GWAR23";
    door.minWait = 45;
    door.playLength = 15;
    door.playsPerDay = 3;
    door.directExec = 1;
    door.doorMode = static_cast<std::uint8_t>(velgate::DropFileKind::Dorinfo);
    door.outputFile = "C:\\DOORS\\DORINFO1.DEF";
    // The door tells the test it runs, then waits for the test (at most 10 s)
    // and writes a line of its own. It runs in the runner's current directory.
    door.commands[0] = ": > started";
    door.commands[1] = "i=0; while [ ! -f go ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done";
    door.commands[2] = "echo DOOR ENDS";
    auto record = door.encode();
    vt::writeFile(dir / "c/MAX/VELGATE/doors.lck", std::string(record.begin(), record.end()));
    ASSERT_EQ(::symlink((std::string(bin) + "/velgate").c_str(), (dir / "c/MAX/VELGATE/velgate").c_str()), 0);

    std::string caller(180, '\0');
    caller.replace(0, 8, "John Doe");
    caller[110] = 60;  // minutes left, 16-bit little-endian
    vt::writeFile(dir / "c/MAX/lastuser.bbs", caller);
  }

  // `settings`: more NAME=value words for env (quoted already), replacing the
  // ones before them.
  void startRunner(Tmux& t, int width = 80, int height = 25,
                   const std::string& settings = "TERM=xterm-256color VELGATE_CONSOLE=terminal") const {
    std::string command = "cd " + shellQuote(dir.path()) +
                          " && env -u VELGATE_KEYS -u VELGATE_SCREEN -u VELGATE_LOG LC_ALL=C.UTF-8 VELGATE_LINE=none " +
                          shellQuote("VELGATE_DRIVES=C=" + (dir / "c")) + " " +
                          shellQuote("COMSPEC=" + source_ + "/contrib/velgate-comspec") + " " + settings + " " +
                          shellQuote(dir / "c/MAX/VELGATE/velgate") + " 1 0 1 1 GWAR23";
    t.startCommand(command, width, height);
  }
  // A granted entry that has run its door, so that the next one is refused.
  void enterOnce() const {
    velgate::testing::writeFile(dir / "go", "");
    Tmux first;
    ASSERT_NO_FATAL_FAILURE(startRunner(first));
    ASSERT_TRUE(first.ended(0)) << first.screen();
    ASSERT_EQ(std::remove((dir / "started").c_str()), 0);
  }

  bool exists(const std::string& rel) const {
    struct stat st {};
    return ::stat((dir / rel).c_str(), &st) == 0;
  }

  velgate::testing::TempDir dir;
  std::string source_;
};

// A row's glyphs, trailing blanks cut.
std::string rowText(const Cells& rows, int row) {
  std::string text;
  if (row >= 1 && static_cast<std::size_t>(row) <= rows.size())
    for (const Cell& c : rows[static_cast<std::size_t>(row - 1)]) text += c.glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The 1-based column where `what` starts in a UTF-8 line; 0 when it is not there.
int columnOf(const std::string& line, const std::string& what) {
  std::size_t pos = line.find(what);
  if (pos == std::string::npos) return 0;
  int column = 1;
  for (std::size_t i = 0; i < pos; ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  return column;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// The line of the status screen's title, its row 3; the lines' count when none is.
std::size_t titleLine(const std::vector<std::string>& lines) {
  auto title = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return columnOf(l, "Velgate v1.0") == 8; });
  return static_cast<std::size_t>(title - lines.begin());
}

// Frame, shadow and title cells of the status screen.
constexpr CellCase kStatusCells[] = {
    {6, 5, "\u2554", 0x1A}, {6, 6, "\u2551", 0x1A}, {77, 12, "\u255D", 0x1A}, {41, 5, "\u2564", 0x1A},
    {3, 3, "\u2588", 0x18}, {4, 13, "\u2588", 0x18}, {6, 2, "\u250C", 0x1A}, {79, 3, " ", 0x3A},
    {80, 14, " ", 0x38},
};

TEST_F(RunnerInTerminalTest, TheStatusScreenStaysWhileTheDoorRuns) {
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(startRunner(t));
  ASSERT_TRUE(waitUntil([&] { return exists("started"); })) << t.screen();
  // The cursor is put last, after the cells: where the runner left it, for the
  // door's output.
  ASSERT_TRUE(waitUntil([&] {
    return t.format("#{cursor_x},#{cursor_y}") == "0,14" && t.screen().find("Opened") != std::string::npos;
  })) << t.format("#{cursor_x},#{cursor_y}") << "\n" << t.screen();
  EXPECT_EQ(t.format("#{alternate_on}"), "0");

  Cells rows = parseCells(t.screenWithColours());
  for (int col = 1; col <= 80; ++col) expectCell(rows, CellCase{col, 1, " ", 0x3F}, 16);
  expectText(rows, 8, 3, "Velgate v1.0", 0x1E);
  expectText(rows, 16, 6, "User Information", 0x1E);
  expectText(rows, 51, 6, "Door Information", 0x1E);
  expectText(rows, 10, 8, "Username     :", 0x1F);
  expectText(rows, 25, 8, "John Doe", 0x1E);
  expectText(rows, 45, 8, "Door Name    :", 0x1F);
  expectText(rows, 62, 8, "GWAR23", 0x1E);
  expectText(rows, 25, 9, "Opened", 0x1E);
  expectText(rows, 62, 11, "1", 0x1E);
  expectCells(rows, kStatusCells, 16);
  EXPECT_EQ(rowText(rows, 15), "") << t.screen();

  velgate::testing::writeFile(dir / "go", "");
  ASSERT_TRUE(t.ended(0)) << t.screen();
  // The door wrote from row 15 on; the end does not leave the status screen a
  // second time, as it is already there above the door's output. (Rows are
  // counted from the title: tmux scrolls the pane to say it is dead.)
  std::string text = t.history();
  EXPECT_EQ(occurrences(text, "Velgate v1.0"), 1u) << text;
  EXPECT_EQ(occurrences(text, "User Information"), 1u) << text;
  std::vector<std::string> lines = linesOf(text);
  auto title = titleLine(lines);
  ASSERT_LT(title + 13, lines.size()) << text;
  EXPECT_EQ(lines[title + 12], "DOOR ENDS") << text;
  EXPECT_EQ(lines[title + 13], "EXIT 0") << text;
  EXPECT_EQ(t.format("#{alternate_on} #{keypad_cursor_flag} #{keypad_flag}"), "0 0 0");
}

TEST_F(RunnerInTerminalTest, ARefusedCallerLeavesTheLockedStatusScreen) {
  {
    velgate::testing::writeFile(dir / "go", "");
    Tmux first;
    ASSERT_NO_FATAL_FAILURE(startRunner(first));
    ASSERT_TRUE(first.ended(0)) << first.screen();
  }
  ASSERT_EQ(std::remove((dir / "started").c_str()), 0);
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(startRunner(t, 80, 25, "TERM=xterm-256color VELGATE_CONSOLE=terminal VELGATE_PAUSES=on"));
  // The banner first, for the 2-second pause of the refusal.
  ASSERT_TRUE(t.screenHas("You may not pass at this time")) << t.screen();
  ASSERT_TRUE(t.ended(1)) << t.screen();
  // No door ran, so the status screen is left as text when the program ends.
  std::string text = t.history();
  std::vector<std::string> lines = linesOf(text);
  auto title = titleLine(lines);
  ASSERT_LT(title + 6, lines.size()) << text;
  EXPECT_EQ(columnOf(lines[title + 6], "** Locked **"), 25) << text;  // row 9
  EXPECT_EQ(occurrences(text, "User Information"), 1u) << text;
  EXPECT_FALSE(exists("started"));  // the door was not run
}

// Without VELGATE_LOG the terminal shows a failure's message only; once the
// terminal is given back, standard error gets the log's line, with the host
// path tried and what to check. A run that went as it should adds nothing.
TEST_F(RunnerInTerminalTest, WithoutARunLogAFailureNamesItsHostPathOnStandardError) {
  const std::string err = dir / "stderr.txt";
  const std::string settings = "TERM=xterm-256color VELGATE_CONSOLE=terminal 2>" + shellQuote(err);
  {
    velgate::testing::writeFile(dir / "go", "");
    Tmux granted;
    ASSERT_NO_FATAL_FAILURE(startRunner(granted, 80, 25, settings));
    ASSERT_TRUE(granted.ended(0)) << granted.screen();
    EXPECT_EQ(velgate::testing::readFile(err), "");
  }
  ASSERT_EQ(std::remove((dir / "c/MAX/lastuser.bbs").c_str()), 0);
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(startRunner(t, 80, 25, settings));
  ASSERT_TRUE(t.ended(2)) << t.screen();
  EXPECT_NE(t.history().find("Lastuser.bbs file not found"), std::string::npos) << t.history();
  const std::string text = velgate::testing::readFile(err);
  EXPECT_TRUE(text.starts_with("velgate: what the run log says (VELGATE_LOG=FILE keeps it in a file):\n")) << text;
  EXPECT_NE(text.find(" outcome=failed exit=2 message=\"Lastuser.bbs file not found\" path=" +
                      (dir / "c/MAX/lastuser.bbs") + " error=\"No such file or directory\" "
                      "note=\"the Maximus directory is line 4 of Velgate.cfg: C:\\\\MAX\\\\\"\n"),
            std::string::npos)
      << text;
}

// The common 80 x 24 terminal is enough for the runner: its status screen is rows 1-14.
TEST_F(RunnerInTerminalTest, AnEightyByTwentyFourTerminalShowsTheStatusScreen) {
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(startRunner(t, 80, 24));
  ASSERT_TRUE(waitUntil([&] { return exists("started"); })) << t.screen();
  ASSERT_TRUE(waitUntil([&] {
    return t.format("#{cursor_x},#{cursor_y}") == "0,14" && t.screen().find("Opened") != std::string::npos;
  })) << t.format("#{cursor_x},#{cursor_y}") << "\n" << t.screen();
  EXPECT_EQ(t.screen().find("needs a terminal"), std::string::npos) << t.screen();
  Cells rows = parseCells(t.screenWithColours());
  expectText(rows, 8, 3, "Velgate v1.0", 0x1E);
  expectText(rows, 25, 8, "John Doe", 0x1E);
  expectText(rows, 25, 9, "Opened", 0x1E);
  expectCells(rows, kStatusCells, 16);
  velgate::testing::writeFile(dir / "go", "");
  ASSERT_TRUE(t.ended(0)) << t.screen();
  std::vector<std::string> lines = linesOf(t.history());
  auto title = titleLine(lines);
  ASSERT_LT(title + 12, lines.size());
  EXPECT_EQ(lines[title + 12], "DOOR ENDS");
}

// A refused entry ends with the locked status screen left in its colours, as
// a granted one leaves it above the door's output.
TEST_F(RunnerInTerminalTest, ARefusedEntryLeavesTheScreenInItsColours) {
  ASSERT_NO_FATAL_FAILURE(enterOnce());
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(startRunner(t));
  ASSERT_TRUE(t.ended(1)) << t.screen();
  std::string text = t.historyWithColours();
  Cells rows = parseCells(text);
  // The sky row above the title row, then the panel; rows counted from the title.
  int title = 0;
  for (std::size_t r = 0; r < rows.size() && title == 0; ++r)
    if (columnOf(rowText(rows, static_cast<int>(r + 1)), "Velgate v1.0") == 8) title = static_cast<int>(r + 1);
  ASSERT_GT(title, 2) << text;
  Cells panel(rows.begin() + (title - 3), rows.end());
  for (int col = 1; col <= 80; ++col) expectCell(panel, CellCase{col, 1, " ", 0x3F}, 16);
  expectText(panel, 8, 3, "Velgate v1.0", 0x1E);
  expectText(panel, 10, 9, "Door Status  :", 0x1F);
  expectText(panel, 25, 9, "** Locked **", 0x1E);
  expectText(panel, 62, 8, "GWAR23", 0x1E);
  expectCells(panel, kStatusCells, 16);
  EXPECT_FALSE(exists("started"));
}

// On a terminal too narrow for the screen, what the runner leaves when it
// ends is cut to the terminal's width: no row runs on into the next.
TEST_F(RunnerInTerminalTest, TooNarrowATerminalGetsTheLastScreenCutToItsWidth) {
  ASSERT_NO_FATAL_FAILURE(enterOnce());
  Tmux t;
  // The notice stands while the refusal pauses: the real pause, so it can be seen.
  ASSERT_NO_FATAL_FAILURE(startRunner(t, 70, 24, "TERM=xterm-256color VELGATE_CONSOLE=terminal VELGATE_PAUSES=on"));
  ASSERT_TRUE(t.screenHas("Velgate needs a terminal of at least 80 x 24")) << t.screen();
  ASSERT_TRUE(t.ended(1)) << t.screen();
  std::string text = t.tmux("capture-pane -p -J -S -");
  std::vector<std::string> lines = linesOf(text);
  auto title = titleLine(lines);
  ASSERT_LT(title + 6, lines.size()) << text;
  EXPECT_EQ(columnOf(lines[title + 6], "** Locked **"), 25) << text;
  for (const std::string& line : lines) {
    int columns = 0;
    for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_LE(columns, 70) << line;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "EXIT 1"), lines.end()) << text;
}

// A TERM that no terminfo entry knows leaves the runner the stream console;
// the log says why.
TEST_F(RunnerInTerminalTest, AnUnknownTermIsNamedInTheLog) {
  Tmux t;
  velgate::testing::writeFile(dir / "go", "");
  ASSERT_NO_FATAL_FAILURE(
      startRunner(t, 80, 25, "TERM=velgate-no-such-terminal " + shellQuote("VELGATE_LOG=" + (dir / "velgate.log"))));
  ASSERT_TRUE(t.ended(0)) << t.screen();
  std::string log = velgate::testing::readFile(dir / "velgate.log");
  EXPECT_NE(log.find(" warning=\"the terminal type TERM=velgate-no-such-terminal has no terminfo entry: the console is "
                     "the stream on standard output\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" outcome=granted exit=0"), std::string::npos) << log;
  // The stream's text is on the terminal: the status screen's rows.
  EXPECT_TRUE(t.screenHas("Door Status  : Opened")) << t.screen();
}

// velhook as a sysop starts it in a terminal: the intro in its colours, then
// Return, and one whole conversion: a partner selection's dialogue, the door
// edit form, the errorlevel door's question, the menu rewrite, SILT and the
// closing messages.
class VelhookInTerminalTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    const char* bin = std::getenv("VELGATE_BIN");
    ASSERT_TRUE(bin != nullptr) << "VELGATE_BIN must be set";
    bin_ = bin;
    namespace vt = velgate::testing;
    vt::makeDirs(dir / "c/MAX/VELGATE");
    vt::makeDirs(dir / "c/DOORS");
    vt::writeFile(dir / "c/MAX/VELGATE/Velgate.cfg", "Demo BBS\r\nJoe\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\r\n");
    vt::writeFile(dir / "c/MAX/max.ctl", "% Maximus\r\nInclude Menus.Ctl\r\n");
    vt::writeFile(dir / "c/MAX/Menus.Ctl",
                  "Menu GAME\r\n  Display_File Quest Normal \"Quest\"\r\n"
                  "  NoCls Xtern_Dos C:\\Doors\\Game.Bat Normal \"Quest game\"\r\n"
                  "  Xtern_Erlvl 99 Normal \"Trade\"\r\nEnd Menu\r\n");
    vt::writeFile(dir / "c/MAX/VELGATE/QUEST.BBS", "Quest\r\n\x0F" "OCALLINFO C:\\DOORS\\CALLINFO.BBS\r\n");
    vt::writeFile(dir / "c/DOORS/Game.Bat", "cd \\doors\r\nquest\r\n");
    vt::writeFile(dir / "c/MAX/BBS.BAT", ":LOOP\r\nMAX\r\nIF ERRORLEVEL 99 GOTO TW\r\nGOTO LOOP\r\n:TW\r\nTW\r\nGOTO LOOP\r\n");
    vt::writeFile(dir / "comspec.sh", "#!/bin/sh\n{ pwd; echo \"$@\"; } > '" + (dir / "comspec.log") + "'\n");
    chmod((dir / "comspec.sh").c_str(), 0755);
  }

  velgate::testing::TempDir dir;
  std::string bin_;
};

constexpr CellCase kVelhookIntroCells[] = {
    {1, 1, "\u250C", 0x1B}, {79, 3, "\u2518", 0x1B}, {80, 1, "\u2584", 0x09}, {80, 2, "\u2588", 0x09},
    {2, 4, "\u2580", 0x09}, {4, 2, "V", 0x1E},      {1, 5, "\u250C", 0x1C}, {79, 23, "\u2518", 0x1C},
    {4, 7, "V", 0x1F},      {6, 15, "V", 0x1F},     {80, 24, "\u2580", 0x09}, {28, 25, "P", 0x0F},
};

// The partner dialogue: the backdrop, the double frame, plain lines in light
// cyan on blue and the highlighted ones in white on black.
constexpr CellCase kKludgeDialogueCells[] = {
    {1, 1, "\u2591", 0x07},  {10, 3, " ", 0x1B},     {11, 3, "\u2554", 0x1B}, {70, 3, "\u2557", 0x1B},
    {11, 12, "\u2551", 0x1B}, {11, 21, "\u255A", 0x1B}, {70, 21, "\u255D", 0x1B}, {1, 22, "\u2591", 0x07},
    {16, 4, "V", 0x1B},      {15, 4, " ", 0x1B},     {17, 8, "X", 0x0F},      {16, 8, " ", 0x1B},
};

// On 80 x 25 and on 80 x 24, where row 25's "Press Return To Continue" is
// drawn over the shadow on row 24 and the rest is as on 25 rows.
TEST_P(VelhookInTerminalTest, AWholeConversion) {
  namespace vt = velgate::testing;
  const int height = GetParam();
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(t.startCommand("cd " + shellQuote(dir / "c/MAX/VELGATE") +
                                             " && env -u VELGATE_KEYS -u VELGATE_SCREEN -u VELGATE_LINE"
                                             " TERM=xterm-256color LC_ALL=C.UTF-8 VELGATE_CONSOLE=terminal " +
                                             shellQuote("VELGATE_DRIVES=C=" + (dir / "c")) + " " +
                                             shellQuote("COMSPEC=" + (dir / "comspec.sh")) + " " +
                                             shellQuote(bin_ + "/velhook") + " game",
                                         80, height));
  ASSERT_TRUE(t.screenHas("Press Return To Continue")) << t.screen();
  Cells rows = parseCells(t.screenWithColours());
  for (CellCase c : kVelhookIntroCells) {
    if (c.row == 25) c.row = height;
    expectCell(rows, c, 16);
  }
  if (height == 24) {
    expectCell(rows, CellCase{26, 24, "\u2580", 0x09}, 16);
    expectText(rows, 27, 24, " Press Return To Continue ", 0x0F);
    expectCell(rows, CellCase{53, 24, "\u2580", 0x09}, 16);
  }
  expectText(rows, 4, 14, "What will Velgate do ?", 0x1E);
  EXPECT_EQ(t.format("#{cursor_x},#{cursor_y}"), "51," + std::to_string(height - 1));
  t.keys("x Enter");

  // The Display_File with the same key prepared the door's CALLINFO.BBS.
  ASSERT_TRUE(t.screenHas("Velhook has found a kludge in this menu selection")) << t.screen();
  rows = parseCells(t.screenWithColours());
  expectCells(rows, kKludgeDialogueCells, 16);
  expectText(rows, 17, 8, "XTERN_DOS C:\\DOORS\\GAME.BAT NORMAL \"QUEST GAME\"", 0x0F);
  expectText(rows, 16, 15, "generate the callinfo.bbs file, at this location ;", 0x1B);
  expectText(rows, 30, 17, "C:\\DOORS\\CALLINFO.BBS", 0x0F);
  expectText(rows, 29, 19, "Press Return To Continue", 0x1B);
  t.keys("Enter");

  // The door's form with what velhook made of it; Play Per Day typed anew.
  ASSERT_TRUE(t.screenHas("Statistics name")) << t.screen();
  rows = parseCells(t.screenWithColours());
  expectText(rows, 29, 9, "GAME    ", 0x70);
  expectText(rows, 29, 11, "Callinfo", 0x70);
  expectText(rows, 29, 19, "C:\\DOORS\\CALLINFO.BBS", 0x70);
  t.keys("Down Down DC 5 F10");

  ASSERT_TRUE(t.screenHas("where errorlevel 99 can be found")) << t.screen();
  t.keys("-l " + shellQuote("c:\\max\\bbs.bat"));
  t.keys("Enter");
  ASSERT_TRUE(t.screenHas("Door Name       :  99")) << t.screen();
  t.keys("F10");

  ASSERT_TRUE(t.screenHas("Updated menu file operation complete")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.screenHas("Press \"A\" to abort, or any other key to continue")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.ended(0)) << t.screen();

  std::string text = t.history();
  EXPECT_NE(text.find("Velhook.exe has now completed, test all doors before going online.  Remember"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Thank you for using Velgate."), std::string::npos) << text;
  EXPECT_EQ(t.format("#{alternate_on}"), "0");
  EXPECT_EQ(vt::readFile(dir / "comspec.log"), dir / "c/MAX\n/C SILT max -M\n");
  EXPECT_EQ(vt::readFile(dir / "c/MAX/Menus.Ctl"),
            "Menu GAME\r\n\r\n"
            "  NoCls Xtern_Dos \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GAME Normal \"Quest game\"\r\n"
            "  Xtern_Erlvl 99_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_99 Normal \"Trade\"\r\nEnd Menu\r\n");
  EXPECT_EQ(vt::readFile(dir / "c/MAX/BBS.BAT"), ":LOOP\r\nMAX\r\nIF ERRORLEVEL 99 GOTO TW\r\nGOTO LOOP\r\n:TW\r\nCALL ERRORLVL.BAT\r\nGOTO LOOP\r\n");
  const std::string doors = vt::readFile(dir / "c/MAX/VELGATE/DOORS.LCK");
  ASSERT_EQ(doors.size(), 2u * 1365u);
  EXPECT_EQ(doors.substr(0, 5), "\x04GAME");
  EXPECT_EQ(doors[13], 5);  // Play Per Day as typed
  EXPECT_EQ(doors[41], 3);  // Callinfo
  EXPECT_EQ(doors.substr(1365, 3), "\x02" "99");
}

INSTANTIATE_TEST_SUITE_P(Sizes, VelhookInTerminalTest, ::testing::Values(25, 24),
                         [](const auto& p) { return "Rows" + std::to_string(p.param); });
// On Maximus for Unix an errorlevel door leaves the BBS batch file alone: the
// sysop is told in a dialogue of its own, and the entry becomes Xtern_Run.
TEST_F(VelhookInTerminalTest, AnErrorlevelDoorOnMaximusForUnix) {
  namespace vt = velgate::testing;
  vt::writeFile(dir / "c/MAX/Menus.Ctl", "Menu GAME\n  Xtern_Erlvl 99 Normal \"Trade\"\nEnd Menu\n");
  Tmux t;
  ASSERT_NO_FATAL_FAILURE(t.startCommand("cd " + shellQuote(dir / "c/MAX/VELGATE") +
                                             " && env -u VELGATE_KEYS -u VELGATE_SCREEN -u VELGATE_LINE -u COMSPEC"
                                             " TERM=xterm-256color LC_ALL=C.UTF-8 VELGATE_CONSOLE=terminal"
                                             " VELGATE_MAXIMUS=unix VELGATE_RUNNER=/srv/bbs/velgate-door " +
                                             shellQuote("VELGATE_DRIVES=C=" + (dir / "c")) + " " +
                                             shellQuote(bin_ + "/velhook") + " game",
                                         80, 25));
  ASSERT_TRUE(t.screenHas("Press Return To Continue")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.screenHas("Maximus for Unix has no errorlevel exits, so the")) << t.screen();
  Cells rows = parseCells(t.screenWithColours());
  constexpr CellCase kFrame[] = {{11, 3, "\u2554", 0x1B}, {1, 1, "\u2591", 0x07}, {70, 21, "\u255D", 0x1B}};
  expectCells(rows, kFrame, 16);
  expectText(rows, 17, 5, "Maximus for Unix has no errorlevel exits, so the", 0x1B);
  expectText(rows, 25, 6, "BBS batch file is left as it is.", 0x1B);
  expectText(rows, 29, 11, "Press Return To Continue", 0x1B);
  t.keys("Enter");
  ASSERT_TRUE(t.screenHas("Door Name       :  99")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.screenHas("Updated menu file operation complete")) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.screenHas("Press \"A\" to abort, or any other key to continue")) << t.screen();
  t.keys("a");
  ASSERT_TRUE(t.ended(0)) << t.screen();
  EXPECT_EQ(vt::readFile(dir / "c/MAX/Menus.Ctl"),
            "Menu GAME\n  Xtern_Run /srv/bbs/velgate-door_%k_%b_%P_%u_99 Normal \"Trade\"\nEnd Menu\n");
  EXPECT_EQ(vt::readFile(dir / "c/MAX/BBS.BAT"), ":LOOP\r\nMAX\r\nIF ERRORLEVEL 99 GOTO TW\r\nGOTO LOOP\r\n:TW\r\nTW\r\nGOTO LOOP\r\n");
}

}  // namespace

namespace {

// Without a terminal: the console output goes on to standard output as text,
// keys come from standard input or a key script, the screen goes to a file.
class ConsoleWithoutTerminalTest : public ::testing::Test {
 protected:
  std::string probe() const {
    const char* bin = std::getenv("VELGATE_BIN");
    return shellQuote(std::string(bin ? bin : ".") + "/console_probe");
  }
  velgate::testing::TempDir dir;
};

TEST_F(ConsoleWithoutTerminalTest, PipedRunEchoesTheConsoleTextAndReadsKeysFromStdin) {
  int status = -1;
  std::string out = runCommand("printf 'A\\033\\000;q' | env -u VELGATE_CONSOLE -u VELGATE_LINE -u VELGATE_KEYS "
                               "VELGATE_SCREEN=" + shellQuote(dir / "screen.txt") + " " + probe(),
                               &status);
  EXPECT_EQ(status, 0);
  // Console writes only, as UTF-8; text written after the cursor was moved starts a line.
  EXPECT_EQ(out.rfind("Velgate console probe\n\u2554\u2550\u2550", 0), 0u) << out;
  EXPECT_NE(out.find("\u2551 Frame                    \u2551"), std::string::npos) << out;
  EXPECT_NE(out.find("\u250C\u2500\u2510 \u2588\u2591 \u263A\u2665\nDARKGREY"), std::string::npos) << out;
  EXPECT_NE(out.find("READY\nKEY 65\nKEY 27\nKEY 0 59\nKEY 113\nBYE"), std::string::npos) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos);

  std::string dump = velgate::testing::readFile(dir / "screen.txt");
  EXPECT_EQ(dump.rfind(" Velgate console probe" + std::string(58, ' ') + "\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("\n  \u2554\u2550"), std::string::npos);
  EXPECT_NE(dump.find("\n--- attributes ---\n1F1F1F"), std::string::npos);
  EXPECT_NE(dump.find("\n--- cursor 4 17 visible ---\n"), std::string::npos) << dump;
}

TEST_F(ConsoleWithoutTerminalTest, EndOfStdinEndsTheRunLikeAnExhaustedScript) {
  int status = -1;
  std::string out = runCommand("printf 'A' | env -u VELGATE_CONSOLE -u VELGATE_LINE -u VELGATE_KEYS " + probe() +
                                   " 2>" + shellQuote(dir / "stderr.txt"),
                               &status);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_NE(out.find("KEY 65\n"), std::string::npos) << out;
  // The message is no console text: it goes to standard error.
  EXPECT_EQ(out.find("Key script ended"), std::string::npos) << out;
  EXPECT_EQ(velgate::testing::readFile(dir / "stderr.txt"), "Key script ended\n");
}

TEST_F(ConsoleWithoutTerminalTest, HeadlessRunTakesTheKeyScript) {
  velgate::testing::writeFile(dir / "keys.txt", "F10 \"x\"\nCtrlLeft 0x71\n");
  int status = -1;
  std::string out = runCommand("env VELGATE_CONSOLE=headless VELGATE_KEYS=" + shellQuote(dir / "keys.txt") +
                                   " VELGATE_SCREEN=" + shellQuote(dir / "screen.txt") + " " + probe() + " </dev/null",
                               &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "");  // headless writes nothing to standard output
  std::string dump = velgate::testing::readFile(dir / "screen.txt");
  std::string keyRows = "KEY 0 68" + std::string(72, ' ') + "\nKEY 120" + std::string(73, ' ') + "\nKEY 0 115" +
                        std::string(71, ' ') + "\nKEY 113" + std::string(73, ' ') + "\nBYE";
  EXPECT_NE(dump.find(keyRows), std::string::npos) << dump;
}

TEST_F(ConsoleWithoutTerminalTest, AnUnknownKeyIsReportedAtStartUp) {
  velgate::testing::writeFile(dir / "keys.txt", "F1 Hyperspace");
  int status = -1;
  std::string out = runCommand("env VELGATE_CONSOLE=headless VELGATE_KEYS=" + shellQuote(dir / "keys.txt") + " " +
                                   probe() + " 2>&1",
                               &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("Hyperspace"), std::string::npos) << out;
}

// The rows of a screen file, trailing blanks cut; row 26 on are the attribute
// and cursor lines.
std::string dumpRow(const std::string& dump, int row) {
  std::vector<std::string> rows = linesOf(dump);
  if (row < 1 || static_cast<std::size_t>(row) > rows.size()) return "";
  std::string text = rows[static_cast<std::size_t>(row - 1)];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Runs the probe with a key script; returns its standard output and sets the
// exit status and standard error.
struct ScriptRun {
  int status = -1;
  std::string out, err;
};

class KeyScriptRunTest : public ConsoleWithoutTerminalTest {
 protected:
  ScriptRun run(const std::string& console, const std::string& script, bool withScreen = true) {
    velgate::testing::writeFile(dir / "keys.txt", script);
    ScriptRun r;
    std::string command = "cd " + shellQuote(dir.path()) + " && env -u VELGATE_LINE -u VELGATE_SCREEN VELGATE_CONSOLE=" +
                          console + " VELGATE_KEYS=keys.txt " + (withScreen ? "VELGATE_SCREEN=screen.txt " : "") +
                          probe() + " </dev/null 2>" + shellQuote(dir / "stderr.txt");
    r.out = runCommand(command, &r.status);
    r.err = velgate::testing::readFile(dir / "stderr.txt");
    std::remove((dir / "stderr.txt").c_str());
    return r;
  }
  std::string file(const std::string& name) const { return velgate::testing::readFile(dir / name); }
  bool exists(const std::string& name) const { return velgate::testing::fileExists(dir / name); }
};

TEST_F(KeyScriptRunTest, TheEndOfTheScriptLeavesTheScreenAsItWaitedAndTellsStandardError) {
  ScriptRun r = run("headless", "\"a\" Snapshot");
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 255);
  EXPECT_EQ(r.err, "Key script ended\n");
  EXPECT_EQ(r.out, "");
  std::string dump = file("screen.txt");
  EXPECT_EQ(dump.find("Key script ended"), std::string::npos) << dump;
  EXPECT_EQ(dumpRow(dump, 13), "KEY 97");
  EXPECT_EQ(dumpRow(dump, 14), "");
  EXPECT_EQ(dumpRow(dump, 52), "--- cursor 1 14 visible ---");
  // The snapshot was taken at the wait for the missing key: the same screen.
  EXPECT_EQ(file("screen.txt.1"), dump);
}

class KeyScriptSnapshotTest : public KeyScriptRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeyScriptSnapshotTest, EverySnapshotGetsAFileOfItsOwn) {
  ScriptRun r = run(GetParam(), "Snapshot \"a\" # then\nSnapshot F1 \"q\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string first = file("screen.txt.1"), second = file("screen.txt.2"), last = file("screen.txt");
  // Before the first key: the painted screen, nothing read yet.
  EXPECT_EQ(dumpRow(first, 11), "READY");
  EXPECT_EQ(dumpRow(first, 13), "");
  EXPECT_EQ(dumpRow(first, 52), "--- cursor 1 13 visible ---");
  // Before the second: the first key shown.
  EXPECT_EQ(dumpRow(second, 13), "KEY 97");
  EXPECT_EQ(dumpRow(second, 14), "");
  EXPECT_EQ(dumpRow(second, 52), "--- cursor 1 14 visible ---");
  EXPECT_EQ(dumpRow(second, 26), "--- attributes ---");
  EXPECT_EQ(dumpRow(second, 27).substr(0, 4), "1F1F");  // the title row's attributes
  EXPECT_EQ(dumpRow(last, 14), "KEY 0 59");
  EXPECT_EQ(dumpRow(last, 16), "BYE");
  EXPECT_FALSE(exists("screen.txt.3"));
  EXPECT_FALSE(exists("screen.txt.0"));
}

TEST_P(KeyScriptSnapshotTest, WithoutAScreenFileSnapshotsAreSkipped) {
  ScriptRun r = run(GetParam(), "Snapshot \"a\" Snapshot \"q\"", false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(velgate::testing::listDir(dir.path()), std::vector<std::string>{"keys.txt"});
}

// A discard of the waiting keys ("d" in the probe) drops the keys typed ahead
// and keeps the rest of the script.
TEST_P(KeyScriptSnapshotTest, ADiscardDropsOnlyTheKeysTypedAhead) {
  ScriptRun r = run(GetParam(), "\"d\" \"a\" \"d\" Ahead \"xy\" F1 \"d\" Ahead F2 \"q\"");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string dump = file("screen.txt");
  const char* rows[] = {"KEY 100", "DROPPED 0", "KEY 97", "KEY 100", "DROPPED 2", "KEY 0 59",
                        "KEY 100", "DROPPED 2", "KEY 113", "BYE"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(dumpRow(dump, 13 + i), rows[i]) << dump;
}

INSTANTIATE_TEST_SUITE_P(Consoles, KeyScriptSnapshotTest, ::testing::Values("headless", "stream"),
                         [](const auto& param) { return param.param[0] == 'h' ? "Headless" : "Stream"; });

// A BBS started under nohup ignores SIGHUP, so a hang-up does not end the
// program: the end of the terminal's input has to. The probe runs on a pty
// whose other side is then closed.
TEST(TerminalHangUpTest, AClosedTerminalEndsTheProgram) {
  const char* bin = std::getenv("VELGATE_BIN");
  std::string probe = std::string(bin ? bin : ".") + "/console_probe";
  velgate::testing::TempDir dir;
  std::string errPath = dir / "stderr.txt";
  // Everything the child needs is made before the fork.
  std::vector<std::string> envText = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "VELGATE_CONSOLE=terminal",
                                      "PATH=/usr/bin:/bin"};
  std::vector<char*> env;
  for (std::string& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  char* argv[] = {probe.data(), nullptr};
  int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(errFd, 0);

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGHUP, SIG_IGN);
    ::dup2(errFd, STDERR_FILENO);
    ::execve(probe.c_str(), argv, env.data());
    ::_exit(127);
  }
  ::close(errFd);

  // The probe has taken over the terminal and waits for a key.
  std::string output;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (output.find("READY") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    output.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_NE(output.find("READY"), std::string::npos) << output;
  ::close(master);

  int status = 0;
  pid_t done = 0;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the probe was still running after the terminal closed";
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(velgate::testing::readFile(errPath), "Keyboard input ended\n");
}

}  // namespace
