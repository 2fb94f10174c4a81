#pragma once
// The editor's one key reader: a key, plain or extended, becomes an ActionCode.
#include <cstdint>

#include "platform/system.h"

namespace velgate {

enum class ActionCode : std::uint16_t {
  None = 0,  // a key with no action of its own
  Return = 1,
  Down = 2,
  Up = 3,
  PgUp = 4,
  PgDn = 5,
  Right = 6,
  Left = 7,
  F1 = 11,
  F2 = 12,
  F3 = 13,
  F4 = 14,
  F5 = 15,
  F6 = 16,
  F7 = 17,
  F8 = 18,
  F9 = 19,
  F10 = 20,
  Esc = 255,
};

// The code of a key as read: the character, or the second code of an extended
// key. A plain character equal to a second code counts as that key, so "H" is
// Up, "P" Down, ";" F1 and "D" F10.
ActionCode actionOf(std::uint8_t code);

// Waits for a key and reads it whole (both codes of an extended key).
ActionCode readActionKey(System& system);

// Throws away the keys already typed; never waits.
void discardWaitingKeys(System& system);

// Waits for one key and reads it; the rest of an extended key, and anything else
// already waiting, is thrown away, so any key counts as one.
void waitForAnyKey(System& system);

}  // namespace velgate
