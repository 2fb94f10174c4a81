#pragma once
// Access control: the door's record in doors.lck, the caller's entry in the door's
// caller log, and the decision. Safe with runners of several nodes at once: the
// caller log is held locked from the lookup of the entry to the recording of the
// play, and the door's count is added to under a lock on its record.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/system.h"
#include "runner/run_state.h"

namespace velgate {

// A door name that could change where its caller log lies (a path separator, a
// drive colon, "..", a control character) must never reach the file system.
bool isSafeDoorName(std::string_view name);

// The caller log of a door. A door named DOORS would have doors.lck itself as its
// log; it keeps its callers in DOORS.CLK instead, a name no other door's log can have.
std::string callerLogPath(const RunState& state);

// What a granted entry has put on disk, so that a door that never starts can
// be given back: the caller's entry as it was and as the play left it, and
// whether the door's Times Open holds it.
struct PlayCharge {
  bool recorded = false;
  bool firstVisit = false;  // the entry was added for this play
  std::array<std::uint8_t, DoorUserEntry::kSize> before{}, after{};
  bool counted = false;
  bool any() const { return recorded || counted; }
};

// The caller log as the run holds it: open, and locked until the play is recorded.
// A caller's first visit finds no entry: theirs is added when the play is recorded.
struct CallerLog {
  File file;
  FileLock lock;
  bool newEntry = false;
  std::array<std::uint8_t, DoorUserEntry::kSize> stored{};  // the entry's bytes as read
  PlayCharge charge;  // set by recordPlay
};

void findDoor(System& system, RunState& state);
void computeAllowance(RunState& state);
CallerLog findCallerEntry(System& system, RunState& state);
// Sets granted, refusalReason and decisionTime; changes nothing on disk.
bool decideAccess(System& system, RunState& state);
// Writes the caller's entry with this play (appended on a first visit, else in
// place) and lets the log go. A write that fails leaves the log as it was.
void recordPlay(RunState& state, CallerLog& log);
// False when the door is no longer in doors.lck (nothing was counted).
bool countOpening(System& system, RunState& state);

// Takes a play back that `charge` says was recorded and counted, for a door
// that never started: each file under the same lock as the charge, and as a
// decrement on what the file holds now, so that entries other nodes recorded
// meanwhile stay. The caller's entry becomes the bytes it had when no other
// play touched it since; a first visit's entry goes when it is still the last
// of the log, else it becomes a fresh entry (which grants as no entry does).
// Never throws: a failure is a warning of the run log, and the charge is
// cleared either way.
void givePlayBack(System& system, RunState& state, PlayCharge& charge);

}  // namespace velgate
