#include "editor/door_commands.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "editor/counted_text.h"
#include "editor/door_fields.h"
#include "editor/door_json.h"
#include "editor/door_list.h"
#include "editor/door_values.h"
#include "editor/velconf.h"
#include "platform/cp437.h"
#include "platform/dos_text.h"
#include "platform/run_error.h"
#include "shared/door_database.h"

namespace velgate {

namespace {

using namespace door_command_exit;

constexpr std::int64_t kRecordSize = DoorDatabase::kRecordSize;
// Records read at a time (about 64 KiB) where a command reads the database
// for a listing: each piece is read under a shared lock of its own, so a
// runner that waits to count waits for one piece only.
constexpr std::int64_t kPieceRecords = 48;

// A command that cannot be done: its exit code and what to tell the sysop.
struct CommandFailure {
  int code;
  std::string message;
};

[[noreturn]] void usage(const std::string& problem) {
  throw CommandFailure{kBadValue, problem + "\n(velconf --help shows the commands)"};
}

std::string shown(std::string_view bytes) { return cp437ToUtf8(bytes); }

std::string nothingWritten(const std::string& what) { return what + "; nothing was written"; }

// The stored name of a record, as its length byte says.
std::string_view storedName(DoorRecord::View raw) {
  const std::size_t length = std::min<std::size_t>(raw[DoorRecord::kName], DoorRecord::Name::kCapacity);
  return asText(raw.subspan(1, length));
}

// 2: the name is stored so (the runner finds it); 1: it is stored in other
// letter cases (the editor's sample door "Gwar23"); 0: another door.
int nameMatch(DoorRecord::View raw, std::string_view wanted) {
  const std::string_view name = storedName(raw);
  if (name == wanted) return 2;
  return upperCaseAscii(name) == wanted ? 1 : 0;
}

// The door a command means: the first record stored under the name as given
// in capitals, else the first one whose name differs only in letter case.
std::optional<std::int64_t> findTarget(const File& file, std::string_view wanted) {
  RecordScanner scan(file, DoorRecord::kSize);
  ConstBytes record;
  std::optional<std::int64_t> other;
  while (scan.nextView(record)) {
    const int match = nameMatch(exactSpan<DoorRecord::kSize>(record), wanted);
    if (match == 2) return scan.index();
    if (match == 1 && !other) other = scan.index();
  }
  return other;
}

std::string wantedName(const std::string& argument) {
  auto bytes = utf8ToCp437(argument);
  try {
    return checkDoorName(bytes ? *bytes : argument);
  } catch (const DoorValueError& e) {
    throw CommandFailure{kBadValue, "door " + argument + ": " + e.what()};
  }
}

// A torn last record is what a program killed while adding a door leaves: a
// command that writes cuts it off first, as the editor does at its start (every
// whole record stays, and the run log says so); one that only reads refuses it.
void refuseTornDatabase(System& system, DoorDatabase& database, OpenMode mode) {
  if (!database.hasPartialRecord()) return;
  if (mode == OpenMode::Read) throw RunError(dos::kReadPastEnd, database.file().hostPath());
  database.reportRepairsTo([&system](const std::string& note) { system.log().warning(note); });
  database.repairTornTail();
}

DoorDatabase openExisting(System& system, OpenMode mode) {
  int err = 0;
  auto database = DoorDatabase::open(system.files, kDoorsName, mode, &err);
  if (!database) {
    if (err == dos::kFileNotFound)
      throw CommandFailure{kNoSuchDoor, "there is no door database DOORS.LCK in this directory"};
    throw RunError(err, std::string(kDoorsName));
  }
  refuseTornDatabase(system, *database, mode);
  return std::move(*database);
}

DoorDatabase openOrCreate(System& system) {
  int err = 0;
  auto database = DoorDatabase::openOrCreate(system.files, kDoorsName, &err);
  if (!database) throw RunError(err, std::string(kDoorsName));
  refuseTornDatabase(system, *database, OpenMode::ReadWrite);
  return std::move(*database);
}

// Another program may have renamed a new database over the one this command
// holds open: changes then go to the one at the path.
bool reopenIfReplaced(System& system, DoorDatabase& database, OpenMode mode) {
  auto now = system.files.identityOf(kDoorsName);
  if (now && *now == database.file().identity()) return false;
  database = openExisting(system, mode);
  return true;
}

// Every record in order, each piece read under a shared lock.
template <typename Each>
void forEachRecord(DoorDatabase& database, Each each) {
  const std::int64_t count = database.count();
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(kPieceRecords * kRecordSize));
  for (std::int64_t first = 0; first < count; first += kPieceRecords) {
    const std::int64_t n = std::min(kPieceRecords, count - first);
    {
      FileLock lock = FileLock::acquire(database.file(), LockKind::Shared, first * kRecordSize, n * kRecordSize);
      database.file().readAt(first * kRecordSize, Bytes(piece.data(), static_cast<std::size_t>(n * kRecordSize)));
    }
    for (std::int64_t i = 0; i < n; ++i)
      each(exactSpan<DoorRecord::kSize>(
          ConstBytes(piece.data() + i * kRecordSize, static_cast<std::size_t>(kRecordSize))));
  }
}

// "--json" may stand anywhere among a command's arguments.
bool takeFlag(std::vector<std::string>& args, std::string_view flag) {
  auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

void refuseOptions(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a.starts_with("--")) usage("unknown option " + a);
}

// A door file named on the command line is a path of the host, relative to
// the current directory as a shell means it ("../doors.json" included).
std::string hostFileName(System& system, const std::string& name) {
  if (name.starts_with('/')) return name;
  return system.files.paths().currentDirectory() + "/" + name;
}

// A door file streams out in pieces of about this size.
constexpr std::size_t kOutputPiece = 64 * 1024;

// ---------------------------------------------------------------- list, show

std::string padded(std::string text, std::size_t width) {
  // The names and kinds are ASCII; a glyph counts as one column.
  std::size_t columns = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  if (columns < width) text.append(width - columns, ' ');
  return text;
}

std::string rightAligned(long value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string kindText(std::uint8_t doorMode) {
  auto name = dropFileKindName(doorMode);
  return name.empty() ? std::to_string(doorMode) : std::string(name);
}

// Every door as one JSON array, handed to `put` a piece at a time: what
// `list --json` shows and `export` writes.
void writeDoorArray(DoorDatabase& database, const std::function<void(std::string_view)>& put) {
  std::string text = "[";
  bool first = true;
  forEachRecord(database, [&](DoorRecord::View raw) {
    text.append(first ? "\n" : ",\n");
    appendDoorJson(text, DoorRecord::decode(raw), 2);
    first = false;
    if (text.size() >= kOutputPiece) {
      put(text);
      text.clear();
    }
  });
  text.append(first ? "]\n" : "\n]\n");
  put(text);
}

int listDoors(System& system, std::vector<std::string> args, std::ostream& out) {
  const bool json = takeFlag(args, "--json");
  refuseOptions(args);
  if (!args.empty()) usage("list takes no door name");
  DoorDatabase database = openExisting(system, OpenMode::Read);
  if (json) {
    writeDoorArray(database, [&](std::string_view text) { out << text; });
    return kDone;
  }
  std::string text = "NAME     PLAYS WAIT MINUTES OPENED DROPFILE EXEC OUTPUT\n";
  forEachRecord(database, [&](DoorRecord::View raw) {
    const DoorRecord r = DoorRecord::decode(raw);
    text.append(padded(shown(r.name.text()), 8))
        .append(" ")
        .append(rightAligned(r.playsPerDay, 5))
        .append(" ")
        .append(rightAligned(r.minWait, 4))
        .append(" ")
        .append(rightAligned(r.playLength, 7))
        .append(" ")
        .append(rightAligned(r.timesOpened, 6))
        .append(" ")
        .append(padded(kindText(r.doorMode), 8))
        .append(" ")
        .append(r.directExec != 0 ? "yes " : "no  ")
        .append(" ")
        .append(shown(r.outputFile.text()))
        .append("\n");
    if (text.size() >= kOutputPiece) {
      out << text;
      text.clear();
    }
  });
  out << text;
  return kDone;
}

int showDoor(System& system, std::vector<std::string> args, std::ostream& out) {
  const bool json = takeFlag(args, "--json");
  refuseOptions(args);
  if (args.size() != 1) usage("show takes one door name");
  const std::string wanted = wantedName(args[0]);
  DoorDatabase database = openExisting(system, OpenMode::Read);
  std::optional<DoorRecord> door;
  std::optional<DoorRecord> other;
  forEachRecord(database, [&](DoorRecord::View raw) {
    const int match = nameMatch(raw, wanted);
    if (match == 2 && !door) door = DoorRecord::decode(raw);
    if (match == 1 && !other) other = DoorRecord::decode(raw);
  });
  if (!door) door = other;
  if (!door) throw CommandFailure{kNoSuchDoor, "there is no door " + args[0] + " in DOORS.LCK"};
  std::string text;
  if (json) {
    appendDoorJson(text, *door, 0);
    text.push_back('\n');
  } else {
    auto line = [&](std::string_view field, const std::string& value) {
      text.append(padded(std::string(field), 15)).append(value).append("\n");
    };
    line("name", shown(door->name.text()));
    line("minWait", std::to_string(door->minWait));
    line("playLength", std::to_string(door->playLength));
    line("playsPerDay", std::to_string(door->playsPerDay));
    line("timesOpened", std::to_string(door->timesOpened));
    line("statisticsName", shown(door->statisticsName.text()));
    line("directExec", door->directExec != 0 ? "yes" : "no");
    line("doorMode", kindText(door->doorMode));
    line("outputFile", shown(door->outputFile.text()));
    for (std::size_t k = 0; k < DoorRecord::kCommandCount; ++k)
      line("command" + std::to_string(k + 1), shown(door->commands[k].text()));
  }
  out << text;
  return kDone;
}

// ---------------------------------------------------------------- add, set

// A new drop-file kind without a new output file: the output file takes the
// kind's usual name in its directory, as passing through DoorMode in the form does.
void followDropFileKind(DoorRecord& record, const DoorChanges& changes) {
  if (changes.doorMode && !changes.outputFile)
    assignText(record.outputFile, directoryPart(record.outputFile.text()) +
                                      std::string(defaultDropFileName(record.doorMode)));
}

int addDoor(System& system, std::vector<std::string> args) {
  if (args.empty() || args[0].starts_with("--")) usage("add needs the new door's name");
  const std::string name = wantedName(args[0]);
  DoorChanges changes;
  try {
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (!a.starts_with("--") || a.size() == 2) usage("add: " + a + " is not an option (--FIELD VALUE)");
      std::string key = a.substr(2), value;
      if (auto eq = key.find('='); eq != std::string::npos) {
        value = key.substr(eq + 1);
        key.resize(eq);
      } else {
        if (i + 1 >= args.size()) usage("add: " + a + " needs a value");
        value = args[++i];
      }
      if (key == "name") usage("add: the name is the first argument");
      if (!lookUpField(key)) usage("add: unknown option --" + key);
      setFieldFromText(changes, key, value);
    }
  } catch (const DoorValueError& e) {
    throw CommandFailure{kBadValue, nothingWritten("door " + name + ": " + e.what())};
  }
  DoorRecord record = newDoorDefaults();
  assignText(record.name, name);
  changes.applyTo(record);
  followDropFileKind(record, changes);

  DoorDatabase database = openOrCreate(system);
  while (true) {
    // The whole file, so that two adds of one name cannot both find it free.
    FileLock lock = FileLock::acquire(database.file(), LockKind::Exclusive);
    if (reopenIfReplaced(system, database, OpenMode::ReadWrite)) continue;
    if (auto found = findTarget(database.file(), name)) {
      DoorRecord::Bytes1365 raw{};
      database.file().readAt(*found * kRecordSize, raw);
      throw CommandFailure{kNoSuchDoor, nothingWritten("there is a door " + shown(storedName(raw)) +
                                                       " in DOORS.LCK already")};
    }
    database.append(record);
    lock.release();
    return kDone;
  }
}

int setDoor(System& system, std::vector<std::string> args) {
  if (args.empty() || args[0].find('=') != std::string::npos) usage("set needs the door's name");
  if (args.size() < 2) usage("set: give the fields to change as FIELD=VALUE");
  const std::string name = wantedName(args[0]);
  DoorChanges changes;
  try {
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      const auto eq = a.find('=');
      if (eq == std::string::npos || eq == 0) usage("set: " + a + " is not FIELD=VALUE");
      const std::string key = a.substr(0, eq);
      if (!lookUpField(key)) usage("set: there is no field " + key);
      setFieldFromText(changes, key, a.substr(eq + 1));
    }
  } catch (const DoorValueError& e) {
    throw CommandFailure{kBadValue, nothingWritten("door " + name + ": " + e.what())};
  }

