// The full-screen programs in the terminals sysops have: velconf in tmux panes
// of 80 x 25 and 80 x 24, resized while it runs, shrunk below what it can
// show while keys are typed, with a TERM no terminfo entry describes or one
// that cannot place the cursor; and velconf, velhook and velinstall started
// without a terminal.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shared/door_record.h"
#include "testkit/installation_files.h"
#include "testkit/program_run.h"
#include "testkit/testkit.h"
#include "tmux_support.h"

namespace {

using velgate::DoorRecord;
using velgate::DropFileKind;
using namespace velgate::tmux_testing;
namespace vt = velgate::testing;

std::string program(const char* name) { return vt::binDir() + "/" + name; }

std::vector<DoorRecord> twoDoors() {
  std::vector<DoorRecord> doors(2);
  doors[0].name = "LORD";
  doors[0].statisticsName = "Legend of the Red Dragon";
  doors[0].outputFile = "C:\\DOORS\\PCBOARD.SYS";
  doors[1].name = "TW2002";
  doors[1].playsPerDay = 7;
  doors[1].doorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  doors[1].outputFile = "C:\\DOORS\\DORINFO1.DEF";
  return doors;
}

struct CellCase {
  int column, row;
  const char* glyph;
  std::uint8_t attr;  // background << 4 | foreground, as the screen tables give it
};

// A cell as a 16-colour terminal shows it, or (colours 8) an 8-colour one:
// a bright foreground in bold, light grey on black perhaps as the default pair.
void expectCell(const Cells& rows, const CellCase& c, int colours = 16) {
  const auto r = static_cast<std::size_t>(c.row - 1), k = static_cast<std::size_t>(c.column - 1);
  ASSERT_LT(r, rows.size()) << c.column << "," << c.row;
  ASSERT_LT(k, rows[r].size()) << c.column << "," << c.row;
  const Cell& cell = rows[r][k];
  EXPECT_EQ(cell.glyph, c.glyph) << c.column << "," << c.row;
  if (colours == 16) {
    EXPECT_EQ(cell.fg, ansiColour(c.attr & 0x0F)) << c.column << "," << c.row;
    EXPECT_EQ(cell.bg, ansiColour((c.attr >> 4) & 0x07)) << c.column << "," << c.row;
  } else {
    EXPECT_EQ(cell.fg == -1 ? 7 : cell.fg, ansiColour(c.attr & 0x07)) << c.column << "," << c.row;
    EXPECT_EQ(cell.bg == -1 ? 0 : cell.bg, ansiColour((c.attr >> 4) & 0x07)) << c.column << "," << c.row;
    EXPECT_EQ(cell.bold, (c.attr & 0x08) != 0) << c.column << "," << c.row;
  }
}

void expectText(const Cells& rows, int column, int row, const std::string& text, std::uint8_t attr,
                int colours = 16) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string glyph(1, text[i]);
    expectCell(rows, CellCase{column + static_cast<int>(i), row, glyph.c_str(), attr}, colours);
  }
}

// Rows first..last of two captures, cell for cell (glyph and colours).
std::string rowDifferences(const Cells& a, const Cells& b, int first, int last) {
  std::string out;
  for (int row = first; row <= last; ++row) {
    const auto r = static_cast<std::size_t>(row - 1);
    if (r >= a.size() || r >= b.size()) {
      out += "row " + std::to_string(row) + " missing\n";
      continue;
    }
    for (std::size_t k = 0; k < 80; ++k) {
      const Cell none;
      const Cell& x = k < a[r].size() ? a[r][k] : none;
      const Cell& y = k < b[r].size() ? b[r][k] : none;
      if (x.glyph != y.glyph || x.fg != y.fg || x.bg != y.bg || x.bold != y.bold || x.blink != y.blink)
        out += "(" + std::to_string(k + 1) + "," + std::to_string(row) + ") " + x.glyph + "/" + y.glyph + "\n";
    }
  }
  return out;
}

