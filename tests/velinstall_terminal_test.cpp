// velinstall in a real terminal: an 80 x 25 tmux pane, keys with send-keys, and
// the screen with its colours from capture-pane.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "tmux_support.h"

namespace {

namespace vt = velgate::testing;

using namespace velgate::tmux_testing;

// One expected cell. Columns and rows count from 1, as on the screen; attr packs the foreground in
// its low four bits and the background in bits 4 to 6, so 0x1B is foreground 11 on background 1.
struct CellCase {
  int column, row;
  const char* glyph;
  int attr;
};

// Stops at the first cell that lies outside the capture, but goes on past a wrong glyph or colour,
// so one run lists all such mismatches up to there.
void expectCells(const Cells& rows, std::initializer_list<CellCase> cases) {
  for (const CellCase& c : cases) {
    // A column or row of 0 would wrap to a huge index here and be caught by the ASSERT_LT checks.
    const auto r = static_cast<std::size_t>(c.row - 1), k = static_cast<std::size_t>(c.column - 1);
    ASSERT_LT(r, rows.size()) << c.column << "," << c.row;
    const bool blank = std::string(c.glyph) == " ";
    const int bg = ansiColour((c.attr >> 4) & 0x07);
    // A blank shows only its background, and the terminal may draw a blank on
    // black with its own default colours, or leave it out at the end of a row.
    if (blank && bg == 0 && k >= rows[r].size()) continue;
    ASSERT_LT(k, rows[r].size()) << c.column << "," << c.row;
    const Cell& cell = rows[r][k];
    EXPECT_EQ(cell.glyph, c.glyph) << c.column << "," << c.row;
    // The foreground of a blank can't be seen, so it is not compared.
    if (!blank) {
      EXPECT_EQ(cell.fg, ansiColour(c.attr & 0x0F)) << c.column << "," << c.row;
    }
    if (blank && bg == 0) {
      // The cell may report black itself or -1, the terminal's default background.
      EXPECT_TRUE(cell.bg == 0 || cell.bg == -1) << c.column << "," << c.row;
    } else {
      EXPECT_EQ(cell.bg, bg) << c.column << "," << c.row;
    }
  }
}

class VelinstallInTerminalTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so start() is not reached without
    // tmux.
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    const char* bin = std::getenv("VELGATE_BIN");
    program_ = std::string(bin ? bin : ".") + "/velinstall";
    vt::makeDirs(dir / "c/MAX");
  }

  void start() {
    const std::string command = "cd " + shellQuote(dir.path()) +
                                " && env -u COMSPEC TERM=xterm-256color LC_ALL=C.UTF-8 " +
                                "VELGATE_CONSOLE=terminal VELGATE_DRIVES=C=" + shellQuote(dir / "c") + " " +
                                shellQuote(program_);
    ASSERT_TRUE(tmux.startCommand(command, 80, GetParam())) << "tmux did not start velinstall";
  }
  std::string screen() const { return tmux.screen(); }
  bool screenHas(const std::string& text) const { return tmux.screenHas(text); }
  Cells cells() const { return tmux.cells(); }
  std::string cursor() const { return tmux.format("#{cursor_x},#{cursor_y} #{cursor_flag}"); }

  vt::TempDir dir;
  Tmux tmux;
  std::string program_;
};

// On 80 x 25 and on 80 x 24, where row 25's "Press Return To Continue" is
// drawn over the shadow on row 24.
TEST_P(VelinstallInTerminalTest, TheIntroductionAndTheFirstQuestionInTheirColours) {
  const int height = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screenHas("Press Return To Continue")) << screen();
  const int last = height;  // the row that shows row 25
  expectCells(cells(), {
                           // the header: frame, title, shadow
                           {1, 1, "\u250C", 0x1B}, {79, 1, "\u2510", 0x1B}, {80, 1, "\u2584", 0x09},
                           {3, 2, "V", 0x1E}, {22, 2, "n", 0x1E}, {80, 2, "\u2588", 0x09},
                           {1, 3, "\u2514", 0x1B}, {2, 4, "\u2580", 0x09},
                           // the introduction: frame, text, heading, shadow
                           {1, 5, "\u250C", 0x1C}, {79, 23, "\u2518", 0x1C}, {1, 14, "\u2502", 0x1C},
                           {4, 7, "I", 0x1F}, {2, 7, " ", 0x1F}, {4, 14, "W", 0x1E}, {6, 15, "V", 0x1F},
                           {80, 5, "\u2584", 0x09}, {80, 23, "\u2588", 0x09}, {80, 24, "\u2580", 0x09},
                           {30, last, "P", 0x0F}, {53, last, "e", 0x0F},
                       });
  if (height == 25) expectCells(cells(), {{1, 25, " ", 0x0F}, {2, 24, "\u2580", 0x09}});
  else expectCells(cells(), {{28, 24, "\u2580", 0x09}, {29, 24, " ", 0x0F}, {35, 24, " ", 0x0F},
                              {54, 24, " ", 0x0F}, {55, 24, "\u2580", 0x09}});
  EXPECT_EQ(cursor().substr(cursor().size() - 1), "0") << "the cursor is hidden";

  tmux.keys("Enter");
  ASSERT_TRUE(screenHas("Enter the drive / path where Velgate will be install.")) << screen();
  ASSERT_TRUE(waitUntil([&] { return cursor() == "2,9 1"; })) << cursor();
  expectCells(cells(), {
                           {1, 7, "\u250C", 0x1B}, {79, 7, "\u2510", 0x1B}, {1, 9, "\u251C", 0x1B},
                           {79, 9, "\u2524", 0x1B}, {1, 11, "\u2514", 0x1B},
                           {3, 8, "E", 0x1E}, {2, 8, " ", 0x1E}, {78, 8, " ", 0x1F},
                           {3, 10, "C", 0x0F}, {17, 10, " ", 0x0F}, {78, 10, " ", 0x1F},
                           {80, 8, "\u2588", 0x09}, {2, 12, "\u2580", 0x09}, {80, 12, "\u2580", 0x09},
                           // the header's shadow row went with the clearing of rows 4..25
                           {2, 4, " ", 0x0F}, {1, 3, "\u2514", 0x1B},
                       });
}

INSTANTIATE_TEST_SUITE_P(Sizes, VelinstallInTerminalTest, ::testing::Values(25, 24),
                         [](const auto& p) { return "Rows" + std::to_string(p.param); });

}  // namespace
