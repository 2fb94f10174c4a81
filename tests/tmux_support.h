#pragma once
// A detached tmux pane for the terminal tests of the full-screen programs:
// keys go in with send-keys, the screen comes back from capture-pane with its
// colours, one cell per glyph.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velgate::tmux_testing {

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

inline std::string runCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

inline bool haveTmux() {
  int status = -1;
  runCommand("command -v tmux >/dev/null 2>&1", &status);
  return status == 0;
}

// A liveness bound, not a timing: the pane answers well within it.
inline bool waitUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// One cell as tmux reports it: the glyph and its colours (ANSI numbers 0-15,
// -1 for the terminal's default).
struct Cell {
  std::string glyph = " ";
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
};
using Cells = std::vector<std::vector<Cell>>;

// capture-pane -e text: SGR sequences carry on across the lines.
inline Cells parseCells(const std::string& text) {
  Cells rows(1);
  Cell pen;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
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
          int p = params[k];
          if (p == 0) pen = Cell{};
          else if (p == 1) pen.bold = true;
          else if (p == 5) pen.blink = true;
          else if (p == 22) pen.bold = false;
          else if (p == 25) pen.blink = false;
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
      std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      Cell cell = pen;
      cell.glyph = text.substr(i, len);
      rows.back().push_back(cell);
      i += len;
    }
  }
  return rows;
}

// The ANSI colour number of a PC colour (whose blue is 1 and red 4).
inline int ansiColour(int pc) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[pc & 7] + (pc & 8);
}

class Tmux {
 public:
  Tmux() {
    static int counter = 0;
    socket_ = "velgate-tmux-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  }
  ~Tmux() { tmux("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string tmux(const std::string& args, int* status = nullptr) const {
    return runCommand("LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null", status);
  }

  // Runs a shell command line in a pane of the size given; the shell around it
  // reports how it ended. False when tmux did not start.
  bool startCommand(const std::string& command, int width, int height) {
    int status = -1;
    tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " " +
             shellQuote(command + "; echo \"EXIT $?\"") +
             " \\; set-option -g remain-on-exit on \\; set-option -g status off",
         &status);
    return status == 0;
  }

  std::string screen() const { return tmux("capture-pane -p"); }
  // Trailing blanks kept: a blank has colours too.
  std::string screenWithColours() const { return tmux("capture-pane -p -e -N"); }
  Cells cells() const { return parseCells(screenWithColours()); }
  // The scrollback and the screen, as text.
  std::string history() const { return tmux("capture-pane -p -S -"); }
  // The same with colours, wrapped lines joined.
  std::string historyWithColours() const { return tmux("capture-pane -p -e -J -N -S -"); }
  std::string format(const std::string& f) const { return trimmed(tmux("display-message -p " + shellQuote(f))); }
  void keys(const std::string& names) const { tmux("send-keys " + names); }
  // Bytes as hex pairs ("1b 5b 41"), sent as they are.
  void hex(const std::string& bytes) const { tmux("send-keys -H " + bytes); }
  // The process id of the pane's command: the only child of the pane's shell.
  std::string commandPid() const {
    const std::string shell = format("#{pane_pid}");
    return trimmed(runCommand("ps -o pid= --ppid " + shell + " | tr -d ' '"));
  }

  bool screenHas(const std::string& text) const {
    return waitUntil([&] { return screen().find(text) != std::string::npos; });
  }
  bool screenLacks(const std::string& text) const {
    return waitUntil([&] { return screen().find(text) == std::string::npos; });
  }
  bool ended(int code) const {
    return screenHas("EXIT " + std::to_string(code) + "\n") &&
           waitUntil([&] { return format("#{pane_dead}") == "1"; });
  }

 protected:
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  std::string socket_;
};

}  // namespace velgate::tmux_testing
