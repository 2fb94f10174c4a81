#include "editor/velconf.h"

#include <iostream>
#include <vector>

#include "editor/door_commands.h"
#include "editor/door_editor.h"
#include "editor/door_list.h"
#include "platform/run_error.h"
#include "screenkit/screen_kit.h"

namespace velgate {

namespace {

constexpr std::size_t kRecordSize = DoorRecord::kSize;
// Records go to the backup about 64 KiB at a time.
constexpr std::size_t kCopyRecords = 48;

void createSampleDatabase(FileSystem& files) {
  CreateOptions options;
  options.exclusive = true;
  int err = 0;
  auto file = files.tryCreate(kDoorsName, options, &err);
  if (!file) {
    // Another program may have created it meanwhile; that one is opened then.
    if (!files.exists(kDoorsName)) throw RunError(err, std::string(kDoorsName));
    return;
  }
  file->writeAt(0, sampleDoor().encode());
  file->close();
}

}  // namespace

DoorDatabase openDoorDatabase(FileSystem& files) {
  int err = 0;
  if (auto database = DoorDatabase::open(files, kDoorsName, OpenMode::ReadWrite, &err)) return std::move(*database);
  if (err != dos::kFileNotFound) throw RunError(err, std::string(kDoorsName));
  createSampleDatabase(files);
  auto database = DoorDatabase::open(files, kDoorsName, OpenMode::ReadWrite, &err);
  if (!database) throw RunError(err, std::string(kDoorsName));
  return std::move(*database);
}

void makeBackup(DoorDatabase& database, FileSystem& files) {
  File backup = files.create(kBackupName);
  {
    // One picture of the whole database: no runner's count lands half way.
    FileLock lock = FileLock::acquire(database.file(), LockKind::Shared);
    RecordScanner scan(database.file(), kRecordSize);
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kCopyRecords * kRecordSize);
    std::int64_t offset = 0;
    auto flush = [&] {
      backup.writeAt(offset, chunk);
      offset += static_cast<std::int64_t>(chunk.size());
      chunk.clear();
    };
    ConstBytes record;
    while (scan.nextView(record)) {
      chunk.insert(chunk.end(), record.begin(), record.end());
      if (chunk.size() == kCopyRecords * kRecordSize) flush();
    }
    if (!chunk.empty()) flush();
  }
  backup.close();
}

void restoreFromBackup(DoorDatabase& database, FileSystem& files) {
  File backup = files.open(kBackupName, OpenMode::Read);
  DoorDatabase::Replacement replacement = database.beginReplace(kDoorsTempName);
  RecordScanner scan(backup, kRecordSize);
  ConstBytes record;
  while (scan.nextView(record)) replacement.appendRaw(exactSpan<kRecordSize>(record));
  replacement.commit();
  backup.close();
}

int velconfMain(System& system, std::vector<std::string> args) {
  if (isDoorCommandLine(args)) return runDoorCommand(system, args, std::cout, std::cerr);
  DoorDatabase database = openDoorDatabase(system.files);
  // Reading the torn last record would fail part way through the backup: the
  // database is refused before anything is written.
  if (database.hasPartialRecord()) throw RunError(dos::kReadPastEnd, database.file().hostPath());
  makeBackup(database, system.files);

  ScreenKit kit;
  locateVideoBuffer(kit, system);
  DoorEditor editor(system, kit);
  DoorList list(editor, database);
  runDoorList(list);

  if (list.abortRequested) restoreFromBackup(database, system.files);
  database.close();
  setTextColours(system, colour::kLightGrey, colour::kBlack);
  system.screen().clearScreen();
  return 0;
}

}  // namespace velgate
