#pragma once
// The run batch: the door's command lines written to a batch file and run
// through the command interpreter named by COMSPEC.
#include <string>

#include "platform/system.h"
#include "runner/run_state.h"

namespace velgate {

// One batch per node, so that runners of several nodes starting doors at the
// same moment never run each other's commands: "dr" + the node as five digits
// + "$.bat" (node 1: dr00001$.bat), still a valid DOS 8.3 name.
std::string runBatchName(std::int16_t nodeNumber);

// Writes the batch (created exclusively, owner-only, never through a link),
// runs COMSPEC "/c" with it, waits, and deletes it. False when the door's
// commands were never started: COMSPEC unset or not a program that can run.
bool runDoor(System& system, const RunState& state);

// Warns (run log) of door settings that cannot do what the sysop meant, once
// the drop file is in place: commands kept under "No Exec", which never run,
// and an Output File that is empty or relative, whose drop file lands where
// the runner happened to be started.
void warnOfDoorSettings(System& system, const RunState& state);

// For a run that starts no door: removes the node's batch that a run cut off
// before its end left (a machine that dropped off, a runner killed), so that
// every run of the node, not only the next one that starts a door, cleans up.
void removeLeftoverBatch(System& system, const RunState& state);

}  // namespace velgate
