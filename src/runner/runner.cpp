#include "runner/runner.h"

#include "runner/access.h"
#include "runner/caller_output.h"
#include "runner/drop_files.h"
#include "runner/run_door.h"
#include "runner/startup.h"
#include "runner/status_screen.h"

namespace velgate {

namespace {

int runSequence(System& system, RunState& state, const std::vector<std::string>& args) {
  readArguments(system, state, args);
  findDoor(system, state);
  computeAllowance(state);
  CallerLog log = findCallerEntry(system, state);
  const bool granted = decideAccess(system, state);
  PlayCharge& charge = log.charge;
  try {
    if (granted) {
      // Recorded and counted before the caller is spoken to, and the caller log let
      // go: a caller whose line does not drain must not hold up the other nodes. The
      // banner shows the figures as they stood before this entry.
      const std::vector<std::string> banner = bannerLines(state, system.clock.now());
      recordPlay(state, log);
      charge.counted = countOpening(system, state);
      showGranted(system, state, banner);
    } else {
      // Nothing to write: let the other nodes at the log before the 2-second pause.
      log.lock.release();
      log.file.close();
      showRefusal(system, state);
    }
    showLocalStatus(system, state, granted);
    closeCallerLine(system, state);
    if (!granted) state.timeAllowance = 0;
    writeDropFile(system, state);
    if (granted) warnOfDoorSettings(system, state);
    // A door that never started costs the caller nothing.
    if (granted && state.door.directExec != 0 && !runDoor(system, state)) givePlayBack(system, state, charge);
  } catch (...) {
    givePlayBack(system, state, charge);
    throw;
  }
  // The door ran (or is the BBS's to start): the play stands.
  charge = PlayCharge{};
  if (state.carrierPresent) drainOutput(system, state);
  return granted ? 0 : 1;
}

}  // namespace

int velgateMain(System& system, std::vector<std::string> args) {
  RunState state;
  return runSequence(system, state, args);
}

}  // namespace velgate
