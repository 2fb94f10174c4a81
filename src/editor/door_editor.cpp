/*
 * Passes colour pairs to the console screen, foreground before background; the field colours go
 * through the same general setter.
 */
#include "editor/door_editor.h"

#include "editor/editor_screens.h"

namespace velgate {

void setTextColours(System& system, int foreground, int background) {
  system.screen().setTextColor(foreground);
  system.screen().setTextBackground(background);
}

void setFieldColours(System& system) {
  setTextColours(system, editor_colours::kFieldForeground, editor_colours::kFieldBackground);
}

}  // namespace velgate
