#include "runner/run_door.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "platform/run_error.h"

namespace velgate {

std::string runBatchName(std::int16_t nodeNumber) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "dr%05u$.bat", static_cast<unsigned>(static_cast<std::uint16_t>(nodeNumber)));
  return buf;
}

namespace {
std::string batchPath(const RunState& state) { return state.config.velgateDirectory + runBatchName(state.nodeNumber); }
}  // namespace

void removeLeftoverBatch(System& system, const RunState& state) {
  const std::string batch = batchPath(state);
  if (system.files.exists(batch)) system.files.remove(batch);  // a link goes, never what it names
}

void runDoor(System& system, const RunState& state) {
  const std::string batch = batchPath(state);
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
    system.runChild(ChildRun{*comspec, {"/c", hostPath}, system.environment.entries(), {}});
  } else if (commands > 0) {
    system.log().warning("COMSPEC is not set: the door's commands were not run",
                         FailureDetail{{}, 0, 0, std::to_string(commands) + " command lines in the run batch"});
  }
  system.files.remove(hostPath);
}

}  // namespace velgate
