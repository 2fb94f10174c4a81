/*
 * Turns single key codes into a yes/no answer or an edited line. Both loops read until a deciding
 * key arrives, and both take a 0 together with the scan code after it, since that code could equal
 * a letter. Only the line read writes to the screen.
 */
#include "installer/install_input.h"

#include <cstdint>

namespace velgate {

namespace {
constexpr std::uint8_t kBackspace = 8, kReturn = 13, kEsc = 27;
}  // namespace

bool askYesNo(System& system) {
  Keyboard& keyboard = system.keyboard();
  for (;;) {
    const std::uint8_t key = keyboard.readKey();
    if (key == 0) {
      // The scan code that follows is part of the same key, not an answer.
      keyboard.readKey();
      continue;
    }
    if (key == 'Y' || key == 'y' || key == kReturn) return true;
    if (key == 'N' || key == 'n') return false;
  }
}

std::string readConsoleLine(System& system) {
  Keyboard& keyboard = system.keyboard();
  TextScreen& screen = system.screen();
  std::string line;
  // Blanks the last echoed character and steps back over it, keeping line and screen in step. The
  // line must not be empty.
  auto takeBack = [&] {
    line.pop_back();
    screen.write("\b \b");
  };
  for (;;) {
    const std::uint8_t key = keyboard.readKey();
    if (key == 0) {
      keyboard.readKey();
    } else if (key == kReturn) {
      screen.write("\r\n");
      return line;
    } else if (key == kBackspace) {
      if (!line.empty()) takeBack();
    } else if (key == kEsc) {
      while (!line.empty()) takeBack();
    } else if (key >= 0x20 && line.size() < kConsoleLineMax) {
      line.push_back(static_cast<char>(key));
      screen.writeChar(key);
    }
  }
}

}  // namespace velgate
