/*
 * Runs a console program with no terminal attached, taking keys from a script or a file descriptor
 * and turning the screen into text. Scripted keys move from a queue of items still to come into a
 * queue of waiting bytes when the program waits, and a snapshot mark met on the way calls back
 * into the console to record the screen. The stream console also sends console writes through an
 * echo hook to a sink, and wraps its keyboard so that output is flushed before each key call. In
 * both consoles finish() writes the final dump if a path was given.
 */
#include "platform/headless_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "platform/cp437.h"

namespace velgate {

void ScriptKeyboard::arrive() {
  // Marks are consumed before the check for an empty script, so those after the last key are still
  // taken: with two trailing marks, the next wait records two dumps and then throws.
  while (!toCome_.empty() && toCome_.front().isSnapshot()) {
    toCome_.pop_front();
    if (snapshot_) snapshot_();
  }
  if (toCome_.empty()) throw KeyScriptExhausted();
  // The first key arrives because the program waits, whether or not it was
  // typed ahead of a snapshot; the ones typed ahead behind it come along.
  do {
    // An item's bytes enter together, so the 0 and 59 of an extended key are never split between
    // two waits.
    for (char c : toCome_.front().bytes) waiting_.push_back(static_cast<std::uint8_t>(c));
    toCome_.pop_front();
  } while (!toCome_.empty() && !toCome_.front().isSnapshot() && toCome_.front().ahead);
}

std::uint8_t ScriptKeyboard::readKey() {
  if (waiting_.empty()) arrive();
  std::uint8_t b = waiting_.front();
  waiting_.pop_front();
  return b;
}

void ScriptKeyboard::waitForKey() {
  if (waiting_.empty()) arrive();
}

void ScriptKeyboard::add(KeyScriptItem item) {
  // Typed ahead of nothing still to come: the key before it has already
  // arrived, or there is none.
  if (!item.isSnapshot() && item.ahead && toCome_.empty()) {
    for (char c : item.bytes) waiting_.push_back(static_cast<std::uint8_t>(c));
    return;
  }
  toCome_.push_back(std::move(item));
}

void ScriptKeyboard::append(const KeyScript& items) {
  for (const KeyScriptItem& item : items) add(item);
}

void ScriptKeyboard::push(std::string_view bytes) {
  for (char c : bytes) add(KeyScriptItem::key(std::string(1, c)));
}

void ScriptKeyboard::pushExtended(std::uint8_t scanCode) {
  // Built from a character list because a plain C string would end at the leading 0.
  add(KeyScriptItem::key(std::string{'\0', static_cast<char>(scanCode)}));
}

std::size_t ScriptKeyboard::pending() const {
  std::size_t n = waiting_.size();
  for (const KeyScriptItem& item : toCome_) n += item.bytes.size();
  return n;
}

bool DescriptorKeyboard::keyPressed() {
  if (peeked_ >= 0) return true;
  if (ended_) return false;
  pollfd p{fd_, POLLIN, 0};
  // The zero timeout keeps this a test that does not block. A closed pipe also makes poll()
  // return, and the read below then finds the end.
  if (::poll(&p, 1, 0) <= 0) return false;
  unsigned char b = 0;
  ssize_t n = ::read(fd_, &b, 1);
  if (n == 1) {
    // The read has taken the byte from the descriptor, so it is held here for the next readKey().
    // The field is an int so that -1 can mean none while 0 remains a valid key byte.
    peeked_ = b;
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;
  return false;
}

void DescriptorKeyboard::waitForKey() {
  while (peeked_ < 0 && !ended_) {
    unsigned char b = 0;
    ssize_t n = ::read(fd_, &b, 1);
    if (n == 1) peeked_ = b;
    else if (n == 0 || errno != EINTR) ended_ = true;
  }
  if (peeked_ < 0) throw KeyScriptExhausted();
}

std::uint8_t DescriptorKeyboard::readKey() {
  // The held byte is older than what is left in the descriptor, so it must go out first.
  if (peeked_ >= 0) {
    auto b = static_cast<std::uint8_t>(peeked_);
    peeked_ = -1;
    return b;
  }
  while (!ended_) {
    unsigned char b = 0;
    ssize_t n = ::read(fd_, &b, 1);
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) continue;
    ended_ = true;
  }
  throw KeyScriptExhausted();
}

std::string screenText(const TextScreen& screen) {
  std::string out;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= TextScreen::kColumns; ++col) out.push_back(static_cast<char>(screen.charAt(col, row)));
    out.push_back('\n');
  }
  return out;
}

