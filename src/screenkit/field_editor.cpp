#include "screenkit/field_editor.h"

#include <algorithm>
#include <string>

#include "platform/dos_text.h"

namespace velgate {

namespace {

constexpr std::uint8_t kBackspace = 8, kReturn = 13, kCtrlY = 25;
constexpr std::size_t kLineCapacity = EditLine::kCapacity;

bool isLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// Printable ASCII without the space, digits and letters: 15 + 7 + 6 + 4 = 32 characters.
bool isSymbol(std::uint8_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}
std::uint8_t upperChar(std::uint8_t c) { return static_cast<std::uint8_t>(upperCaseAscii(static_cast<char>(c))); }

class FieldEditor {
 public:
  FieldEditor(ScreenKit& kit, System& system, int left, int top, int right, int bottom,
              const EditOptions& options)
      : kit_(kit),
        system_(system),
        screen_(system.screen()),
        left_(left),
        top_(top),
        width_(std::max(right - left + 1, 1)),
        // The buffer has 25 lines; a taller window has nothing to show below them.
        height_(std::clamp(bottom - top + 1, 1, kEditLineCount)),
        upperCase_(options.upperCase),
        hostPathKeepsCase_(options.hostPathKeepsCase),
        allowSpaces_(options.allowSpaces),
        allowSymbols_(options.allowSymbols),
        digitsOnly_(options.digitsOnly) {}

  void showInitialLines() {
    for (int k = 1; k <= height_; ++k) {
      if (line(k).empty()) break;
      if (upperCases(line(k))) setLine(k, upperCased(line(k)));
      writeAt(system_, left_, rowOf(k), firstChars(line(k), width_));
    }
  }

  void run() {
    Keyboard& keyboard = system_.keyboard();
    while (!ended()) {
      placeCursor();
      system_.console.present();
      kit_.lastKeyChar = keyboard.readKey();
      // An extended key comes as a zero followed by its scan code. An ordinary key leaves
      // lastScanCode as it was, which cannot be an ending code because those have already left the
      // loop.
      if (kit_.lastKeyChar == 0) kit_.lastScanCode = keyboard.readKey();
      if (kit_.lastScanCode == field_end::kHelp) break;
      dispatch();
    }
    placeCursor();
  }

  void placeCursor() { moveCursorTo(screen_, left_ + x_ - 1, rowOf(y_)); }

 private:
  bool upperCases(const std::string& text) const {
    return upperCase_ && !(hostPathKeepsCase_ && !text.empty() && text.front() == '/');
  }
  // The current line, with `c` typed at the cursor, starts with "/".
  bool typedIntoHostPath(std::uint8_t c) const { return x_ == 1 ? c == '/' : len() > 0 && line(y_).front() == '/'; }

  bool ended() const {
    std::uint8_t s = kit_.lastScanCode;
    return s == field_end::kLeft || s == field_end::kSave || s == field_end::kShell;
  }

  void dispatch() {
    if (kit_.lastScanCode == field_end::kSave || kit_.lastScanCode == field_end::kShell) return;
    if (upperCase_ && !(hostPathKeepsCase_ && typedIntoHostPath(kit_.lastKeyChar)))
      kit_.lastKeyChar = upperChar(kit_.lastKeyChar);
    const std::uint8_t c = kit_.lastKeyChar;
    if (isLetter(c)) {
      if (!digitsOnly_) insert(c);
    } else if (c == kBackspace) {
      backspace();
    } else if (c == 0) {
      extendedKey(kit_.lastScanCode);
    } else if (c == kCtrlY) {
      deleteLine();
    } else if (c == kReturn) {
      returnKey();
    } else if (allowSpaces_ && c == ' ') {
      insert(c);
    } else if (isDigit(c)) {
      insert(c);
    } else if (allowSymbols_ && !digitsOnly_ && isSymbol(c)) {
      insert(c);
    }
    // Tab, Esc, other control codes and the upper half are dropped without a sound.
  }