constexpr std::uint8_t kLightCyanOnRed = 0x4B, kYellowOnBlack = 0x0E, kWhiteOnMagenta = 0x5F,
                       kBlackOnGrey = 0x70, kLightGreenOnRed = 0x4A, kLightGreenOnBlack = 0x0A;

// The door list, the door edit form and the delete question: the cells that
// make each of them, the same on 24 rows as on 25.
const CellCase kListCells[] = {
    {8, 10, " ", kLightCyanOnRed},     {10, 10, "L", kLightCyanOnRed}, {20, 10, "\u2502", kLightGreenOnBlack},
    {9, 8, "D", kYellowOnBlack},       {7, 7, "\u250C", kLightGreenOnBlack}, {74, 20, "\u2518", kLightGreenOnBlack},
    {3, 23, "F", kWhiteOnMagenta},     {10, 24, "U", kYellowOnBlack},  {11, 3, "V", 0x4E},
};
const CellCase kFormCells[] = {
    {10, 9, "D", kYellowOnBlack},  {26, 9, ":", kYellowOnBlack}, {29, 9, "L", kBlackOnGrey},
    {29, 19, "C", kBlackOnGrey},   {50, 13, "T", kYellowOnBlack}, {9, 23, "F", kWhiteOnMagenta},
};
const CellCase kDeleteCells[] = {
    {14, 11, "Y", kLightGreenOnRed}, {17, 13, "P", kLightGreenOnRed}, {7, 10, "\u2554", 0x4B},
};

class VelconfPane : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    vt::makeDirs(dir / "bbs");
    vt::writeFile(database(), vt::doorBytes(twoDoors()));
  }
  std::string database() const { return dir / "bbs/DOORS.LCK"; }
  std::string exitFile() const { return dir / "exit"; }
  // velconf in a pane; `term` and any redirection of standard error as given.
  void start(int width, int height, const std::string& term = "xterm-256color", const std::string& redirect = "",
             const std::string& settings = "-u VELGATE_LOG") {
    ASSERT_TRUE(t.startCommand("cd " + shellQuote(dir / "bbs") + " && env -u COMSPEC -u VELGATE_CONSOLE " + settings +
                                   " TERM=" + term + " LC_ALL=C.UTF-8 " + shellQuote(program("velconf")) + " " + redirect +
                                   "; echo $? > " + shellQuote(exitFile()),
                               width, height))
        << "tmux did not start velconf";
  }
  bool endedWith(int code) {
    return waitUntil([&] { return vt::fileExists(exitFile()) && vt::readFile(exitFile()) == std::to_string(code) + "\n"; });
  }
  // The screen once `text` is on it and a moment of quiet has passed, so that
  // the capture is of the whole redraw.
  Cells settled(const std::string& text) {
    EXPECT_TRUE(t.screenHas(text)) << t.screen();
    Cells last = t.cells();
    waitUntil([&] {
      Cells now = t.cells();
      const bool same = rowDifferences(now, last, 1, 24).empty();
      last = now;
      return same;
    });
    return last;
  }

  vt::TempDir dir;
  Tmux t;
};

class VelconfInTerminalsTest : public VelconfPane, public ::testing::WithParamInterface<int> {};

