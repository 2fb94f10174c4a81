#include "runner/run_door.h"

#include <algorithm>
#include <cstdio>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/hangup.h"
#include "platform/line_wait.h"
#include "platform/run_error.h"
#include "runner/drop_files_compatible.h"

namespace velgate {

namespace {
// The door's command lines as the sysop typed them, for the log.
std::string commandList(const RunState& state) {
  std::string out;
  for (const auto& command : state.door.commands) {
    if (command.empty()) continue;
    if (!out.empty()) out += " | ";
    out += command.text();
  }
  return out;
}
long long commandCount(const RunState& state) {
  return static_cast<long long>(
      std::count_if(state.door.commands.begin(), state.door.commands.end(), [](const auto& c) { return !c.empty(); }));
}

}  // namespace

void warnOfDoorSettings(System& system, const RunState& state) {
  if (const long long commands = commandCount(state); state.door.directExec == 0 && commands > 0)
    system.log().warning("the door's commands never run: its Direct Exec is \"No Exec\"",
                         FailureDetail{{}, 0, 0, std::to_string(commands) + (commands == 1 ? " command line" : " command lines") +
                                                 "; velconf's Direct Exec \"Yes\" has the runner run them"});
  const std::string& outputFile = state.door.outputFile.text();
  if (isRootedDosPath(outputFile)) return;
  const std::string path = dropFilePath(system.files, state, dropFileDialect(system.environment));
  if (path.empty()) return;
  const std::string host = system.files.resolve(path);
  const std::size_t slash = host.find_last_of('/');
  const std::string directory = slash == std::string::npos ? std::string(".") : host.substr(0, slash + 1);
  system.log().warning(std::string(outputFile.empty() ? "the door's Output File is empty"
                                                      : "the door's Output File is a relative path") +
                           ": the drop file was written to the directory " + directory,
                       FailureDetail{host, 0, 0, "Output File \"" + outputFile + "\""});
}

std::string runBatchName(std::int16_t nodeNumber) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "dr%05u$.bat", static_cast<unsigned>(static_cast<std::uint16_t>(nodeNumber)));
  return buf;
}

namespace {
std::string batchPath(const RunState& state) { return state.config.velgateDirectory + runBatchName(state.nodeNumber); }
}  // namespace

void removeLeftoverBatch(System& system, const RunState& state) {
  // A link goes, never what it names. Made by this node alone, as spelt: no
  // other spelling is looked for.
  system.files.removeOwn(batchPath(state));
}

bool runDoor(System& system, const RunState& state) {
  // A caller who hung up before the door started gets no door.
  if (hangupSignal() != 0) return false;
  const std::string batch = batchPath(state);
  CreateOptions options;
  options.permissions = 0600;
  options.exclusive = true;
  options.noFollow = true;
  options.ownName = true;  // this node's alone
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
  const long long commands = commandCount(state);
  bool started = commands == 0;
  if (auto comspec = system.environment.get("COMSPEC"); comspec && !comspec->empty()) {
    // Run as before whatever the check finds; the log tells the sysop why a door did nothing.
    const int why = unrunnableProgram(*comspec);
    if (why != 0)
      system.log().warning("COMSPEC cannot be run: the door's commands do nothing",
                           FailureDetail{*comspec, why, 0, {}});
    // The interpreter is a host program: it gets the batch's host path.
    // In a group of its own, so that a hang-up ends the door and all it started;
    // a connection that goes while the door has it is a hang-up too.
    ChildRun door{*comspec, {"/c", hostPath}, system.environment.entries(), {}, true};
    if (state.carrierPresent) door.watchFd = system.line.watchHandle();
    door.lineStallLimitMs = kLineStallLimitMs;
    const int rc = system.runChild(door);
    started = commands == 0 || why == 0;
    // What a POSIX shell ends with when it found no such command: a door
    // command typed for another system, or the door's program missing.
    if (started && rc == 127 && commands > 0)
      system.log().warning("the command interpreter could not run a door command (exit 127)",
                           FailureDetail{*comspec, 0, 0, "the door's commands: " + commandList(state)});
  } else if (commands > 0) {
    system.log().warning("COMSPEC is not set: the door's commands were not run",
                         FailureDetail{{}, 0, 0, std::to_string(commands) + " command lines in the run batch"});
  }
  system.files.remove(hostPath);
  return started;
}

}  // namespace velgate
