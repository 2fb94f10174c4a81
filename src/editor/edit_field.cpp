/*
 * Passes an unframed field window and its typing rules to editText, unpacking FieldRules into the
 * positional flags it takes.
 */
#include "editor/edit_field.h"

#include "screenkit/field_editor.h"

namespace velgate {

void editField(ScreenKit& kit, System& system, int left, int top, int right, int bottom, const FieldRules& rules) {
  editText(kit, system, left, top, right, bottom, /*drawBox=*/false, rules.upperCase, rules.allowSpaces,
           rules.allowSymbols, rules.digitsOnly);
}

}  // namespace velgate
