#pragma once
// DOOR.SYS (52 lines) and DOOR32.SYS (11 lines), the drop files most doors of
// today read, written besides the door's own drop file when
// VELGATE_EXTRA_DROPFILES names them, with the caller values of the compatible
// dialect.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_backends.h"
#include "platform/system.h"
#include "runner/drop_files_compatible.h"
#include "runner/run_state.h"

namespace velgate {

enum class ExtraDropFile { doorSys, door32Sys };

// VELGATE_EXTRA_DROPFILES: DOOR.SYS and DOOR32.SYS in any letter case, separated
// by blanks, commas or semicolons, each taken once in the order given. Other
// names are passed over: the runner writes no kind it does not know.
std::vector<ExtraDropFile> extraDropFiles(const Environment& environment);

// The name each is written under: the spelling native doors open on a
// case-sensitive disk.
std::string_view extraDropFileName(ExtraDropFile kind);


// DOOR.SYS line 2: a rate a FOSSIL driver can be set to (the lowest one at or
// above the caller's, 115200 at most); 0 for a local caller.
std::int64_t fossilRate(const DropCaller& caller);

// The files the door's own drop file has beside it, in its directory; nothing
// when VELGATE_EXTRA_DROPFILES names none. A file that cannot be created ends
// the run with exit code 3 and the message naming its path.
void writeExtraDropFiles(System& system, const RunState& state);

}  // namespace velgate
