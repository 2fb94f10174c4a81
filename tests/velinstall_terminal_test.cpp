// velinstall in a real terminal: an 80 x 25 tmux pane, keys with send-keys, and
// the screen with its colours from capture-pane.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/testkit.h"

namespace {

namespace vt = velgate::testing;

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string runCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
  int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

bool waitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A cell as tmux reports it: glyph and ANSI colour numbers (-1 the default).
struct Cell {
  std::string glyph = " ";
  int fg = -1, bg = -1;
};
using Cells = std::vector<std::vector<Cell>>;

// capture-pane -e text, whose SGR sequences carry on across lines.
Cells parseCells(const std::string& text) {
  Cells rows(1);
  Cell pen;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      const std::size_t end = text.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> params;
        std::string num;
        for (std::size_t k = i + 2; k <= end; ++k) {
          if (text[k] == ';' || k == end) {
            params.push_back(num.empty() ? 0 : std::stoi(num));
            num.clear();
          } else {
            num.push_back(text[k]);
          }
        }
        for (std::size_t k = 0; k < params.size(); ++k) {
          const int p = params[k];
          if (p == 0) pen = Cell{};
          else if (p >= 30 && p <= 37) pen.fg = p - 30;
          else if (p == 39) pen.fg = -1;
          else if (p >= 40 && p <= 47) pen.bg = p - 40;
          else if (p == 49) pen.bg = -1;
          else if (p >= 90 && p <= 97) pen.fg = p - 90 + 8;
          else if (p >= 100 && p <= 107) pen.bg = p - 100 + 8;
          else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            (p == 38 ? pen.fg : pen.bg) = params[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
    } else {
      const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      Cell cell = pen;
      cell.glyph = text.substr(i, len);
      rows.back().push_back(cell);
      i += len;
    }
  }
  return rows;
}

// The ANSI number of a PC colour (PC blue is 1, ANSI blue 4).
int ansiColour(int pc) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pc & 7] + (pc & 8);
}

struct CellCase {
  int column, row;
  const char* glyph;
  int attr;
};

void expectCells(const Cells& rows, std::initializer_list<CellCase> cases) {
  for (const CellCase& c : cases) {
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
    if (!blank) {
      EXPECT_EQ(cell.fg, ansiColour(c.attr & 0x0F)) << c.column << "," << c.row;
    }
    if (blank && bg == 0) {
      EXPECT_TRUE(cell.bg == 0 || cell.bg == -1) << c.column << "," << c.row;
    } else {
      EXPECT_EQ(cell.bg, bg) << c.column << "," << c.row;
    }
  }
}

class VelinstallInTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = -1;
    runCommand("command -v tmux >/dev/null 2>&1", &status);
    if (status != 0) GTEST_SKIP() << "tmux is not installed";
    const char* bin = std::getenv("VELGATE_BIN");
    program_ = std::string(bin ? bin : ".") + "/velinstall";
    socket_ = "velinstall-" + std::to_string(::getpid());
    vt::makeDirs(dir / "c/MAX");
  }
  void TearDown() override {
    if (!socket_.empty()) tmux("kill-server");
  }

  std::string tmux(const std::string& args, int* status = nullptr) const {
    return runCommand("LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null", status);
  }
  void start() {
    const std::string command = "cd " + quote(dir.path()) + " && env -u COMSPEC TERM=xterm-256color LC_ALL=C.UTF-8 " +
                                "VELGATE_CONSOLE=terminal VELGATE_DRIVES=C=" + quote(dir / "c") + " " + quote(program_);
    int status = -1;
    tmux("new-session -d -x 80 -y 25 " + quote(command) +
             " \\; set-option -g remain-on-exit on \\; set-option -g status off",
         &status);
    ASSERT_EQ(status, 0) << "tmux did not start velinstall";
  }
  std::string screen() const { return tmux("capture-pane -p"); }
  bool screenHas(const std::string& text) const {
    return waitUntil([&] { return screen().find(text) != std::string::npos; });
  }
  Cells cells() const { return parseCells(tmux("capture-pane -p -e -N")); }
  std::string cursor() const {
    std::string s = tmux("display-message -p '#{cursor_x},#{cursor_y} #{cursor_flag}'");
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  vt::TempDir dir;
  std::string program_, socket_;
};

TEST_F(VelinstallInTerminalTest, TheIntroductionAndTheFirstQuestionInTheirColours) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(screenHas("Press Return To Continue")) << screen();
  expectCells(cells(), {
                           // the header: frame, title, shadow
                           {1, 1, "\u250C", 0x1B}, {79, 1, "\u2510", 0x1B}, {80, 1, "\u2584", 0x09},
                           {3, 2, "V", 0x1E}, {22, 2, "n", 0x1E}, {80, 2, "\u2588", 0x09},
                           {1, 3, "\u2514", 0x1B}, {2, 4, "\u2580", 0x09},
                           // the introduction: frame, text, heading, shadow
                           {1, 5, "\u250C", 0x1C}, {79, 23, "\u2518", 0x1C}, {1, 14, "\u2502", 0x1C},
                           {4, 7, "I", 0x1F}, {2, 7, " ", 0x1F}, {4, 14, "W", 0x1E}, {6, 15, "V", 0x1F},
                           {80, 5, "\u2584", 0x09}, {80, 23, "\u2588", 0x09}, {80, 24, "\u2580", 0x09},
                           {30, 25, "P", 0x0F}, {1, 25, " ", 0x0F},
                       });
  EXPECT_EQ(cursor().substr(cursor().size() - 1), "0") << "the cursor is hidden";

  tmux("send-keys Enter");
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

}  // namespace