TEST_P(VelconfInTerminalsTest, ListFormAndDeleteQuestionWithTheHintLine) {
  const int rows = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(80, rows));
  Cells list = settled("Use Arrow to move Highlight");
  for (const CellCase& c : kListCells) expectCell(list, c);
  EXPECT_EQ(t.format("#{cursor_x},#{cursor_y}"), "0,0");

  t.keys("F2");
  Cells form = settled("Door Name");
  for (const CellCase& c : kFormCells) expectCell(form, c);
  EXPECT_EQ(t.format("#{cursor_x},#{cursor_y}"), "28,8");  // in the Door Name field
  t.keys("F10");
  settled("Use Arrow to move Highlight");

  t.keys("Down F4");
  Cells ask = settled("You have selected to delete");
  for (const CellCase& c : kDeleteCells) expectCell(ask, c);
  expectText(ask, 37, 12, "TW2002", kLightCyanOnRed);
  t.keys("n");
  Cells back = settled("Use Arrow to move Highlight");
  expectText(back, 10, 24, "Use Arrow to move Highlight.", kYellowOnBlack);
  t.keys("F10");
  ASSERT_TRUE(endedWith(0)) << t.screen();
  EXPECT_EQ(vt::readFile(database()), vt::doorBytes(twoDoors()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, VelconfInTerminalsTest, ::testing::Values(25, 24),
                         [](const auto& p) { return "Rows" + std::to_string(p.param); });

class VelconfResizeTest : public VelconfPane {};

// 80 x 25 to 80 x 24 to 60 x 20 and back: each size shows the screen cell for
// cell as before (24 rows: rows 1 to 24); below the minimum, the message, and
// the keys typed meanwhile (Down F4 y would have deleted TW2002 unseen) act
// on nothing.
TEST_F(VelconfResizeTest, RedrawnAtEachSizeAndKeysWhileTooSmallChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(start(80, 25));
  const Cells before = settled("Use Arrow to move Highlight");
  const std::string cursorBefore = t.format("#{cursor_x},#{cursor_y}");

  t.tmux("resize-window -x 80 -y 24");
  ASSERT_TRUE(waitUntil([&] { return t.format("#{pane_height}") == "24"; }));
  Cells at24 = settled("Use Arrow to move Highlight");
  EXPECT_EQ(rowDifferences(before, at24, 1, 24), "");

  t.tmux("resize-window -x 60 -y 20");
  ASSERT_TRUE(t.screenHas("Velgate needs a terminal of at least 80 x 24")) << t.screen();
  EXPECT_TRUE(t.screenHas("ignored")) << t.screen();
  EXPECT_EQ(t.screen().find("Door Names"), std::string::npos) << t.screen();
  t.keys("Down F4 y");
  t.keys("F3 F10");
  t.keys("Escape");
  t.tmux("resize-window -x 80 -y 25");
  Cells after = settled("Use Arrow to move Highlight");
  EXPECT_EQ(rowDifferences(before, after, 1, 25), "");
  EXPECT_EQ(t.format("#{cursor_x},#{cursor_y}"), cursorBefore);
  EXPECT_EQ(vt::readFile(database()), vt::doorBytes(twoDoors()));

  // The program goes on where it was: the next key acts.
  t.keys("Down");
  ASSERT_TRUE(waitUntil([&] { return t.cells().at(10)[9].bg == ansiColour(4); })) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(endedWith(0)) << t.screen();
  EXPECT_EQ(vt::readFile(database()), vt::doorBytes(twoDoors()));
  EXPECT_EQ(vt::listDir(dir / "bbs"), (std::vector<std::string>{"DOORS.BAK", "DOORS.LCK"}));
}

struct UnusableTerm {
  const char* term;
  const char* why;
};

void PrintTo(const UnusableTerm& u, std::ostream* os) { *os << u.term; }

class VelconfUnusableTermTest : public VelconfPane, public ::testing::WithParamInterface<UnusableTerm> {};

// An unknown TERM, or one that cannot place the cursor: the built-in ANSI
// description, full-screen in 8 colours, keys decoded, and one line of warning.
TEST_P(VelconfUnusableTermTest, RunsFullScreenOnTheBuiltInDescription) {
  const std::string errors = dir / "stderr.txt";
  ASSERT_NO_FATAL_FAILURE(start(80, 24, GetParam().term, "2>" + shellQuote(errors)));
  Cells list = settled("Use Arrow to move Highlight");
  EXPECT_EQ(t.format("#{alternate_on}"), "1");
  for (const CellCase& c : kListCells) expectCell(list, c, 8);
  t.keys("F3");
  ASSERT_TRUE(t.screenHas("Door Name")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.screenHas("Use Arrow to move Highlight")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(endedWith(0)) << t.screen();
  EXPECT_EQ(vt::readFile(database()).size(), 3u * DoorRecord::kSize);  // the new door is there
  const std::string warning = std::string("the terminal type TERM=") + GetParam().term + " " + GetParam().why +
                              ": using the built-in ANSI (xterm-like) terminal description";
  EXPECT_EQ(vt::readFile(errors), "velconf: " + warning + "\n");
}

// With a run log the warning is in it too, and standard error has it once.
TEST_P(VelconfUnusableTermTest, TheRunLogKeepsTheWarning) {
  const std::string errors = dir / "stderr.txt", log = dir / "velconf.log";
  ASSERT_NO_FATAL_FAILURE(start(80, 24, GetParam().term, "2>" + shellQuote(errors), shellQuote("VELGATE_LOG=" + log)));
  ASSERT_TRUE(t.screenHas("Use Arrow to move Highlight")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(endedWith(0)) << t.screen();
  const std::string warning = std::string("the terminal type TERM=") + GetParam().term + " " + GetParam().why +
                              ": using the built-in ANSI (xterm-like) terminal description";
  EXPECT_EQ(vt::readFile(errors), "velconf: " + warning + "\n");
  EXPECT_NE(vt::readFile(log).find(" warning=\"" + warning + "\""), std::string::npos) << vt::readFile(log);
}

INSTANTIATE_TEST_SUITE_P(Terms, VelconfUnusableTermTest,
                         ::testing::Values(UnusableTerm{"vt999", "has no terminfo entry"},
                                           UnusableTerm{"dumb", "cannot place the cursor"}),
                         [](const auto& p) { return std::string(p.param.term); });

// velhook and velinstall through the same cycle of sizes on their first
// screen: Return typed while too small does not move them on; Return after
// does, to their next screen.
struct ResizedProgram {
  const char* program;
  const char* args;
  const char* next;  // on the screen after the first one
};

void PrintTo(const ResizedProgram& p, std::ostream* os) { *os << p.program; }

class ProgramResizeTest : public ::testing::TestWithParam<ResizedProgram> {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    vt::makeDirs(dir / "c/MAX/VELGATE");
    vt::writeFile(dir / "c/MAX/VELGATE/Velgate.cfg", "Demo BBS\r\nJoe\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\r\n");
    vt::writeFile(dir / "c/MAX/max.ctl", "Include Menus.Ctl\r\n");
    vt::writeFile(dir / "c/MAX/Menus.Ctl", "Menu GAME\r\n  Xtern_Dos C:\\Doors\\Game.Bat Normal \"Game\"\r\nEnd Menu\r\n");
    vt::makeDirs(dir / "c/DOORS");
    vt::writeFile(dir / "c/DOORS/Game.Bat", "cd \\doors\r\ngame\r\n");
  }
  vt::TempDir dir;
  Tmux t;
};

TEST_P(ProgramResizeTest, RedrawnAtEachSizeAndKeysWhileTooSmallDoNothing) {
  const ResizedProgram& p = GetParam();
  const std::string work = dir / "c/MAX/VELGATE";
  ASSERT_TRUE(t.startCommand("cd " + shellQuote(work) + " && env -u COMSPEC -u VELGATE_CONSOLE TERM=xterm-256color " +
                                 "LC_ALL=C.UTF-8 " + shellQuote("VELGATE_DRIVES=C=" + (dir / "c")) + " " +
                                 shellQuote(program(p.program)) + p.args,
                             80, 25));
  ASSERT_TRUE(t.screenHas("Press Return To Continue")) << t.screen();
  ASSERT_TRUE(waitUntil([&] { return t.format("#{cursor_x}") != "0"; }));
  const Cells before = t.cells();
  const std::string cursor = t.format("#{cursor_x},#{cursor_y}");

  t.tmux("resize-window -x 80 -y 24");
  ASSERT_TRUE(waitUntil([&] { return t.format("#{pane_height}") == "24"; }));
  ASSERT_TRUE(waitUntil([&] { return rowDifferences(before, t.cells(), 1, 23).empty(); }))
      << rowDifferences(before, t.cells(), 1, 23);
  EXPECT_TRUE(t.screenHas("Press Return To Continue")) << t.screen();

  t.tmux("resize-window -x 60 -y 20");
  ASSERT_TRUE(t.screenHas("Velgate needs a terminal of at least 80 x 24")) << t.screen();
  t.keys("Enter y Enter Enter");
  t.tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(waitUntil([&] { return rowDifferences(before, t.cells(), 1, 25).empty(); }))
      << rowDifferences(before, t.cells(), 1, 25);
  EXPECT_EQ(t.format("#{cursor_x},#{cursor_y}"), cursor);
  EXPECT_EQ(vt::listDir(work), (std::vector<std::string>{"Velgate.cfg"}));

  t.keys("Enter");
  EXPECT_TRUE(t.screenHas(p.next)) << t.screen();
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResizeTest,
                         ::testing::Values(ResizedProgram{"velhook", " game", "Statistics name"},
                                           ResizedProgram{"velinstall", "", "Enter the drive / path"}),
                         [](const auto& p) { return std::string(p.param.program); });

// Without a terminal a full-screen program refuses at once, before any file
// is touched; asked for a console by name it still runs from a key script.
TEST(FullScreenWithoutTerminal, RefusesBeforeTouchingAnyFile) {
  vt::TempDir dir;
  vt::makeDirs(dir / "c/MAX/VELGATE");
  vt::writeFile(dir / "c/MAX/VELGATE/Velgate.cfg", "Demo BBS\r\nJoe\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\r\n");
  vt::writeFile(dir / "c/MAX/max.ctl", "Include Menus.Ctl\r\n");
  vt::writeFile(dir / "c/MAX/Menus.Ctl", "Menu GAME\r\n  Xtern_Dos C:\\Doors\\Game.Bat Normal \"Game\"\r\nEnd Menu\r\n");
  const std::string work = dir / "c/MAX/VELGATE";
  const std::vector<std::string> filesBefore = vt::listDir(work);
  struct Case {
    const char* program;
    const char* args;
  };
  for (const Case& c : {Case{"velconf", ""}, Case{"velhook", " game"}, Case{"velinstall", ""}}) {
    SCOPED_TRACE(c.program);
    int status = -1;
    const std::string out = runCommand(
        "cd " + shellQuote(work) + " && env -u VELGATE_CONSOLE -u VELGATE_KEYS -u VELGATE_LINE -u VELGATE_LOG " +
            shellQuote("VELGATE_DRIVES=C=" + (dir / "c")) + " " + shellQuote(program(c.program)) + c.args +
            " </dev/null 2>&1",
        &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255) << out;
    EXPECT_NE(out.find(std::string(c.program) + ": standard input and output are not a terminal, which " + c.program +
                       " needs for its screens"),
              std::string::npos)
        << out;
    EXPECT_EQ(vt::listDir(work), filesBefore);
    EXPECT_EQ(vt::listDir(dir / "c/MAX"), (std::vector<std::string>{"Menus.Ctl", "VELGATE", "max.ctl"}));
  }

  // A key script on the headless console, and the stream asked for by name.
  vt::writeFile(dir / "keys.txt", "F10\n");
  for (const char* console : {"headless", "stream"}) {
    SCOPED_TRACE(console);
    int status = -1;
    const std::string out =
        runCommand("cd " + shellQuote(work) + " && env -u VELGATE_LINE VELGATE_CONSOLE=" + console + " " +
                       shellQuote("VELGATE_KEYS=" + (dir / "keys.txt")) + " " + shellQuote(program("velconf")) +
                       " </dev/null 2>&1",
                   &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  }
  EXPECT_TRUE(vt::fileExists(work + "/DOORS.LCK"));
}

}  // namespace
