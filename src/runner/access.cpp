#include "runner/access.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/pascal_text.h"
#include "platform/run_error.h"
#include "shared/door_database.h"

namespace velgate {

namespace {

std::string databasePath(const RunState& state) { return state.config.velgateDirectory + "doors.lck"; }

ProgramExit doorsLckMissing(System& system, const RunState& state, int err) {
  FailureDetail detail = fileFailure(system.files, databasePath(state), err);
  detail.note = "the Velgate directory is line 5 of Velgate.cfg: " + state.config.velgateDirectory;
  return ProgramExit{1, std::string(kIoErrorPrefix) + "Doors.lck Run Velconf first", true, detail};
}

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
  int err = 0;
  auto database = DoorDatabase::open(system.files, databasePath(state), OpenMode::Read, &err);
  if (!database) throw doorsLckMissing(system, state, err);
  std::optional<FoundDoor> found;
  const bool safe = isSafeDoorName(state.doorName);
  if (safe) found = database->find(state.doorName);
  database->close();
  if (!found) {
    FailureDetail detail{system.files.resolve(databasePath(state)), 0, 0, {}};
    detail.note = safe ? "no door record of that name (names are stored in upper case)"
                       : "a door name with a path separator, a drive colon, \"..\" or a control character";
    throw ProgramExit{1, "Door " + state.doorName + " is not configured, Run Velconf", true, detail};
  }
  state.doorIndex = found->index;
  state.door = found->record;
}

void computeAllowance(RunState& state) {
  int remaining = state.caller.timeRemaining;
  int length = state.door.playLength;
  state.timeAllowance = remaining > length ? state.door.playLength : wrap16(remaining);
}

CallerLog findCallerEntry(System& system, RunState& state) {
  const std::string path = callerLogPath(state);
  int err = 0;
  auto file = system.files.tryOpen(path, OpenMode::ReadWrite, &err);
  if (!file && err == dos::kFileNotFound) {
    // The door's first caller: the log gets its name only once it holds the
    // caller's entry, so that no runner on another machine can find it empty
    // and write a second first entry over this one. A runner that was first
    // meanwhile made the log; this caller then joins it as any other.
    if (!system.files.createWhole(path, DoorUserEntry::fresh(state.caller).encode(), 0666, &err) && err != 0)
      throw RunError(err, path);
    file = system.files.tryOpen(path, OpenMode::ReadWrite, &err);
  }
  if (!file) throw RunError(err, path);
  CallerLog log{std::move(*file), {}, false, {}, {}};
  // Held until the play is recorded, so that two first visits on two nodes never
  // take the same record number and no count is lost between read and write.
  log.lock = FileLock::acquire(log.file, FileLock::Kind::Exclusive);

  std::string_view key = callerKey(state.caller);
  RecordScanner scan(log.file, DoorUserEntry::kSize);
  ConstBytes entry;
  while (scan.nextView(entry)) {
    if (entryKeyEquals(entry, key)) {
      state.entry = DoorUserEntry::decode(exactSpan<DoorUserEntry::kSize>(entry));
      state.entryIndex = scan.index();
      std::copy(entry.begin(), entry.end(), log.stored.begin());
      return log;
    }
  }
  // A first visit: the fresh entry goes at the end, but only once the play is
  // recorded, in one write, so that nothing on disk is ever half an entry.
  state.entry = DoorUserEntry::fresh(state.caller);
  state.entryIndex = scan.index() + 1;
  log.newEntry = true;
  return log;
}

namespace {

bool decide(System& system, RunState& state) {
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

}  // namespace

bool decideAccess(System& system, RunState& state) {
  const bool granted = decide(system, state);
  system.log().outcome(granted ? "granted" : "refused");
  if (granted) system.log().set("minutes", state.timeAllowance);
  else system.log().set("again", state.refusalReason);
  return granted;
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
  const std::int64_t at = state.entryIndex * static_cast<std::int64_t>(DoorUserEntry::kSize);
  PlayCharge charge;
  charge.firstVisit = log.newEntry;
  charge.before = log.newEntry ? DoorUserEntry::fresh(state.caller).encode() : log.stored;
  charge.after = bytes;
  // A full disk must not leave a torn entry at the end, which would stop every
  // later caller of the door, nor a torn one in place.
  if (log.newEntry)
    appendWhole(log.file, at, bytes);
  else
    overwriteWhole(log.file, at, bytes, log.stored);
  log.newEntry = false;
  charge.recorded = true;
  log.charge = charge;
  log.lock.release();
  log.file.close();
}

bool countOpening(System& system, RunState& state) {
  int err = 0;
  auto database = DoorDatabase::open(system.files, databasePath(state), OpenMode::ReadWrite, &err);
  if (!database) throw doorsLckMissing(system, state, err);
  // Counted on what the record holds now, not on the copy read at the lookup:
  // another node may have counted an entry in between, or an editor moved the door.
  auto counted = database->countEntry(state.doorName, state.doorIndex);
  database->close();
  if (!counted) return false;
  state.door.timesOpened = counted->record.timesOpened;
  state.doorIndex = counted->index;
  return true;
}

namespace {

// The entry with this play taken out of it, when other plays touched it after
// this one (the same caller on another node): one play fewer, and one fewer
// today when its day is still the one this play was on.
std::array<std::uint8_t, DoorUserEntry::kSize> withoutOnePlay(ConstBytes now, const DoorUserEntry& played) {
  DoorUserEntry e = DoorUserEntry::decode(exactSpan<DoorUserEntry::kSize>(now));
  e.totalPlays = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.totalPlays) - 1u);
  if (e.lastMonth == played.lastMonth && e.lastDay == played.lastDay && e.playsToday > 0)
    e.playsToday = wrap16(e.playsToday - 1);
  return e.encode();
}

void takeEntryBack(System& system, const RunState& state, const PlayCharge& charge) {
  const std::string path = callerLogPath(state);
  int err = 0;
  auto file = system.files.tryOpen(path, OpenMode::ReadWrite, &err);
  if (!file) throw RunError(err, path);
  FileLock lock = FileLock::acquire(*file, FileLock::Kind::Exclusive);
  // Found again by its key: the record number read at the lookup is no
  // promise once the lock was let go.
  std::string_view key = callerKey(state.caller);
  RecordScanner scan(*file, DoorUserEntry::kSize);
  ConstBytes entry;
  std::int64_t index = -1;
  std::array<std::uint8_t, DoorUserEntry::kSize> now{};
  while (scan.nextView(entry)) {
    if (entryKeyEquals(entry, key)) {
      index = scan.index();
      std::copy(entry.begin(), entry.end(), now.begin());
      break;
    }
  }
  if (index < 0) {
    lock.release();
    file->close();
    return;  // gone meanwhile: nothing of this play is left to take back
  }
  const std::int64_t at = index * static_cast<std::int64_t>(DoorUserEntry::kSize);
  const std::int64_t end = file->size();
  if (now != charge.after) {
    overwriteWhole(*file, at, withoutOnePlay(now, DoorUserEntry::decode(charge.after)), now);
  } else if (charge.firstVisit && at + static_cast<std::int64_t>(DoorUserEntry::kSize) == end) {
    file->truncate(at);
  } else {
    overwriteWhole(*file, at, charge.before, now);
  }
  lock.release();
  file->close();
}

}  // namespace

