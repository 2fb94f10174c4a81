/*
 * Writes the door's own drop file first and the extra kinds last, so a throw from the first leaves
 * no extra file.
 */
#include "runner/drop_file_choice.h"

#include <string>

#include "platform/run_error.h"
#include "runner/door_sys.h"
#include "runner/drop_files.h"
#include "runner/drop_files_compatible.h"

namespace velgate {

void writeDropFile(System& system, RunState& state) {
  if (dropFileDialect(system.environment) == DropFileDialect::compatible) {
    writeCompatibleDropFile(system, state);
  } else {
    // Noted before writing, as the rate may end the run there: CALLINFO.BBS has no code for 4800.
    if (std::string problem = storedRateProblem(state); !problem.empty())
      system.log().notice(problem, FailureDetail{{}, 0, 0, "VELGATE_DROPFILES=compatible writes every rate in full"});
    writeStoredDropFile(system, state);
  }
  writeExtraDropFiles(system, state);
}

}  // namespace velgate
