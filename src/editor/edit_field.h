#pragma once
// The editor's fields are all unframed editText windows; their typing rules
// are handed over here, in one place.
#include "platform/system.h"
#include "screenkit/screen_kit.h"

namespace velgate {

struct FieldRules {
  bool upperCase = false;
  bool allowSpaces = false;
  bool allowSymbols = false;
  bool digitsOnly = false;
};

void editField(ScreenKit& kit, System& system, int left, int top, int right, int bottom, const FieldRules& rules);

}  // namespace velgate
