#pragma once
// The caller taken from the drop file a host BBS wrote for this door (DOOR32.SYS,
// DOOR.SYS or DORINFO1.DEF) instead of from a Maximus user record. The setting
// VELGATE_CALLER names the file and its kind: "door32:PATH", "doorsys:PATH" or
// "dorinfo:PATH", where PATH is a host path or a DOS path through the drive map
// and "%n" in it stands for the node argument.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "runner/run_state.h"

namespace velgate {

inline constexpr std::string_view kCallerSetting = "VELGATE_CALLER";

enum class HostDropFile { Door32, DoorSys, Dorinfo };

struct CallerSource {
  HostDropFile kind = HostDropFile::Door32;
  std::string path;  // as given, "%n" not yet replaced
  bool operator==(const CallerSource&) const = default;
};

// The kind word in any letter case, a colon, a path that is not empty; nullopt
// for anything else.
std::optional<CallerSource> parseCallerSource(std::string_view setting);

// The path with every "%n" replaced by the node argument's decimal text.
std::string pathForNode(std::string_view path, std::int16_t nodeArgument);

// What one host drop file says. The caller record holds what the runner needs
// from a caller, with the documented defaults where the file says nothing; the
// run's own values are set only where the file gives them.
struct HostCaller {
  CallerRecord caller;
  std::optional<std::int16_t> userNumber;
  std::optional<std::int16_t> baudRate;    // DOOR32.SYS: from its comm type and baud
  std::optional<std::int64_t> rate;        // the same in full, for the caller's link
  std::optional<std::int16_t> nodeNumber;  // DOOR32.SYS
};

// The lines a kind is read from, at most; any further lines are never read.
std::size_t linesRead(HostDropFile kind);

// `lines` as a DOS text reader gives them (CR LF gone, at most 255 characters
// each); a file shorter than its kind leaves the missing fields at their defaults.
HostCaller decodeHostCaller(HostDropFile kind, const std::vector<std::string>& lines);

// Reads the file of `source` for the run: the caller, and the user number, rate
// and node where the file has them. A file that cannot be opened ends the run as
// a missing lastuser.bbs does (exit code 2).
void readHostCaller(System& system, RunState& state, const CallerSource& source);

}  // namespace velgate
