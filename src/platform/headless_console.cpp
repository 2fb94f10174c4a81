#include "platform/headless_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "platform/cp437.h"

namespace velgate {

std::uint8_t ScriptKeyboard::readKey() {
  if (bytes_.empty()) throw KeyScriptExhausted();
  std::uint8_t b = bytes_.front();
  bytes_.pop_front();
  return b;
}

void ScriptKeyboard::push(std::string_view bytes) {
  for (char c : bytes) bytes_.push_back(static_cast<std::uint8_t>(c));
}

void ScriptKeyboard::pushExtended(std::uint8_t scanCode) {
  bytes_.push_back(0);
  bytes_.push_back(scanCode);
}

bool DescriptorKeyboard::keyPressed() {
  if (peeked_ >= 0) return true;
  if (ended_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  unsigned char b = 0;
  ssize_t n = ::read(fd_, &b, 1);
  if (n == 1) {
    peeked_ = b;
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended_ = true;
  return false;
}

std::uint8_t DescriptorKeyboard::readKey() {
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
  out.reserve(TextScreen::kRows * (TextScreen::kColumns * 5 + 2) + 64);
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= TextScreen::kColumns; ++col) appendUtf8(out, cp437ToUnicode(screen.charAt(col, row)));
    out.push_back('\n');
  }
  out += "--- attributes ---\n";
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= TextScreen::kColumns; ++col) {
      std::uint8_t a = screen.attrAt(col, row);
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
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write the screen file " + hostPath);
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
      default: appendUtf8(out, cp437ToUnicode(b));
    }
  }
  return out;
}

// The output is flushed before the program waits for a key, as a terminal would
// show the screen then.
class StreamConsole::PresentingKeyboard final : public Keyboard {
 public:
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

 private:
  StreamConsole& console_;
  std::unique_ptr<Keyboard> keys_;
};

StreamConsole::StreamConsole(std::unique_ptr<Keyboard> keys, Sink out, std::function<void()> flush,
                             std::string dumpPath)
    : keys_(std::make_unique<PresentingKeyboard>(*this, std::move(keys))),
      out_(std::move(out)),
      flush_(std::move(flush)),
      dumpPath_(std::move(dumpPath)) {
  screen_.setEcho([this](std::string_view bytes) {
    std::string text = streamText(bytes);
    if (!text.empty()) out_(text);
  });
}

void StreamConsole::present() {
  if (flush_) flush_();
}

void StreamConsole::finish() {
  if (finished_) return;
  finished_ = true;
  present();
  if (!dumpPath_.empty()) writeScreenDump(screen_, dumpPath_);
}

}  // namespace velgate
