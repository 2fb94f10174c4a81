/*
 * Turns codes read from the system keyboard into ActionCodes and drops waiting input.
 * readActionKey gathers a whole key before actionOf maps it.
 */
#include "editor/action_keys.h"

#include "platform/keyboard.h"

namespace velgate {

ActionCode actionOf(std::uint8_t code) {
  // Both ranges are consecutive, so the offset carries over: F3 is 2 past kF1, giving 11 + 2 = 13.
  if (code >= scan::kF1 && code <= scan::kF10)
    return static_cast<ActionCode>(static_cast<int>(ActionCode::F1) + (code - scan::kF1));
  switch (code) {
    case 13: return ActionCode::Return;
    case scan::kDown: return ActionCode::Down;
    case scan::kUp: return ActionCode::Up;
    case scan::kPgUp: return ActionCode::PgUp;
    case scan::kPgDn: return ActionCode::PgDn;
    case scan::kRight: return ActionCode::Right;
    case scan::kLeft: return ActionCode::Left;
    case 27: return ActionCode::Esc;
    default: return ActionCode::None;
  }
}

ActionCode readActionKey(System& system) {
  Keyboard& keyboard = system.keyboard();
  std::uint8_t code = keyboard.readKey();
  // A first code of 0 announces an extended key; left unread, its second code would pass for the
  // next key.
  if (code == 0) code = keyboard.readKey();
  return actionOf(code);
}

void discardWaitingKeys(System& system) {
  Keyboard& keyboard = system.keyboard();
  while (keyboard.keyPressed()) keyboard.readKey();
}

void waitForAnyKey(System& system) {
  system.keyboard().readKey();
  discardWaitingKeys(system);
}

}  // namespace velgate
