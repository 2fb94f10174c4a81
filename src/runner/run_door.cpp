#include "runner/run_door.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "platform/hangup.h"
#include "platform/line_wait.h"
#include "platform/run_error.h"

namespace velgate {

std::string runBatchName(std::int16_t nodeNumber) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "dr%05u$.bat", static_cast<unsigned>(static_cast<std::uint16_t>(nodeNumber)));
  return buf;
}

void runDoor(System& system, const RunState& state) {
  // A caller who hung up before the door started gets no door.
  if (hangupSignal() != 0) return;
  const std::string batch = state.config.velgateDirectory + runBatchName(state.nodeNumber);
  CreateOptions options;
  options.permissions = 0600;
  options.exclusive = true;
  options.noFollow = true;
  int err = 0;
  auto file = system.files.tryCreate(batch, options, &err);
  if (!file && system.files.exists(batch)) {
    // Left behind by a run of this node that never ended (a power cut): no other
    // runner uses this node's name, so it goes. A link is removed, not followed.
    system.files.remove(batch);
    file = system.files.tryCreate(batch, options, &err);
  }
  if (!file) throw ProgramExit{1, "Error Creating Run Batch file", true, fileFailure(system.files, batch, err)};
  const std::string hostPath = file->hostPath();
  try {
    TextWriter writer(std::move(*file));
    for (const auto& command : state.door.commands)
      if (!command.empty()) writer.writeLine(command.text());
    writer.close();
  } catch (const RunError&) {
    // A batch cut short by a full disk is never run, nor left behind.
    system.files.remove(hostPath);
    throw;
  }
  const auto commands = static_cast<long long>(
      std::count_if(state.door.commands.begin(), state.door.commands.end(), [](const auto& c) { return !c.empty(); }));
  if (auto comspec = system.environment.get("COMSPEC"); comspec && !comspec->empty()) {
    // Run as before whatever the check finds; the log tells the sysop why a door did nothing.
    if (int why = unrunnableProgram(*comspec); why != 0)
      system.log().warning("COMSPEC cannot be run: the door's commands do nothing",
                           FailureDetail{*comspec, why, 0, {}});
    // The interpreter is a host program: it gets the batch's host path.
    // In a group of its own, so that a hang-up ends the door and all it started;
    // a connection that goes while the door has it is a hang-up too.
    ChildRun door{*comspec, {"/c", hostPath}, system.environment.entries(), {}, true};
    if (state.carrierPresent) door.watchFd = system.line.watchHandle();
    door.lineStallLimitMs = kLineStallLimitMs;
    system.runChild(door);
  } else if (commands > 0) {
    system.log().warning("COMSPEC is not set: the door's commands were not run",
                         FailureDetail{{}, 0, 0, std::to_string(commands) + " command lines in the run batch"});
  }
  system.files.remove(hostPath);
}

}  // namespace velgate