void givePlayBack(System& system, RunState& state, PlayCharge& charge) {
  if (!charge.any()) return;
  const PlayCharge taken = charge;
  charge = PlayCharge{};
  std::vector<std::string> undone;
  try {
    if (taken.recorded) {
      takeEntryBack(system, state, taken);
      undone.push_back("the caller's entry in " + system.files.resolve(callerLogPath(state)));
    }
    if (taken.counted) {
      int err = 0;
      auto database = DoorDatabase::open(system.files, databasePath(state), OpenMode::ReadWrite, &err);
      if (!database) throw RunError(err, databasePath(state));
      auto counted = database->countEntry(state.doorName, state.doorIndex, -1);
      database->close();
      if (counted) {
        state.door.timesOpened = counted->record.timesOpened;
        state.doorIndex = counted->index;
        undone.push_back("Times Open in " + system.files.resolve(databasePath(state)));
      }
    }
  } catch (const RunError& e) {
    system.log().warning("the play could not be given back: the door never started",
                         FailureDetail{system.files.resolve(e.where()), e.osError(), e.code(), {}});
    return;
  } catch (const std::exception& e) {
    system.log().warning("the play could not be given back: the door never started",
                         FailureDetail{{}, 0, 0, e.what()});
    return;
  } catch (...) {
    // The failure that brought the run here is the one to report.
    system.log().warning("the play could not be given back: the door never started");
    return;
  }
  std::string note;
  for (const std::string& what : undone) note += (note.empty() ? "" : "; ") + what;
  system.log().warning("the play is given back: the door never started", FailureDetail{{}, 0, 0, note});
}

}  // namespace velgate
