#include "platform/terminal_console.h"

#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
#undef lines
#undef columns

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/builtin_terminfo.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace velgate {

namespace {

// The signal handler may only see this: whether curses holds the terminal,
// the terminal's modes from before curses, and the bytes that give the screen
// back (made ready beforehand: curses itself is not safe inside a handler).
volatile std::sig_atomic_t cursesActive = 0;
termios shellModes{};
bool shellModesKnown = false;
char restoreBytes[128];
std::size_t restoreLength = 0;

void prepareSignalRestore() {
  restoreLength = 0;
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* seq = ::tigetstr(const_cast<char*>(cap));
    if (seq == nullptr || seq == reinterpret_cast<char*>(-1)) continue;
    const std::size_t n = std::strlen(seq);
    if (restoreLength + n > sizeof restoreBytes) break;
    std::memcpy(restoreBytes + restoreLength, seq, n);
    restoreLength += n;
  }
}

// A resize only sets a flag and wakes the key loop through a pipe; the key
// loop takes the new size and redraws.
volatile std::sig_atomic_t resizeSignalled = 0;
int resizePipe[2] = {-1, -1};

extern "C" void noteResize(int) {
  resizeSignalled = 1;
  if (resizePipe[1] >= 0) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(resizePipe[1], &byte, 1);
    errno = saved;
  }
}

