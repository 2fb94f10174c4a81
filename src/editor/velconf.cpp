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

// Whole from the moment its name exists: a kill part way leaves no empty or
// torn database behind.
void createSampleDatabase(FileSystem& files) {
  int err = 0;
  const auto sample = sampleDoor().encode();
  if (files.createWhole(kDoorsName, sample, 0666, &err)) return;
  // Another program may have created it meanwhile (err 0); that one is opened then.
  if (err != 0 && !files.exists(kDoorsName)) throw RunError(err, std::string(kDoorsName));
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

// A byte-exact copy, put in place whole and on the disk before anything of the
// database is changed; a link at DOORS.BAK is replaced, never written through.
void makeBackup(DoorDatabase& database, FileSystem& files) {
  int err = 0;
  auto backup = FileReplacement::begin(files, std::string(kBackupName), std::string(kBackupTempName), {}, &err);
  if (!backup) throw RunError(err, std::string(kBackupTempName));
  {
    // One picture of the whole database: no runner's count lands half way.
    FileLock lock = FileLock::acquire(database.file(), LockKind::Shared);
    backup->copyFrom(database.file());
  }
  if (int renamed = backup->commit(); renamed != 0) throw RunError(renamed, std::string(kBackupName));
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
  database.reportRepairsTo([&system](const std::string& note) { system.log().warning(note); });
  // A program killed part way through an append leaves a torn last record:
  // it goes before the backup, and every whole record stays.
  database.repairTornTail(kDoorsTempName);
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