std::string screenDump(const TextScreen& screen) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Each cell needs at most three UTF-8 bytes and two hex digits, each row two newlines; 64 covers
  // the marker lines. For 25 by 80 that is 25 * 402 + 64 = 10114.
  out.reserve(TextScreen::kRows * (TextScreen::kColumns * 5 + 2) + 64);
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= TextScreen::kColumns; ++col) appendUtf8(out, cp437ToUnicode(screen.charAt(col, row)));
    out.push_back('\n');
  }
  out += "--- attributes ---\n";
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= TextScreen::kColumns; ++col) {
      std::uint8_t a = screen.attrAt(col, row);
      // High half first: attribute 0x1A gives "1A".
      out.push_back(kHex[a >> 4]);
      out.push_back(kHex[a & 0x0F]);
    }
    out.push_back('\n');
  }
  out += "--- cursor " + std::to_string(screen.cursorColumn()) + " " + std::to_string(screen.cursorRow()) +
         (screen.cursorVisible() ? " visible" : " hidden") + " ---\n";
  return out;
}

void writeScreenDump(const TextScreen& screen, const std::string& hostPath) {
  std::string text = screenDump(screen);
  FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write the screen file " + hostPath);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered data may fail only on closing, so that result counts too. fclose() stands first so
  // that the file is closed even after a short write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write the screen file " + hostPath);
}

void ScreenSnapshots::take(const TextScreen& screen) {
  texts_.push_back(screenDump(screen));
  if (dumpPath_.empty()) return;
  // The text is already stored, so the first snapshot gets ".1". The number advances even when a
  // write fails.
  std::string path = dumpPath_ + "." + std::to_string(texts_.size());
  try {
    writeScreenDump(screen, path);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
}

// snapshots_ copies the member, as the parameter has been moved from; dumpPath_ must therefore
// stay declared before it.
HeadlessConsole::HeadlessConsole(std::string dumpPath) : dumpPath_(std::move(dumpPath)), snapshots_(dumpPath_) {
  keys_.onSnapshot([this] { snapshots_.take(screen_); });
}

void HeadlessConsole::finish() {
  if (!dumpPath_.empty()) writeScreenDump(screen_, dumpPath_);
}

std::string streamText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<std::uint8_t>(c);
    switch (b) {
      case 0: case 7: case 8: case 13: break;
      case 10: out.push_back('\n'); break;
      // Control codes such as 27 become glyphs here, so no escape sequence reaches the output.
      default: appendUtf8(out, cp437ToUnicode(b));
    }
  }
  return out;
}

// The output is flushed before the program waits for a key, as a terminal would
// show the screen then.
class StreamConsole::PresentingKeyboard final : public Keyboard {
 public:
  // Runs while the console is still being constructed, so it may only store the reference; calling
  // present() here would use flush_ before it exists.
  PresentingKeyboard(StreamConsole& console, std::unique_ptr<Keyboard> keys)
      : console_(console), keys_(std::move(keys)) {}
  bool keyPressed() override {
    console_.present();
    return keys_->keyPressed();
  }
  std::uint8_t readKey() override {
    console_.present();
    return keys_->readKey();
  }
  void waitForKey() override {
    console_.present();
    keys_->waitForKey();
  }

 private:
  StreamConsole& console_;
  std::unique_ptr<Keyboard> keys_;
};

StreamConsole::StreamConsole(std::unique_ptr<Keyboard> keys, Sink out, std::function<void()> flush,
                             std::string dumpPath)
    : keys_(std::make_unique<PresentingKeyboard>(*this, std::move(keys))),
      out_(std::move(out)),
      flush_(std::move(flush)),
      dumpPath_(std::move(dumpPath)),
      snapshots_(dumpPath_) {
  screen_.setEcho([this](std::string_view bytes) {
    std::string text = streamText(bytes);
    // A write of dropped bytes alone, such as a bell, does not reach the sink.
    if (!text.empty()) out_(text);
  });
}

void StreamConsole::present() {
  if (flush_) flush_();
}

void StreamConsole::finish() {
  if (finished_) return;
  // Set before the write, so a dump that throws is not tried again by a second call.
  finished_ = true;
  present();
  if (!dumpPath_.empty()) writeScreenDump(screen_, dumpPath_);
}

}  // namespace velgate