  void extendedKey(std::uint8_t code) {
    switch (code) {
      case scan::kRight:
        if (x_ < width_ && x_ < len() + 1) ++x_;
        break;
      case scan::kLeft:
        if (x_ > 1) --x_;
        break;
      case scan::kUp: up(); break;
      case scan::kDown: down(); break;
      case scan::kHome: x_ = 1; break;
      case scan::kEnd: x_ = std::min(len() + 1, width_); break;
      case scan::kDel: del(); break;
      case scan::kCtrlLeft: wordLeft(); break;
      case scan::kCtrlRight: wordRight(); break;
      case scan::kCtrlEnd: deleteToEnd(); break;
      case field_end::kHelp: break;
      default: beep(system_);
    }
  }

  // Leaving through the top sets exitedUp besides kLeft. Return on the last line sets kLeft alone,
  // so the caller can tell the three ways out apart.
  void up() {
    if (y_ > 1) {
      --y_;
      limitColumn();
    } else {
      kit_.lastScanCode = field_end::kLeft;
      kit_.exitedUp = true;
    }
  }

  void down() {
    if (y_ < height_) {
      ++y_;
      limitColumn();
    } else {
      kit_.lastScanCode = field_end::kLeft;
      kit_.exitedDown = true;
    }
  }

  void limitColumn() {
    // Coming from column 5 to the line "ab" puts the cursor in column 3, just after the text.
    if (len() < x_) x_ = len() + 1;
  }

  bool blankAt(int column) const { return line(y_)[static_cast<std::size_t>(column - 1)] == ' '; }
  // Needs column >= 2, since it looks at the character before; both callers make sure of it.
  bool wordStartsAt(int column) const { return !blankAt(column) && blankAt(column - 1); }

  // From column 1 of "ab  cd ef" the stops are 5, 8 and then 9, the last character. Only from
  // exactly there does the next call go on to the line below; from column 10, after the text,
  // nothing moves.
  void wordRight() {
    if (x_ == len() && y_ < height_) {
      x_ = 1;
      down();
      return;
    }
    if (x_ == width_) return;
    // A line joined longer than the window still keeps the cursor inside it.
    const int limit = std::min(len(), width_);
    while (x_ < limit) {
      ++x_;
      if (wordStartsAt(x_)) break;
    }
  }

  // From column 1 it first goes to the end of the line above and then searches back from there:
  // above "hello world" it starts at column 12 and stops at 7. If that line is empty, the cursor
  // stays in its column 1.
  void wordLeft() {
    if (x_ == 1 && y_ > 1) {
      up();
      x_ = std::min(len() + 1, width_);
    }
    if (x_ == 1) return;
    while (x_ > 1) {
      --x_;
      if (x_ > 1 && wordStartsAt(x_)) break;
    }
  }

  void insert(std::uint8_t c) {
    const int n = len();
    // At or past width-1 characters there is no room: inserting into a longer
    // (joined) line would cut its end off.
    if (n >= width_ - 1 || x_ == width_ || n >= static_cast<int>(kLineCapacity)) return;
    std::string text = line(y_);
    text.insert(static_cast<std::size_t>(x_ - 1), 1, static_cast<char>(c));
    setLine(y_, firstChars(text, width_));
    writeAt(system_, left_, rowOf(y_), line(y_));
    ++x_;
  }

  void del() {
    if (line(y_).empty()) return;
    if (x_ <= len()) {
      std::string text = line(y_);
      text.erase(static_cast<std::size_t>(x_ - 1), 1);
      setLine(y_, text);
    }
    const std::string shown = firstChars(line(y_), width_);
    writeAt(system_, left_, rowOf(y_), shown);
    // The blank wipes the old last character; never past the window.
    if (x_ != width_ && static_cast<int>(shown.size()) < width_) screen_.writeChar(' ');
  }

  void backspace() {
    if (x_ > 1) {
      --x_;
      del();
    } else if (y_ > 1) {
      // Measured before the join, because the cursor must land on the seam: "alpha" + "beta" puts
      // it in column 6. y_ is lowered only after pullLinesUpFrom, which needs the number of the
      // line that was joined away.
      const int formerLength = static_cast<int>(line(y_ - 1).size());
      setLine(y_ - 1, line(y_ - 1) + line(y_));
      pullLinesUpFrom(y_);
      redraw();
      --y_;
      x_ = std::min(formerLength + 1, width_);
    }
  }

