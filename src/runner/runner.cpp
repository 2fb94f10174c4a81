#include "runner/runner.h"

#include "platform/client_cache.h"
#include "platform/hangup.h"

#include "runner/access.h"
#include "runner/caller_output.h"
#include "runner/drop_file_choice.h"
#include "runner/run_door.h"
#include "runner/startup.h"
#include "runner/status_screen.h"

namespace velgate {

namespace {

// A hang-up (SIGHUP or SIGTERM from the BBS) during the run: the door, if one
// ran, has been ended with its process group and its run batch removed; the
// entry stands as it was decided.
bool callerHungUp(System& system) {
  if (hangupSignal() == 0) return false;
  system.log().outcome("hang-up");
  if (std::string_view signal = hangupSignalName(); !signal.empty())
    system.log().set("signal", signal);
  else
    system.log().set("carrier", "lost");
  return true;
}

// The runners have a GlusterFS client drop its quick-read copy of each file
// they lock; a client that refused may have served this run what another
// machine's runner had already changed, and counts get lost. The sysop hears of
// it on every such run, with the setting that ends it.
void warnOfClientCopies(System& system, const RunState& state) {
  if (!clientCopyRefused()) return;
  if (auto volume = glusterQuickReadVolume(system.files.resolve(state.config.velgateDirectory)))
    system.log().warning(quickReadWarning(*volume));
}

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
    warnOfClientCopies(system, state);
    showLocalStatus(system, state, granted);
    closeCallerLine(system, state);
    if (!granted) state.timeAllowance = 0;
    writeDropFile(system, state);
    if (granted) warnOfDoorSettings(system, state);
    // A door that never started costs the caller nothing.
    if (granted && state.door.directExec != 0) {
      if (!runDoor(system, state)) givePlayBack(system, state, charge);
    } else {
      removeLeftoverBatch(system, state);
    }
  } catch (...) {
    givePlayBack(system, state, charge);
    throw;
  }
  // The door ran (or is the BBS's to start): the play stands.
  charge = PlayCharge{};
  if (callerHungUp(system)) return kLostCarrierExit;
  if (state.carrierPresent) drainOutput(system, state);
  return granted ? 0 : 1;
}

}  // namespace

int velgateMain(System& system, std::vector<std::string> args) {
  // In place of a terminal console's own handlers, which would end the runner at
  // once: the run ends in good order, and the console is given back as always.
  catchHangups();
  RunState state;
  return runSequence(system, state, args);
}

}  // namespace velgate