constexpr std::array<int, 4> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Gives the terminal back before dying of a signal, then dies of it as before.
extern "C" void restoreTerminalAndReraise(int sig) {
  if (cursesActive) {
    cursesActive = 0;
    // write and tcsetattr only: both may be called from a signal handler.
    if (restoreLength > 0) (void)!::write(STDOUT_FILENO, restoreBytes, restoreLength);
    if (shellModesKnown) ::tcsetattr(STDIN_FILENO, TCSANOW, &shellModes);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// DOS colour number (blue is 1, red is 4) to the terminal's (red is 1, blue is 4).
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Extra key codes for the sequences terminfo may not name.
constexpr int kKeyCtrlLeft = KEY_MAX + 1;
constexpr int kKeyCtrlRight = KEY_MAX + 2;
constexpr int kKeyCtrlEnd = KEY_MAX + 3;

// Stand-ins for the glyphs when the terminal cannot show Unicode.
wchar_t asciiFallback(std::uint8_t code) {
  char32_t g = cp437ToUnicode(code);
  if (g < 0x7F) return static_cast<wchar_t>(g);
  if (g >= 0x2500 && g <= 0x257F) {
    if (code == 0xB3 || code == 0xBA) return L'|';
    if (code == 0xC4 || code == 0xCD) return L'-';
    return L'+';
  }
  if (g >= 0x2580 && g <= 0x2593) return L'#';
  return L'?';
}

class TerminalConsole;

class TerminalKeyboard final : public Keyboard {
 public:
  explicit TerminalKeyboard(TerminalConsole& console) : console_(console) {}
  bool keyPressed() override;
  std::uint8_t readKey() override;
  void waitForKey() override;
  void setUp();

 private:
  // Reads one terminal key; blocking or not. False when none came. Throws
  // KeyScriptExhausted when a blocking read finds the input ended for good.
  bool fetch(bool wait);
  void decode(int status, wint_t key);
  void bind(const char* sequence, int code);
  // Takes a resize that came meanwhile; while the terminal is too small, drops
  // every key typed, read or not (but the second code of a key half read).
  // True when the screen is shown.
  bool settle();
  // Waits for input or a resize. False when the input has ended for good.
  bool waitForInput();

  TerminalConsole& console_;
  std::deque<std::uint8_t> pending_;
  // The last byte handed out was the 0 of an extended key: its scan code is
  // part of the same key.
  bool secondCodeDue_ = false;
  std::unordered_map<int, std::uint8_t> scanOf_;
};

class TerminalConsole final : public Console {
 public:
  explicit TerminalConsole(const TerminalOptions& options)
      : keys_(*this),
        minimumRows_(std::clamp(options.minimumRows, 1, TextScreen::kRows)),
        builtinFallback_(options.builtinFallback),
        warning_(options.warning),
        programName_(options.programName) {}
  ~TerminalConsole() override { finish(); }
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  bool open(std::string& error);

  TextScreen& screen() override { return screen_; }
  Keyboard& keyboard() override { return keys_; }
  void present() override;
  void beep() override {
    if (active_) ::beep();
  }
  void suspend() override;
  void resume() override;
  void finish() override;
  bool isTerminal() const override { return true; }

  void resized() { fullRedraw_ = true; }
  // A resize signalled since the last look: the new size, the screen redrawn.
  void takeResize();
  bool tooSmall() const { return termRows_ < minimumRows_ || termColumns_ < TextScreen::kColumns; }

 private:
  void draw();
  void showTooSmall();
  cchar_t cellOf(std::uint8_t ch, std::uint8_t attr) const;
  void appendGlyph(std::string& out, std::uint8_t ch) const;
  void appendSgr(std::string& out, std::uint8_t attr) const;
  void paintNormalScreen();
  void leaveLastScreen() const;
  // Rows of the terminal the screen takes: 25, or fewer on a terminal of the
  // program's minimum height.
  int shownRows() const { return std::min(TextScreen::kRows, termRows_); }
  // The cell shown at terminal row `row` (1-based), column `col` (1-based).
  // `span`: lastRowSpan of the screen, found once per drawing.
  std::pair<std::uint8_t, std::uint8_t> shownCell(int row, int col, std::pair<int, int> span) const;
  void installResizeHandler();
  void removeResizeHandler();
  // Takes the terminal's new size after a resize signal; the next draw is whole.
  void applyResize();
  // The colour pair of a foreground (0..colourLevel_-1) on a background (0..7).
  short pairOf(int fg, int bg) const {
    return static_cast<short>(pairsFromOne_ ? 1 + bg * colourLevel_ + fg : bg * colourLevel_ + (fg ^ 7));
  }

  TextScreen screen_;
  TerminalKeyboard keys_;
  int minimumRows_;
  bool builtinFallback_;
  std::string* warning_;
  std::string programName_;
  bool resizeHandlerInstalled_ = false;
  struct sigaction oldResizeAction_ {};
  // The terminal's size as last seen while curses held it; what is written on
  // it after curses let go is cut to it.
  int termRows_ = TextScreen::kRows, termColumns_ = TextScreen::kColumns;
  SCREEN* term_ = nullptr;
  bool active_ = false;  // curses holds the terminal
  bool finished_ = false;
  bool unicode_ = true;
  bool alternateScreen_ = false;
  int colourLevel_ = 0;  // 0 none, 8 or 16 colours
  bool pairsFromOne_ = true;
  bool fullRedraw_ = true;
  bool tooSmallShown_ = false;
  // What the terminal shows, to redraw only on change.
  std::uint64_t shownRevision_ = 0;
  std::array<std::uint8_t, TextScreen::kBytes> shownCells_{};
  int shownColumn_ = 0, shownRow_ = 0;
  bool shownCursorVisible_ = false;
  int bellsSounded_ = 0;
  // What suspend() left on the terminal's normal screen, so that finish() does
  // not write the same screen there a second time.
  bool normalScreenPainted_ = false;
  std::array<std::uint8_t, TextScreen::kBytes> paintedCells_{};
};

bool TerminalConsole::open(std::string& error) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    error = "standard input and output are not a terminal";
    return false;
  }
  // Only the character type follows the locale, so number formatting elsewhere
  // stays as the programs expect it.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  unicode_ = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;

  ::set_escdelay(25);  // a lone Esc is a key of its own here; the default waits a second
  shellModesKnown = ::tcgetattr(STDIN_FILENO, &shellModes) == 0;
  const char* type = nullptr;  // TERM's own
  BuiltinTerminfoDirectory builtin;
  if (builtinFallback_) {
    const std::string problem = terminalTypeProblem(std::getenv("TERM"));
    if (!problem.empty()) {
      if (!builtin.install(error)) {
        error = problem + "; " + error;
        return false;
      }
      type = kBuiltinTerminalName;
      const std::string warning = problem + ": using the built-in ANSI (xterm-like) terminal description";
      std::fprintf(stderr, "%s: %s\n", programName_.c_str(), warning.c_str());
      std::fflush(stderr);
      if (warning_ != nullptr) *warning_ = warning;
    }
  }
  term_ = ::newterm(type, stdout, stdin);
  // Curses has read the description; children see TERMINFO as it was.
  builtin.remove();
  if (term_ == nullptr) {
    const char* t = std::getenv("TERM");
    if (type != nullptr) {
      error = "the built-in terminal description cannot be used";
    } else if (t == nullptr || *t == '\0') {
      error = "TERM is not set";
    } else {
      int why = 1;
      ::setupterm(t, STDOUT_FILENO, &why);
      error = std::string("the terminal type TERM=") + t +
              (why == 0    ? " has no terminfo entry"
               : why == -1 ? " cannot be looked up: no terminfo database was found"
                           : " cannot be used");
    }
    return false;
  }
  ::set_term(term_);
  ::set_escdelay(25);  // again for this screen: some versions keep the delay per screen
  active_ = true;
  prepareSignalRestore();
  cursesActive = 1;
  for (int sig : kCleanupSignals) {
    struct sigaction sa {};
    sa.sa_handler = restoreTerminalAndReraise;
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    // A signal the parent chose to ignore stays ignored (nohup, a BBS shell).
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
  installResizeHandler();
  // A resize while curses was starting may have gone to no handler at all:
  // the first look at the screen asks the terminal for its size again.
  resizeSignalled = 1;

  ::cbreak();
  ::noecho();
  ::nonl();
  ::intrflush(stdscr, FALSE);
  ::keypad(stdscr, TRUE);
  ::meta(stdscr, TRUE);
  // Ctrl+S and Ctrl+Q are editing keys, not flow control.
  termios tio{};
  if (::tcgetattr(STDIN_FILENO, &tio) == 0) {
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &tio);
  }
  ::def_prog_mode();

  if (::has_colors()) {
    ::start_color();
    colourLevel_ = (COLORS >= 16 && COLOR_PAIRS >= 128) ? 16 : (COLORS >= 8 && COLOR_PAIRS >= 64) ? 8 : 0;
    // Pair 0 is the terminal's own default colours, which need not be light grey
    // on black; it is only borrowed when the terminal has no pair to spare.
    pairsFromOne_ = COLOR_PAIRS > 8 * colourLevel_;
    for (int bg = 0; bg < 8 && colourLevel_ > 0; ++bg)
      for (int fg = 0; fg < colourLevel_; ++fg) {
        short pair = pairOf(fg, bg);
        if (pair == 0) continue;
        auto fore = static_cast<short>(kCursesColour[static_cast<std::size_t>(fg & 7)] + (fg & 8));
        ::init_pair(pair, fore, kCursesColour[static_cast<std::size_t>(bg)]);
      }
  }
  keys_.setUp();
  char* ca = ::tigetstr(const_cast<char*>("smcup"));
  alternateScreen_ = ca != nullptr && ca != reinterpret_cast<char*>(-1) && *ca != '\0';
  fullRedraw_ = true;
  return true;
}

