#include "runner/run_door.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/run_error.h"

namespace velgate {

std::string runBatchName(std::int16_t nodeNumber) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "dr%05u$.bat", static_cast<unsigned>(static_cast<std::uint16_t>(nodeNumber)));
  return buf;
}

void runDoor(System& system, const RunState& state) {
  const std::string batch = state.config.velgateDirectory + runBatchName(state.nodeNumber);
  CreateOptions options;
  options.permissions = 0600;
  options.exclusive = true;
  options.noFollow = true;
  auto file = system.files.tryCreate(batch, options);
  if (!file && system.files.exists(batch)) {
    // Left behind by a run of this node that never ended (a power cut): no other
    // runner uses this node's name, so it goes. A link is removed, not followed.
    system.files.remove(batch);
    file = system.files.tryCreate(batch, options);
  }
  if (!file) throw ProgramExit{1, "Error Creating Run Batch file"};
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
  if (auto comspec = system.environment.get("COMSPEC"); comspec && !comspec->empty()) {
    // The interpreter is a host program: it gets the batch's host path.
    system.runChild(ChildRun{*comspec, {"/c", hostPath}, system.environment.entries(), {}});
  }
  system.files.remove(hostPath);
}

}  // namespace velgate