  DoorDatabase database = openExisting(system, OpenMode::ReadWrite);
  while (true) {
    std::optional<std::int64_t> index;
    {
      FileLock shared = FileLock::acquire(database.file(), LockKind::Shared);
      if (reopenIfReplaced(system, database, OpenMode::ReadWrite)) continue;
      index = findTarget(database.file(), name);
    }
    if (!index) throw CommandFailure{kNoSuchDoor, "there is no door " + name + " in DOORS.LCK"};
    // Read, changed and written under the record's lock: a runner's count of
    // this door lands before the read or after the write, never in between.
    FileLock lock = FileLock::acquire(database.file(), LockKind::Exclusive, *index * kRecordSize, kRecordSize);
    if (reopenIfReplaced(system, database, OpenMode::ReadWrite)) continue;
    if ((*index + 1) * kRecordSize > database.file().size()) continue;
    DoorRecord::Bytes1365 before{};
    database.file().readAt(*index * kRecordSize, before);
    if (nameMatch(before, name) == 0) continue;  // the door moved meanwhile
    DoorRecord record = DoorRecord::decode(before);
    if (changes.name && upperCaseAscii(record.name.text()) != *changes.name) {
      if (auto other = findTarget(database.file(), *changes.name); other && *other != *index)
        throw CommandFailure{kNoSuchDoor, nothingWritten("door " + name + ": there is a door " + *changes.name +
                                                         " in DOORS.LCK already")};
    }
    // Stored in capitals, as the form stores a door it saves, so the runner finds it.
    assignText(record.name, upperCaseAscii(record.name.text()));
    changes.applyTo(record);
    followDropFileKind(record, changes);
    overwriteWhole(database.file(), *index * kRecordSize, record.encode(), before);
    lock.release();
    return kDone;
  }
}