cchar_t TerminalConsole::cellOf(std::uint8_t ch, std::uint8_t attr) const {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  attr_t a = A_NORMAL;
  short pair = 0;
  if (colourLevel_ == 16) {
    pair = pairOf(fg, bg);
  } else if (colourLevel_ == 8) {
    pair = pairOf(fg & 7, bg);
    if (fg & 8) a |= A_BOLD;
  } else {
    if (fg & 8) a |= A_BOLD;
    if (bg != 0) a |= A_REVERSE;
  }
  if (attr & 0x80) a |= A_BLINK;
  wchar_t text[2] = {unicode_ ? static_cast<wchar_t>(cp437ToUnicode(ch)) : asciiFallback(ch), L'\0'};
  cchar_t cell{};
  ::setcchar(&cell, text, a, pair, nullptr);
  return cell;
}

void TerminalConsole::showTooSmall() {
  ::erase();
  ::curs_set(0);
  // Word-wrapped to the terminal's width, however narrow.
  std::string text = terminalTooSmallMessage(minimumRows_) + " (this one is " + std::to_string(termColumns_) + " x " +
                     std::to_string(termRows_) + "). " + kKeysDiscarded;
  int row = 0;
  std::string_view rest = text;
  while (!rest.empty() && row < LINES) {
    std::size_t take = rest.size();
    if (take > static_cast<std::size_t>(COLS)) {
      take = static_cast<std::size_t>(COLS);
      std::size_t blank = rest.substr(0, take + 1).rfind(' ');
      if (blank != std::string_view::npos && blank > 0) take = blank;
    }
    ::mvaddnstr(row++, 0, std::string(rest.substr(0, take)).c_str(), COLS);
    rest.remove_prefix(take);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  ::refresh();
  tooSmallShown_ = true;
}

std::pair<std::uint8_t, std::uint8_t> TerminalConsole::shownCell(int row, int col, std::pair<int, int> span) const {
  const TextScreen& s = screen_;
  if (row == shownRows() && row < TextScreen::kRows && col >= span.first && col <= span.second)
    return {s.charAt(col, TextScreen::kRows), s.attrAt(col, TextScreen::kRows)};
  return {s.charAt(col, row), s.attrAt(col, row)};
}

void TerminalConsole::draw() {
  std::array<cchar_t, TextScreen::kColumns> line{};
  const auto span = lastRowSpan(screen_);
  for (int row = 1; row <= shownRows(); ++row) {
    for (int col = 1; col <= TextScreen::kColumns; ++col) {
      const auto [ch, attr] = shownCell(row, col, span);
      line[static_cast<std::size_t>(col - 1)] = cellOf(ch, attr);
    }
    // The n-string form neither moves the cursor nor wraps, so the bottom-right
    // cell is drawn like any other.
    ::mvadd_wchnstr(row - 1, 0, line.data(), TextScreen::kColumns);
  }
  std::memcpy(shownCells_.data(), screen_.videoBuffer(), shownCells_.size());
}

void TerminalConsole::installResizeHandler() {
  if (resizeHandlerInstalled_) return;
  if (resizePipe[0] < 0 && ::pipe2(resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) resizePipe[0] = resizePipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = noteResize;
  sigemptyset(&sa.sa_mask);
  // Restarted calls: a resize must not look like the end of the input.
  sa.sa_flags = SA_RESTART;
  resizeHandlerInstalled_ = ::sigaction(SIGWINCH, &sa, &oldResizeAction_) == 0;
}

void TerminalConsole::removeResizeHandler() {
  if (!resizeHandlerInstalled_) return;
  ::sigaction(SIGWINCH, &oldResizeAction_, nullptr);
  resizeHandlerInstalled_ = false;
  for (int& fd : resizePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  resizeSignalled = 0;
}

void TerminalConsole::takeResize() {
  if (active_ && resizeSignalled) present();
}

void TerminalConsole::applyResize() {
  resizeSignalled = 0;
  char drain[64];
  while (resizePipe[0] >= 0 && ::read(resizePipe[0], drain, sizeof drain) > 0) {
  }
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    ::resizeterm(ws.ws_row, ws.ws_col);
  fullRedraw_ = true;
}

void TerminalConsole::present() {
  if (!active_) return;
  // Whenever the screen reaches the terminal, at the terminal's size now.
  if (resizeSignalled) applyResize();
  if (screen_.bellCount() != bellsSounded_) {
    bellsSounded_ = screen_.bellCount();
    ::beep();
  }
  termRows_ = LINES;
  termColumns_ = COLS;
  if (tooSmall()) {
    if (!tooSmallShown_ || fullRedraw_) showTooSmall();
    fullRedraw_ = false;
    return;
  }
  const std::uint8_t* cells = static_cast<const TextScreen&>(screen_).videoBuffer();
  bool cellsChanged = std::memcmp(cells, shownCells_.data(), shownCells_.size()) != 0;
  bool cursorChanged = screen_.cursorColumn() != shownColumn_ || screen_.cursorRow() != shownRow_ ||
                       screen_.cursorVisible() != shownCursorVisible_;
  if (tooSmallShown_) {
    fullRedraw_ = true;
    tooSmallShown_ = false;
  }
  if (!fullRedraw_ && !cellsChanged && !cursorChanged && screen_.revision() == shownRevision_) return;
  if (fullRedraw_) {
    ::erase();
    ::clearok(curscr, TRUE);
  }
  if (fullRedraw_ || cellsChanged) draw();
  ::move(std::min(screen_.cursorRow(), shownRows()) - 1, screen_.cursorColumn() - 1);
  ::curs_set(screen_.cursorVisible() ? 1 : 0);
  ::refresh();
  shownColumn_ = screen_.cursorColumn();
  shownRow_ = screen_.cursorRow();
  shownCursorVisible_ = screen_.cursorVisible();
  shownRevision_ = screen_.revision();
  fullRedraw_ = false;
}

void TerminalConsole::suspend() {
  if (!active_) return;
  present();
  ::def_prog_mode();
  ::curs_set(1);
  ::endwin();
  active_ = false;
  cursesActive = 0;
  paintNormalScreen();
}

void TerminalConsole::resume() {
  if (active_ || finished_) return;
  ::reset_prog_mode();
  active_ = true;
  cursesActive = 1;
  ::refresh();
  // The terminal may have changed size while the child had it.
  resizeSignalled = 1;
  takeResize();
}

void TerminalConsole::appendGlyph(std::string& out, std::uint8_t ch) const {
  if (unicode_) appendUtf8(out, cp437ToUnicode(ch));
  else out.push_back(static_cast<char>(asciiFallback(ch)));
}

// The colours of cellOf(), as the SGR sequence of one cell (the curses colour
// numbers are the ANSI ones); it starts from the terminal's defaults, so no
// attribute of the cell before carries over.
void TerminalConsole::appendSgr(std::string& out, std::uint8_t attr) const {
  auto colour = [](int pc) { return static_cast<int>(kCursesColour[static_cast<std::size_t>(pc & 7)]); };
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  out += "\033[0";
  if (colourLevel_ == 16) {
    out += ";" + std::to_string((fg & 8 ? 90 : 30) + colour(fg));
    out += ";" + std::to_string(40 + colour(bg));
  } else if (colourLevel_ == 8) {
    if (fg & 8) out += ";1";
    out += ";" + std::to_string(30 + colour(fg));
    out += ";" + std::to_string(40 + colour(bg));
  } else {
    if (fg & 8) out += ";1";
    if (bg != 0) out += ";7";
  }
  if (attr & 0x80) out += ";5";
  out += 'm';
}

// A child (a door, the DOS shell) starts on the screen the program left, as on
// the PC: the alternate screen that curses drew on is gone once it lets go of
// the terminal, so the cells are painted again onto the normal one, and the
// child writes from the program's cursor on.
void TerminalConsole::paintNormalScreen() {
  normalScreenPainted_ = false;
  // A pane too small for the screen shows the child only; the cells would wrap.
  if (tooSmallShown_) return;
  const std::uint8_t* cells = static_cast<const TextScreen&>(screen_).videoBuffer();
  std::string out = "\033[0m\033[H\033[2J";
  const auto span = lastRowSpan(screen_);
  for (int row = 1; row <= shownRows(); ++row) {
    out += "\033[" + std::to_string(row) + ";1H";
    int shownAttr = -1;
    for (int col = 1; col <= TextScreen::kColumns; ++col) {
      const auto [ch, attr] = shownCell(row, col, span);
      if (attr != shownAttr) {
        shownAttr = attr;
        appendSgr(out, attr);
      }
      appendGlyph(out, ch);
    }
  }
  out += "\033[0m\033[" + std::to_string(std::min(screen_.cursorRow(), shownRows())) + ";" +
         std::to_string(screen_.cursorColumn()) + "H";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::memcpy(paintedCells_.data(), cells, paintedCells_.size());
  normalScreenPainted_ = true;
}

// The alternate screen of most terminals vanishes with curses; the last screen
// (a closing message, a run-time error, the runner's status) is worth keeping
// in the scrollback, in its colours as a child would have found it, and cut to
// the terminal's width so that no row wraps into the next.
void TerminalConsole::leaveLastScreen() const {
  // A blank on black shows nothing; a coloured one is part of the screen.
  auto shows = [this](int col, int row) {
    std::uint8_t c = screen_.charAt(col, row);
    return (c != ' ' && c != 0) || (screen_.attrAt(col, row) & 0x70) != 0;
  };
  int last = 0;
  for (int row = TextScreen::kRows; row >= 1 && last == 0; --row)
    for (int col = 1; col <= TextScreen::kColumns; ++col)
      if (shows(col, row)) {
        last = row;
        break;
      }
  const int width = std::min(TextScreen::kColumns, std::max(termColumns_, 1));
  std::string text;
  for (int row = 1; row <= last; ++row) {
    int end = width;
    while (end >= 1 && !shows(end, row)) --end;
    int shownAttr = -1;
    for (int col = 1; col <= end; ++col) {
      std::uint8_t attr = screen_.attrAt(col, row);
      if (attr != shownAttr) {
        shownAttr = attr;
        appendSgr(text, attr);
      }
      appendGlyph(text, screen_.charAt(col, row));
    }
    if (shownAttr >= 0) text += "\033[0m";
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void TerminalConsole::finish() {
  if (finished_) return;
  finished_ = true;
  if (term_ == nullptr) return;
  if (!active_) {
    ::reset_prog_mode();
    active_ = true;
  }
  present();
  ::curs_set(1);  // the shell gets its cursor back even if the last screen hid it
  ::endwin();
  active_ = false;
  cursesActive = 0;
  removeResizeHandler();
  ::delscreen(term_);
  term_ = nullptr;
  // When the screen has not changed since a child was started, the normal
  // screen already holds it, above what the child wrote.
  const std::uint8_t* cells = static_cast<const TextScreen&>(screen_).videoBuffer();
  bool alreadyLeft = normalScreenPainted_ && std::memcmp(cells, paintedCells_.data(), paintedCells_.size()) == 0;
  if (alternateScreen_ && !alreadyLeft) leaveLastScreen();
}

void TerminalKeyboard::bind(const char* sequence, int code) {
  int known = ::key_defined(sequence);
  if (known > 0) {
    // Already decoded by terminfo: make sure its code means the same key.
    auto it = scanOf_.find(code);
    if (it != scanOf_.end() && scanOf_.find(known) == scanOf_.end()) scanOf_[known] = it->second;
    return;
  }
  if (known == 0) ::define_key(sequence, code);
}

void TerminalKeyboard::setUp() {
  for (int i = 0; i < 10; ++i) scanOf_[KEY_F(i + 1)] = static_cast<std::uint8_t>(scan::kF1 + i);
  scanOf_[KEY_F(11)] = 133;
  scanOf_[KEY_F(12)] = 134;
  scanOf_[KEY_UP] = scan::kUp;
  scanOf_[KEY_DOWN] = scan::kDown;
  scanOf_[KEY_LEFT] = scan::kLeft;
  scanOf_[KEY_RIGHT] = scan::kRight;
  scanOf_[KEY_PPAGE] = scan::kPgUp;
  scanOf_[KEY_NPAGE] = scan::kPgDn;
  scanOf_[KEY_HOME] = scan::kHome;
  scanOf_[KEY_END] = scan::kEnd;
  scanOf_[KEY_IC] = scan::kIns;
  scanOf_[KEY_DC] = scan::kDel;
  // The keypad's corners and the editing-key names some terminals use.
  scanOf_[KEY_A1] = scan::kHome;
  scanOf_[KEY_A3] = scan::kPgUp;
  scanOf_[KEY_C1] = scan::kEnd;
  scanOf_[KEY_C3] = scan::kPgDn;
  scanOf_[KEY_FIND] = scan::kHome;
  scanOf_[KEY_SELECT] = scan::kEnd;
  scanOf_[KEY_BTAB] = 15;
  scanOf_[kKeyCtrlLeft] = scan::kCtrlLeft;
  scanOf_[kKeyCtrlRight] = scan::kCtrlRight;
  scanOf_[kKeyCtrlEnd] = scan::kCtrlEnd;

  // Ctrl+arrows have no standard terminfo names; xterm's extended ones are used
  // when the entry has them.
  const std::pair<const char*, int> extendedNames[] = {
      {"kLFT5", kKeyCtrlLeft}, {"kRIT5", kKeyCtrlRight}, {"kEND5", kKeyCtrlEnd}};
  for (const auto& [name, code] : extendedNames) {
    char* s = ::tigetstr(const_cast<char*>(name));
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) bind(s, code);
  }
  // Both cursor-key forms (normal and application), whichever mode the terminal
  // is in, and the common xterm and rxvt spellings of the rest.
  const std::pair<const char*, int> sequences[] = {
      {"\033[A", KEY_UP},        {"\033[B", KEY_DOWN},      {"\033[C", KEY_RIGHT},     {"\033[D", KEY_LEFT},
      {"\033OA", KEY_UP},        {"\033OB", KEY_DOWN},      {"\033OC", KEY_RIGHT},     {"\033OD", KEY_LEFT},
      {"\033[H", KEY_HOME},      {"\033OH", KEY_HOME},      {"\033[F", KEY_END},       {"\033OF", KEY_END},
      {"\033[1~", KEY_HOME},     {"\033[7~", KEY_HOME},     {"\033[4~", KEY_END},      {"\033[8~", KEY_END},
      {"\033[2~", KEY_IC},       {"\033[3~", KEY_DC},       {"\033[5~", KEY_PPAGE},    {"\033[6~", KEY_NPAGE},
      {"\033OP", KEY_F(1)},      {"\033OQ", KEY_F(2)},      {"\033OR", KEY_F(3)},      {"\033OS", KEY_F(4)},
      {"\033[11~", KEY_F(1)},    {"\033[12~", KEY_F(2)},    {"\033[13~", KEY_F(3)},    {"\033[14~", KEY_F(4)},
      {"\033[15~", KEY_F(5)},    {"\033[17~", KEY_F(6)},    {"\033[18~", KEY_F(7)},    {"\033[19~", KEY_F(8)},
      {"\033[20~", KEY_F(9)},    {"\033[21~", KEY_F(10)},
      {"\033[1;5D", kKeyCtrlLeft}, {"\033[5D", kKeyCtrlLeft}, {"\033O5D", kKeyCtrlLeft}, {"\033Od", kKeyCtrlLeft},
      {"\033[1;5C", kKeyCtrlRight}, {"\033[5C", kKeyCtrlRight}, {"\033O5C", kKeyCtrlRight}, {"\033Oc", kKeyCtrlRight},
      {"\033[1;5F", kKeyCtrlEnd}, {"\033[4;5~", kKeyCtrlEnd}, {"\033[8^", kKeyCtrlEnd}, {"\033O5F", kKeyCtrlEnd},
  };
  for (const auto& [seq, code] : sequences) bind(seq, code);
}

void TerminalKeyboard::decode(int status, wint_t key) {
  if (status == KEY_CODE_YES) {
    int code = static_cast<int>(key);
    if (code == KEY_RESIZE) {
      console_.resized();
      console_.present();
      return;
    }
    if (code == KEY_BACKSPACE) {
      pending_.push_back(8);
      return;
    }
    if (code == KEY_ENTER) {
      pending_.push_back(13);
      return;
    }
    auto it = scanOf_.find(code);
    if (it == scanOf_.end()) return;  // a key DOS had no code for
    pending_.push_back(0);
    pending_.push_back(it->second);
    return;
  }
  if (key == 0x7F) {
    pending_.push_back(8);
  } else if (key < 0x80) {
    pending_.push_back(static_cast<std::uint8_t>(key));
  } else if (auto code = unicodeToCp437(static_cast<char32_t>(key))) {
    pending_.push_back(*code);
  }
}

// After a hang-up a blocking read fails at once, every time: with SIGHUP
// ignored (a BBS started under nohup) the program would spin for ever, so the
// end of the input ends it as the end of a key script does. A wait that a
// signal cut short (a resize) is only looked at again.
bool TerminalKeyboard::waitForInput() {
  pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {resizePipe[0], POLLIN, 0}};
  const int n = ::poll(p, resizePipe[0] >= 0 ? 2 : 1, -1);
  if (n < 0) return errno == EINTR;
  // Reached only when curses found nothing to read: a hang-up then is the end.
  if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
  // The pipe is drained where the resize is taken.
  if ((p[1].revents & POLLIN) != 0) resizeSignalled = 1;
  return true;
}

bool TerminalKeyboard::settle() {
  console_.takeResize();
  if (!console_.tooSmall()) return true;
  // The half-read key stays whole; everything else typed is dropped.
  if (secondCodeDue_ && !pending_.empty()) {
    const std::uint8_t scanCode = pending_.front();
    pending_.clear();
    pending_.push_back(scanCode);
  } else {
    pending_.clear();
  }
  ::timeout(0);
  wint_t key = 0;
  while (::get_wch(&key) != ERR) {
  }
  return false;
}

bool TerminalKeyboard::fetch(bool wait) {
  for (;;) {
    if (settle()) {
      ::timeout(0);
      wint_t key = 0;
      const int status = ::get_wch(&key);
      if (status != ERR) {
        decode(status, key);
        return true;
      }
    } else if (secondCodeDue_ && !pending_.empty()) {
      return true;
    }
    if (!wait) return false;
    if (!waitForInput()) throw KeyScriptExhausted("Keyboard input ended");
  }
}

bool TerminalKeyboard::keyPressed() {
  console_.present();
  // A resize or an unknown key reads as nothing; keep looking while input waits.
  while (pending_.empty() && fetch(false)) {
  }
  if (!settle() && !secondCodeDue_) return false;
  return !pending_.empty();
}

void TerminalKeyboard::waitForKey() {
  console_.present();
  for (;;) {
    if (!settle() && !secondCodeDue_) pending_.clear();
    if (!pending_.empty()) return;
    fetch(true);
  }
}

std::uint8_t TerminalKeyboard::readKey() {
  waitForKey();
  std::uint8_t b = pending_.front();
  pending_.pop_front();
  secondCodeDue_ = !secondCodeDue_ && b == 0 && !pending_.empty();
  return b;
}

}  // namespace

std::string terminalTooSmallMessage(int rows) {
  return "Velgate needs a terminal of at least 80 x " + std::to_string(rows);
}

std::pair<int, int> lastRowSpan(const TextScreen& screen) {
  auto shows = [&](int col) {
    const std::uint8_t ch = screen.charAt(col, TextScreen::kRows);
    const bool blank = ch == ' ' || ch == 0 || ch == 0xFF;
    return !blank || (screen.attrAt(col, TextScreen::kRows) & 0xF0) != 0;
  };
  int first = 1, last = TextScreen::kColumns;
  while (first <= TextScreen::kColumns && !shows(first)) ++first;
  if (first > TextScreen::kColumns) return {0, -1};
  while (!shows(last)) --last;
  return {std::max(first - 1, 1), std::min(last + 1, static_cast<int>(TextScreen::kColumns))};
}

std::unique_ptr<Console> openTerminalConsole(std::string& error, const TerminalOptions& options) {
  auto console = std::make_unique<TerminalConsole>(options);
  if (!console->open(error)) return nullptr;
  return console;
}

}  // namespace velgate
