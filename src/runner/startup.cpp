/*
 * Turns the command line, and the files it leads to, into the RunState the rest of the run works
 * from. readArguments is the way in: it stores the arguments, then calls readConfig,
 * readCallerRecord and settleCallerLink. That order matters, as Velgate.cfg is found through the
 * program directory and the caller's file through the directory named in Velgate.cfg. Input that
 * cannot be used ends the run with a thrown ProgramExit or RunError, before a play is recorded.
 */
#include "runner/startup.h"

#include <algorithm>
#include <array>

#include "platform/dos_path.h"
#include "platform/run_error.h"
#include "runner/caller_link.h"
#include "runner/host_caller.h"

namespace velgate {

// The digits are gathered unsigned, where overflow is well defined, and the sign is applied before
// the cut to 16 bits: "65537" gives 1, "40000" gives -25536. A trailing blank counts as a bad
// character, so "12 " gives 0.
std::int16_t argumentNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;
  std::uint32_t value = 0;  // wraps: only the low 16 bits are kept anyway
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

// Takes the same syntax as argumentNumber but stops at 0x7FFFFFFF instead of wrapping. A baud
// argument of 115200 keeps its value here, where argumentNumber makes it -15872.
std::int64_t fullArgumentNumber(std::string_view text) {
  constexpr std::int64_t kLimit = 0x7FFFFFFF;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    // Capping at each digit keeps the next multiplication by ten well inside 64 bits, however long
    // the argument is.
    value = std::min(kLimit, value * 10 + (c - '0'));
  }
  return negative ? -value : value;
}

std::string programDirectoryOf(std::string_view argument0) {
  const std::string_view file = dosNameOf(argument0);
  if (sameNameIgnoringCase(file, "velgate") || sameNameIgnoringCase(file, "VELGATE.EXE"))
    return std::string(dosDirectoryOf(argument0));
  return {};
}

void readArguments(System& system, RunState& state, const std::vector<std::string>& args) {
  // args[0] is the program itself, so five arguments make six entries; further ones are ignored.
  // The count below tests for an empty list first because size() - 1 would wrap round.
  if (args.size() < 6) {
    std::size_t given = args.empty() ? 0 : args.size() - 1;
    throw ProgramExit{1, "Error in the Xtern_Dos command line ", true,
                      FailureDetail{{}, 0, 0,
                                    std::to_string(given) + " arguments given, 5 wanted: NODE BAUD PORT USER DOORNAME"}};
  }
  state.programDirectory = programDirectoryOf(args[0]);
  state.nodeArgument = argumentNumber(args[1]);
  // A node of 0, or one that is not a number, runs as node 1, but nodeArgument stays 0 so that
  // readCallerRecord goes straight to lastuser.bbs.
  state.nodeNumber = state.nodeArgument == 0 ? std::int16_t{1} : state.nodeArgument;
  state.baudRate = argumentNumber(args[2]);
  state.comPort = argumentNumber(args[3]);
  state.userNumber = argumentNumber(args[4]);
  state.doorName = upperCaseAscii(std::string_view(args[5]).substr(0, 8));
  state.baudArgument = fullArgumentNumber(args[2]);
  state.link.rate = state.baudArgument;
  system.log().set("node", state.nodeNumber);
  system.log().set("door", state.doorName);
  if (std::string problem = system.line.openProblem(); !problem.empty())
    // Before anything is read or counted: a caller who cannot be reached has not entered.
    throw ProgramExit{kLostCarrierExit, "No connection to the caller at " + problem, true,
                      FailureDetail{{}, 0, 0, "VELGATE_LINE=" + system.environment.get("VELGATE_LINE").value_or("")}};
  readConfig(system, state);
  readCallerRecord(system, state);
  settleCallerLink(system, state);
}

void readConfig(System& system, RunState& state) {
  // The name is appended without a separator, so a directory that is not empty must end in its
  // own.
  const std::string path = state.programDirectory + "Velgate.cfg";
  int err = 0;
  auto file = system.files.tryOpen(path, OpenMode::Read, &err);
  if (!file) {
    FailureDetail detail = fileFailure(system.files, path, err);
    detail.note = state.programDirectory.empty()
                      ? "the program file is not named velgate, so Velgate.cfg is looked for in the current directory"
                      : "Velgate.cfg is read from the directory of the program file";
    throw ProgramExit{4, std::string(kIoErrorPrefix) + "Velgate.cfg", true, detail};
  }
  TextReader reader(std::move(*file));
  state.config = readSystemConfig(reader, true);
  reader.close();
}

// The range check keeps both digits inside kHex: node 26 splits into 1 and 10, giving
// "lastus1a.bbs".
std::optional<std::string> taskCallerFileName(std::int16_t nodeArgument) {
  if (nodeArgument < 1 || nodeArgument > 0xFF) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "lastus";
  name += kHex[nodeArgument >> 4];
  name += kHex[nodeArgument & 0xF];
  return name + ".bbs";
}

void readCallerRecord(System& system, RunState& state) {
  if (std::string setting = system.environment.get(kCallerSetting).value_or(""); !setting.empty()) {
    // A setting of no known form names no file: reading lastuser.bbs instead could
    // put another caller's limits on this one.
    auto source = parseCallerSource(setting);
    if (!source)
      throw ProgramExit{2, "Lastuser.bbs file not found", true,
                        FailureDetail{{}, 0, 0,
                                      std::string(kCallerSetting) + "=" + setting +
                                          " is not understood: it takes door32:PATH, doorsys:PATH or dorinfo:PATH"}};
    readHostCaller(system, state, *source);
    return;
  }
  std::string path = state.config.maximusDirectory + "lastuser.bbs";
  int err = 0;
  std::optional<File> file;
  bool taskFileThere = false;
  if (auto task = taskCallerFileName(state.nodeArgument)) {
    // On a multi-line Maximus only task 0 writes lastuser.bbs; every other node
    // would read a stale caller there.
    std::string taskPath = state.config.maximusDirectory + *task;
    // Opened at once: where it exists that is the open the run needs anyway.
    file = system.files.tryOpen(taskPath, OpenMode::Read, &err);
    // A task file that exists but cannot be opened still counts as there. The run then ends with
    // code 2 instead of falling back to lastuser.bbs, which may hold another node's caller.
    taskFileThere = file || (err != dos::kFileNotFound && err != dos::kPathNotFound);
    if (taskFileThere) path = std::move(taskPath);
  }
  if (!taskFileThere) file = system.files.tryOpen(path, OpenMode::Read, &err);
  if (!file) {
    FailureDetail detail = fileFailure(system.files, path, err);
    detail.note = "the Maximus directory is line 4 of Velgate.cfg: " + state.config.maximusDirectory;
    throw ProgramExit{2, "Lastuser.bbs file not found", true, detail};
  }
  // One read tells the layout too: what the file's size says, a read of one
  // byte more than the largest layout says as well.
  std::array<std::uint8_t, CallerRecord::kMaximus3UnixSize + 1> bytes{};
  const std::size_t got = file->readSomeAt(0, bytes);
  // A shorter file is refused because the rest of the zeroed buffer would otherwise be decoded as
  // the caller's data.
  if (got < CallerRecord::kSize) throw RunError(dos::kReadPastEnd, file->hostPath());
  file->close();
  const CallerLayout layout = callerLayoutOfSize(static_cast<std::int64_t>(got));
  state.caller = CallerRecord::decode(std::span<const std::uint8_t, CallerRecord::kSize>(bytes.data(), CallerRecord::kSize),
                                      layout);
  system.log().set("caller", state.caller.name);
}

}  // namespace velgate