// ---------------------------------------------------------------- delete

int deleteDoor(System& system, std::vector<std::string> args) {
  refuseOptions(args);
  if (args.size() != 1) usage("delete takes one door name");
  const std::string name = wantedName(args[0]);
  DoorDatabase database = openExisting(system, OpenMode::ReadWrite);
  DoorDatabase::Replacement replacement = database.beginReplace(kDoorsTempName);
  const auto target = findTarget(database.file(), name);
  if (!target) throw CommandFailure{kNoSuchDoor, "there is no door " + name + " in DOORS.LCK"};
  RecordScanner scan(database.file(), DoorRecord::kSize);
  ConstBytes record;
  while (scan.nextView(record))
    if (scan.index() != *target) replacement.appendRaw(exactSpan<DoorRecord::kSize>(record));
  replacement.commit();
  return kDone;
}

// ---------------------------------------------------------------- export, import

int exportDoors(System& system, std::vector<std::string> args, std::ostream& out) {
  takeFlag(args, "--json");  // JSON is the one format there is
  refuseOptions(args);
  if (args.size() > 1) usage("export takes one file name at most");
  DoorDatabase database = openExisting(system, OpenMode::Read);
  if (args.empty()) {
    writeDoorArray(database, [&](std::string_view text) { out << text; });
    return kDone;
  }
  const std::string target = hostFileName(system, args[0]);
  if (auto there = system.files.identityOf(target); there && *there == database.file().identity())
    usage("export " + args[0] + " would write over the door database itself");
  // Written beside the file and renamed over it: the file named is never half a
  // database, and a link at its name is replaced, not written through. (One
  // given up on the way out of a failure is removed with its replacement.)
  const std::string tempName = target + ".$$$";
  int err = 0;
  auto file = FileReplacement::begin(system.files, target, tempName, {}, &err);
  if (!file) throw RunError(err, tempName);
  writeDoorArray(database, [&](std::string_view text) { file->write(asBytes(text)); });
  if (int renamed = file->commit(); renamed != 0) throw RunError(renamed, args[0]);
  return kDone;
}

