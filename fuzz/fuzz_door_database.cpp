// doors.lck: any bytes as the door database, through the runner (lookup,
// count, drop file and run batch of whatever record is named TESTDOOR) and
// through velrank (ranking and bulletin).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "installation.h"
#include "platform/run_error.h"
#include "runner/drop_files.h"
#include "shared/door_database.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::Installation inst;
  inst.files.put(fuzz::kDatabasePath, bytes);

  for (std::size_t at = 0; at + DoorRecord::kSize <= size; at += DoorRecord::kSize) {
    DoorRecord door = DoorRecord::decode(std::span<const std::uint8_t, DoorRecord::kSize>(data + at, DoorRecord::kSize));
    (void)dorinfoPath(door.outputFile.text(), 7);
  }
  {
    auto db = DoorDatabase::open(inst.files, fuzz::kDatabasePath, OpenMode::ReadWrite);
    try {
      if (auto found = db->find("TESTDOOR")) db->countEntry("TESTDOOR", found->index);
    } catch (const RunError&) {
    }
  }
  inst.files.put(fuzz::kDatabasePath, bytes);
  inst.runRunner();
  inst.runVelrank();
  return 0;
}
