#include "platform/headless_console.h"

#include <cstdio>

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

std::string screenText(const TextScreen& screen) {
  std::string out;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int col = 1; col <= TextScreen::kColumns; ++col) out.push_back(static_cast<char>(screen.charAt(col, row)));
    out.push_back('\n');
  }
  return out;
}

void HeadlessConsole::finish() {
  if (dumpPath_.empty()) return;
  if (FILE* f = std::fopen(dumpPath_.c_str(), "wb")) {
    std::string text = screenText(screen_);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace velgate