  void deleteToEnd() {
    const int last = std::min(len(), width_);
    if (last >= x_) writeAt(system_, left_ + x_ - 1, rowOf(y_), std::string(static_cast<std::size_t>(last - x_ + 1), ' '));
    if (len() > x_ - 1) setLine(y_, firstChars(line(y_), x_ - 1));
  }

  void deleteLine() {
    pullLinesUpFrom(y_);
    for (int k = y_; k <= height_; ++k) {
      writeAt(system_, left_, rowOf(k), blanks());
      writeAt(system_, left_, rowOf(k), line(k));
    }
    x_ = 1;
  }

  void returnKey() {
    if (y_ == height_) {
      kit_.lastScanCode = field_end::kLeft;
      return;
    }
    // Runs from the bottom up so that no line is overwritten before it has been copied. The
    // window's last line drops out, and buffer lines below the window are not touched.
    for (int k = height_ - 1; k >= y_ + 1; --k) setLine(k + 1, line(k));
    const std::string text = line(y_);
    // substr throws when it starts beyond the end of the text, hence the limit.
    const std::size_t cut = std::min(static_cast<std::size_t>(x_ - 1), text.size());
    setLine(y_ + 1, text.substr(cut));
    setLine(y_, text.substr(0, cut));
    redraw();
    ++y_;
    x_ = 1;
  }

  // Line `from` is gone: the lines below it move up, and the window's last line
  // takes the buffer line that follows the window (nothing follows line 25).
  void pullLinesUpFrom(int from) {
    for (int k = from; k < height_; ++k) setLine(k, line(k + 1));
    // The line after the window is copied and also stays where it was, so the buffer then holds it
    // twice.
    setLine(height_, height_ < kEditLineCount ? line(height_ + 1) : std::string());
  }

  void redraw() {
    for (int k = 1; k <= height_; ++k) {
      writeAt(system_, left_, rowOf(k), blanks());
      if (line(k).empty()) continue;
      if (upperCases(line(k))) setLine(k, upperCased(line(k)));
      writeAt(system_, left_, rowOf(k), firstChars(line(k), width_));
    }
  }

  std::string blanks() const { return std::string(static_cast<std::size_t>(std::max(width_ - 1, 0)), ' '); }
  static std::string firstChars(const std::string& text, int n) {
    return text.substr(0, static_cast<std::size_t>(std::max(n, 0)));
  }
  const std::string& line(int k) const { return kit_.editLines[k].text(); }
  // The buffer line keeps at most its capacity; the rest is cut, as a string assignment cuts it.
  void setLine(int k, std::string_view text) { kit_.editLines[k] = text; }
  int len() const { return static_cast<int>(line(y_).size()); }
  int rowOf(int k) const { return top_ + k - 1; }

  ScreenKit& kit_;
  System& system_;
  TextScreen& screen_;
  const int left_, top_, width_, height_;
  const bool upperCase_, hostPathKeepsCase_, allowSpaces_, allowSymbols_, digitsOnly_;
  int y_ = 1, x_ = 1;
};

}  // namespace

void editText(ScreenKit& kit, System& system, int left, int top, int right, int bottom,
              const EditOptions& options) {
  if (options.drawBox) {
    // The frame lies one cell outside the window, so these limits keep it in columns 1 to 80 and
    // rows 1 to 24. A refusal leaves the kit untouched, including lastScanCode from an earlier
    // call.
    if (left < 2 || top < 2 || right > 79 || bottom > 23) return;
    drawDoubleBox(system, left - 1, top - 1, right + 1, bottom + 1);
  }
  FieldEditor editor(kit, system, left, top, right, bottom, options);
  editor.showInitialLines();
  editor.placeCursor();
  // Must come before run: an F10 code left by the previous call would end the loop before the
  // first key is read.
  kit.lastScanCode = field_end::kStarted;
  kit.exitedUp = false;
  kit.exitedDown = false;
  if (kit.viewOnly) return;
  editor.run();
}

}  // namespace velgate
