#include "runner/access.h"

#include <array>
#include <cstring>

#include "platform/pascal_text.h"
#include "platform/run_error.h"

namespace velgate {

namespace {

std::string databasePath(const RunState& state) { return state.config.velgateDirectory + "doors.lck"; }

RunnerExit doorsLckMissing() { return RunnerExit{1, std::string(kIoErrorPrefix) + "Doors.lck Run Velconf first"}; }

// The caller key: the name up to its first NUL. An entry holds 35 bytes of it, so
// a name filling all 36 bytes of its array is compared on those 35 (otherwise it
// would never find its entry again and would get a new one on every visit).
std::string_view callerKey(const CallerRecord& caller) {
  std::string_view key = caller.name;
  return key.substr(0, std::min<std::size_t>(key.size(), 35));
}

// The entry's key is its name up to the first NUL. The caller key holds no NUL,
// so it matches when the entry holds its bytes and then a NUL or nothing more.
bool entryKeyEquals(ConstBytes entry, std::string_view key) {
  std::size_t len = std::min<std::size_t>(entry[0], 35);
  if (key.size() > len) return false;
  if (key.size() < len && entry[1 + key.size()] != 0) return false;
  return std::memcmp(entry.data() + 1, key.data(), key.size()) == 0;
}

}  // namespace

bool isSafeDoorName(std::string_view name) {
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

std::string callerLogPath(const RunState& state) {
  if (state.doorName == "DOORS") return state.config.velgateDirectory + "DOORS.CLK";
  return state.config.velgateDirectory + state.doorName + ".lck";
}

void findDoor(System& system, RunState& state) {
  auto file = system.files.tryOpen(databasePath(state), OpenMode::Read);
  if (!file) throw doorsLckMissing();
  std::optional<FoundDoor> found;
  if (isSafeDoorName(state.doorName)) {
    // A shared lock keeps the scan from seeing a record half rewritten by another node.
    FileLock shared = FileLock::acquire(*file, FileLock::Kind::Shared);
    found = findDoorRecord(*file, state.doorName);
  }
  file->close();
  if (!found) throw RunnerExit{1, "Door " + state.doorName + " is not configured, Run Velconf"};
  state.doorIndex = found->index;
  state.door = found->record;
}

void computeAllowance(RunState& state) {
  int remaining = state.caller.timeRemaining;
  int length = state.door.playLength;
  state.timeAllowance = remaining > length ? state.door.playLength : wrap16(remaining);
}

CallerLog findCallerEntry(System& system, RunState& state) {
  int err = 0;
  auto file = system.files.tryOpenOrCreate(callerLogPath(state), 0666, &err);
  if (!file) throw RunError(err, callerLogPath(state));
  CallerLog log{std::move(*file), {}};
  // Held until the play is recorded, so that two first visits on two nodes never
  // take the same record number and no count is lost between read and write.
  log.lock = FileLock::acquire(log.file, FileLock::Kind::Exclusive);

  std::string_view key = callerKey(state.caller);
  RecordScanner scan(log.file, DoorUserEntry::kSize);
  ConstBytes entry;
  while (scan.nextView(entry)) {
    if (entryKeyEquals(entry, key)) {
      state.entry = DoorUserEntry::decode(entry);
      state.entryIndex = scan.index();
      return log;
    }
  }
  state.entry = DoorUserEntry::fresh(state.caller);
  state.entryIndex = scan.index() + 1;
  log.file.writeAt(state.entryIndex * static_cast<std::int64_t>(DoorUserEntry::kSize), state.entry.encode());
  return log;
}

bool decideAccess(System& system, RunState& state) {
  DateTime now = system.clock.now();
  state.decisionTime = now;
  DoorUserEntry& e = state.entry;
  state.refusalReason.clear();
  if (e.lastMonth == 0 && e.lastDay == 0) return state.granted = true;
  if (now.month != e.lastMonth || now.day != e.lastDay) {
    e.playsToday = 0;
    return state.granted = true;
  }
  std::int16_t nowMinutes = wrap16(now.hour * 60 + now.minute);
  std::int16_t lastMinutes = wrap16(e.lastHour * 60 + e.lastMinute);
  std::int16_t waitEnds = wrap16(lastMinutes + state.door.minWait);
  bool waited = wrap16(waitEnds - 1) < nowMinutes;
  bool playsLeft = e.playsToday < state.door.playsPerDay;
  if (waited && playsLeft) return state.granted = true;
  if (!playsLeft)
    state.refusalReason = "Tomorrow at 00:00 hrs";
  else
    state.refusalReason = "in " + std::to_string(wrap16(waitEnds - nowMinutes)) + " minutes.";
  return state.granted = false;
}

void recordPlay(RunState& state, CallerLog& log) {
  DoorUserEntry& e = state.entry;
  e.lastMonth = static_cast<std::uint16_t>(state.decisionTime.month);
  e.lastDay = static_cast<std::uint16_t>(state.decisionTime.day);
  e.lastHour = static_cast<std::uint16_t>(state.decisionTime.hour);
  e.lastMinute = static_cast<std::uint16_t>(state.decisionTime.minute);
  e.playsToday = wrap16(e.playsToday + 1);
  e.totalPlays = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.totalPlays) + 1u);
  auto bytes = e.encode();
  log.file.writeAt(state.entryIndex * static_cast<std::int64_t>(DoorUserEntry::kSize), bytes);
  log.lock.release();
  log.file.close();
}

void countOpening(System& system, RunState& state) {
  auto file = system.files.tryOpen(databasePath(state), OpenMode::ReadWrite);
  if (!file) throw doorsLckMissing();
  constexpr auto size = static_cast<std::int64_t>(DoorRecord::kSize);
  DoorRecord::Bytes1365 raw{};
  std::int64_t index = state.doorIndex;
  // Count on what the record holds now, not on the copy read at the lookup:
  // another node may have counted an entry in between.
  FileLock lock = FileLock::acquire(*file, FileLock::Kind::Exclusive, index * size, size);
  bool same = index * size + size <= file->size();
  if (same) {
    file->readAt(index * size, raw);
    same = recordNameEquals(raw, state.doorName);
  }
  if (!same) {
    // The database was rearranged meanwhile (an editor run): count the door where it stands now.
    lock.release();
    auto found = findDoorRecord(*file, state.doorName);
    if (!found) {
      file->close();
      return;
    }
    index = found->index;
    lock = FileLock::acquire(*file, FileLock::Kind::Exclusive, index * size, size);
    file->readAt(index * size, raw);
  }
  std::int16_t opened = wrap16(getI16(raw, DoorRecord::kTimesOpened) + 1);
  putI16(raw, DoorRecord::kTimesOpened, opened);
  file->writeAt(index * size, raw);
  lock.release();
  file->close();
  state.door.timesOpened = opened;
  state.doorIndex = index;
}

}  // namespace velgate
