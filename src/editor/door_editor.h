#pragma once
// What the door screens share while a program runs them: the record buffer
// every screen works through, the flag with which a field's help asks the form
// to enter the field again, and the program whose DOS shell F5 opens.
#include <string_view>

#include "platform/system.h"
#include "screenkit/dos_shell.h"
#include "screenkit/screen_kit.h"
#include "shared/door_record.h"

namespace velgate {

struct DoorEditor {
  DoorEditor(System& sys, ScreenKit& screenKit, std::string_view shell = kVelconfShellText)
      : system(sys), kit(screenKit), shellText(shell) {}

  System& system;
  ScreenKit& kit;
  // The record read or prepared last.
  DoorRecord record;
  bool helpShown = false;
  // The middle line of the DOS shell's banner: velconf's, or velhook's.
  std::string_view shellText;
};

// The console's text colour as two colour values.
void setTextColours(System& system, int foreground, int background);
// Black on light grey, the colours of the form's fields.
void setFieldColours(System& system);

}  // namespace velgate
