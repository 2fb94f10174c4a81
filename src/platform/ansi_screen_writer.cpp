#include "platform/ansi_screen_writer.h"

#include <algorithm>

namespace velgate {

namespace {
constexpr std::uint8_t kEsc = 27;
// ANSI numbers its colours black, red, green, yellow, blue, magenta, cyan, white;
// the PC attribute has blue in bit 0 and red in bit 2. The table is its own inverse.
constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

AnsiScreenWriter::AnsiScreenWriter(TextScreen& screen) : screen_(screen) {
  lastAttr_ = static_cast<std::uint8_t>(~screen_.textAttr());
  syncFromScreen();
}

void AnsiScreenWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (state_ == State::text) {
      // Plain text up to the next escape goes onto the screen in one piece.
      std::size_t run = std::min(bytes.find(static_cast<char>(kEsc)), bytes.size());
      if (run > 0) {
        screen_.write(bytes.substr(0, run));
        bytes.remove_prefix(run);
        continue;
      }
    }
    write(static_cast<std::uint8_t>(bytes.front()));
    bytes.remove_prefix(1);
  }
}

void AnsiScreenWriter::write(std::uint8_t ch) {
  switch (state_) {
    case State::text:
      if (ch == kEsc) state_ = State::escape;
      else screen_.writeChar(ch);
      return;
    case State::escape:
      if (ch == '[') {
        beginSequence();
      } else if (ch == kEsc) {
        // a second ESC starts over
      } else {
        state_ = State::text;
        // A control byte still does its work; anything else was the unknown
        // sequence's one character and goes with it.
        if (ch < 0x20) screen_.writeChar(ch);
      }
      return;
    case State::sequence:
      sequenceByte(ch);
      return;
  }
}

void AnsiScreenWriter::beginSequence() {
  state_ = State::sequence;
  params_.fill(0);
  paramCount_ = 0;
  oddSequence_ = false;
}

void AnsiScreenWriter::sequenceByte(std::uint8_t ch) {
  if (ch == kEsc) {
    state_ = State::escape;
    return;
  }
  if (ch < 0x20 || ch > 0x7E) {
    // Not part of any sequence: give the sequence up and let the byte through, so
    // a broken sequence costs no line ends and no text.
    state_ = State::text;
    screen_.writeChar(ch);
    return;
  }
  if (ch >= '0' && ch <= '9') {
    if (paramCount_ == 0) paramCount_ = 1;
    if (paramCount_ <= kMaxParameters) {
      int& p = params_[static_cast<std::size_t>(paramCount_ - 1)];
      p = std::min(p * 10 + (ch - '0'), kMaxParameterValue);
    }
  } else if (ch == ';') {
    // An empty parameter before ";" counts as one, with its default.
    if (paramCount_ == 0) paramCount_ = 1;
    if (paramCount_ <= kMaxParameters) ++paramCount_;
  } else if (ch < 0x40) {
    oddSequence_ = true;  // private markers < = > ? and intermediate bytes
  } else {
    state_ = State::text;
    if (!oddSequence_) execute(ch);
  }
}

int AnsiScreenWriter::parameter(int index, int fallback) const {
  if (index >= std::min(paramCount_, kMaxParameters)) return fallback;
  int p = params_[static_cast<std::size_t>(index)];
  return p == 0 ? fallback : p;
}

int AnsiScreenWriter::windowWidth() const { return screen_.windowRight() - screen_.windowLeft() + 1; }
int AnsiScreenWriter::windowHeight() const { return screen_.windowBottom() - screen_.windowTop() + 1; }

void AnsiScreenWriter::execute(std::uint8_t final) {
  const int x = screen_.whereX(), y = screen_.whereY();
  const int n = parameter(0, 1);
  switch (final) {
    case 'm':
      selectGraphicRendition();
      break;
    case 'H':
    case 'f':
      screen_.gotoXY(std::clamp(parameter(1, 1), 1, windowWidth()),
                     std::clamp(parameter(0, 1), 1, windowHeight()));
      break;
    case 'A': screen_.gotoXY(x, std::max(1, y - n)); break;
    case 'B': screen_.gotoXY(x, std::min(windowHeight(), y + n)); break;
    case 'C': screen_.gotoXY(std::min(windowWidth(), x + n), y); break;
    case 'D': screen_.gotoXY(std::max(1, x - n), y); break;
    case 'J':
      if (parameter(0, 0) == 2) screen_.clearScreen();
      break;
    case 'K':
      if (parameter(0, 0) == 0) screen_.clearToEndOfLine();
      break;
    case 's':
      savedX_ = x;
      savedY_ = y;
      break;
    case 'u':
      screen_.gotoXY(std::min(savedX_, windowWidth()), std::min(savedY_, windowHeight()));
      break;
    default:
      break;
  }
}

void AnsiScreenWriter::selectGraphicRendition() {
  syncFromScreen();
  const int count = std::max(1, std::min(paramCount_, kMaxParameters));
  for (int i = 0; i < count; ++i) {
    const int p = params_[static_cast<std::size_t>(i)];
    if (p == 0) {
      foreground_ = 7;
      background_ = 0;
      bold_ = blink_ = reverse_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p >= 30 && p <= 37) {
      foreground_ = p - 30;
    } else if (p >= 40 && p <= 47) {
      background_ = p - 40;
    }
  }
  applyAttribute();
}

void AnsiScreenWriter::applyAttribute() {
  int fg = kAnsiToPc[static_cast<std::size_t>(foreground_)];
  int bg = kAnsiToPc[static_cast<std::size_t>(background_)];
  if (reverse_) std::swap(fg, bg);
  const int attr = fg | (bold_ ? 0x08 : 0) | (bg << 4) | (blink_ ? 0x80 : 0);
  lastAttr_ = static_cast<std::uint8_t>(attr);
  screen_.setTextAttr(lastAttr_);
}

// The program may set colours on the screen itself between two ANSI writes; the
// next SGR then builds on what the screen shows, not on a stale copy.
void AnsiScreenWriter::syncFromScreen() {
  const std::uint8_t attr = screen_.textAttr();
  if (attr == lastAttr_) return;
  foreground_ = kAnsiToPc[attr & 0x07];
  background_ = kAnsiToPc[(attr >> 4) & 0x07];
  bold_ = (attr & 0x08) != 0;
  blink_ = (attr & 0x80) != 0;
  reverse_ = false;
  lastAttr_ = attr;
}

}  // namespace velgate
