#pragma once
// Which drop files a door gets: the stored form of its kind or the compatible
// dialect, as VELGATE_DROPFILES says, then the extra kinds VELGATE_EXTRA_DROPFILES
// names. The writers of each form sit below this choice and know nothing of it.
#include "platform/system.h"
#include "runner/run_state.h"

namespace velgate {

// The door's drop file in the dialect VELGATE_DROPFILES names (the stored forms
// when unset), then the extra kinds VELGATE_EXTRA_DROPFILES names.
void writeDropFile(System& system, RunState& state);

}  // namespace velgate