std::string importFailure(const std::string& fileName, const std::exception& e) {
  return nothingWritten(fileName + ": " + e.what());
}

int importDoors(System& system, std::vector<std::string> args) {
  const bool replace = takeFlag(args, "--replace");
  const bool merge = takeFlag(args, "--merge");
  refuseOptions(args);
  if (replace && merge) usage("import takes --replace or --merge, not both");
  if (args.size() != 1) usage("import takes one door file");
  const std::string& fileName = args[0];
  int err = 0;
  auto input = system.files.tryOpen(hostFileName(system, fileName), OpenMode::Read, &err);
  if (!input) {
    if (err == dos::kFileNotFound || err == dos::kPathNotFound)
      throw CommandFailure{kNoSuchDoor, fileName + ": there is no such file"};
    throw RunError(err, fileName);
  }
  std::unordered_set<std::string> names;
  auto nameOnce = [&](const DoorChanges& door, std::size_t number) {
    if (!names.insert(*door.name).second)
      throw DoorEntryError(number, *door.name, DoorValueError("name", "given to an earlier door of the file"));
  };
  try {
    if (!system.files.exists(kDoorsName)) {
      // No database yet: the file is checked whole before one is made, so
      // that a bad file leaves no empty database behind.
      FileSource check(*input);
      readDoorFile(check, [&](DoorChanges&& door, std::size_t number) { nameOnce(door, number); });
      names.clear();
    }
  } catch (const DoorFileError& e) {
    throw CommandFailure{kBadValue, importFailure(fileName, e)};
  } catch (const DoorEntryError& e) {
    throw CommandFailure{kBadValue, importFailure(fileName, e)};
  }
  FileSource source(*input);

  DoorDatabase database = openOrCreate(system);
  if (!replace && !merge && database.count() > 0)
    usage("DOORS.LCK holds doors: import --replace makes it the file's doors, import --merge adds and updates");

  try {
    if (!merge) {
      // Straight from the file into the new database, door by door.
      DoorDatabase::Replacement replacement = database.beginReplace(kDoorsTempName);
      readDoorFile(source, [&](DoorChanges&& door, std::size_t number) {
        nameOnce(door, number);
        DoorRecord record = newDoorDefaults();
        door.applyTo(record);
        replacement.append(record);
      });
      replacement.commit();
      return kDone;
    }
    // The file's doors first, checked, before the database is held: runners
    // wait only for the writing.
    // Packed one after the other: a file of 32767 doors takes less memory so
    // than its own text.
    std::string packed;
    std::vector<std::size_t> starts;
    std::unordered_map<std::string, std::size_t> byName;
    readDoorFile(source, [&](DoorChanges&& door, std::size_t number) {
      nameOnce(door, number);
      byName.emplace(*door.name, starts.size());
      starts.push_back(packed.size());
      door.packInto(packed);
    });
    starts.push_back(packed.size());
    auto door = [&](std::size_t i) {
      return DoorChanges::unpack(std::string_view(packed).substr(starts[i], starts[i + 1] - starts[i]));
    };
    const std::size_t doorCount = starts.size() - 1;
    input->close();
    DoorDatabase::Replacement replacement = database.beginReplace(kDoorsTempName);
    std::vector<bool> placed(doorCount, false);
    RecordScanner scan(database.file(), DoorRecord::kSize);
    ConstBytes raw;
    while (scan.nextView(raw)) {
      auto whole = exactSpan<DoorRecord::kSize>(raw);
      auto it = byName.find(upperCaseAscii(storedName(whole)));
      if (it == byName.end() || placed[it->second]) {
        replacement.appendRaw(whole);
        continue;
      }
      // What the file leaves out stays as the door has it, its count included.
      DoorRecord record = DoorRecord::decode(whole);
      door(it->second).applyTo(record);
      replacement.append(record);
      placed[it->second] = true;
    }
    for (std::size_t i = 0; i < doorCount; ++i) {
      if (placed[i]) continue;
      DoorRecord record = newDoorDefaults();
      door(i).applyTo(record);
      replacement.append(record);
    }
    replacement.commit();
    return kDone;
  } catch (const DoorFileError& e) {
    throw CommandFailure{kBadValue, importFailure(fileName, e)};
  } catch (const DoorEntryError& e) {
    throw CommandFailure{kBadValue, importFailure(fileName, e)};
  }
}

}  // namespace

