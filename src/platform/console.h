#pragma once
// The local console: the text screen the programs paint, the keyboard, and the
// speaker. A backend shows the screen in a terminal, or keeps it for tests and scripts.
#include "platform/keyboard.h"
#include "platform/text_screen.h"

namespace velgate {

class Console {
 public:
  virtual ~Console() = default;
  virtual TextScreen& screen() = 0;
  virtual Keyboard& keyboard() = 0;
  // Brings the screen to the terminal (before waiting, pausing, a child, the end).
  virtual void present() = 0;
  // The PC speaker's 220 Hz, 100 ms tone.
  virtual void beep() = 0;
  // Around a child process that uses the terminal itself.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Program end: show the last screen, restore the terminal, write dumps.
  virtual void finish() = 0;
  // A terminal shows the program's messages on its screen; the other consoles
  // leave the sysop only the run log to read them.
  virtual bool isTerminal() const { return false; }
};

}  // namespace velgate