bool isDoorCommandLine(const std::vector<std::string>& args) { return args.size() > 1; }

int runDoorCommand(System& system, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.size() < 2) usage("no door command given");
    const std::string& command = args[1];
    std::vector<std::string> rest(args.begin() + 2, args.end());
    int code = kDone;
    if (command == "list")
      code = listDoors(system, std::move(rest), out);
    else if (command == "show")
      code = showDoor(system, std::move(rest), out);
    else if (command == "add")
      code = addDoor(system, std::move(rest));
    else if (command == "set")
      code = setDoor(system, std::move(rest));
    else if (command == "delete")
      code = deleteDoor(system, std::move(rest));
    else if (command == "export")
      code = exportDoors(system, std::move(rest), out);
    else if (command == "import")
      code = importDoors(system, std::move(rest));
    else
      usage("unknown command " + command);
    out.flush();
    if (!out) {
      err << "velconf: the output could not be written\n";
      system.log().failure("the output could not be written");
      return dos::kDiskWrite;
    }
    return code;
  } catch (const CommandFailure& failure) {
    out.flush();
    err << "velconf: " << failure.message << "\n";
    system.log().failure(failure.message);
    return failure.code;
  } catch (const RunError& e) {
    out.flush();
    err << runtimeErrorReport(e) << "\n";
    system.log().failure(runtimeErrorReport(e));
    return e.code();
  }
}

}  // namespace velgate
