// velconf's door files (import): any bytes as the JSON of a door file. Each
// door accepted must come out of the database and back in unchanged: written
// as JSON and read again, and packed and unpacked as a merge holds it, it
// gives the same record bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "editor/door_json.h"
#include "editor/door_values.h"

using namespace velgate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StringSource source(std::string(reinterpret_cast<const char*>(data), size));
  try {
    readDoorFile(source, [](DoorChanges&& door, std::size_t) {
      DoorRecord record = newDoorDefaults();
      door.applyTo(record);
      const auto bytes = record.encode();

      std::string packed;
      door.packInto(packed);
      DoorRecord unpacked = newDoorDefaults();
      DoorChanges::unpack(packed).applyTo(unpacked);
      if (unpacked.encode() != bytes) std::abort();

      std::string json = "[\n";
      appendDoorJson(json, record, 2);
      json += "\n]\n";
      StringSource again(json);
      int doors = 0;
      readDoorFile(again, [&](DoorChanges&& back, std::size_t) {
        DoorRecord read = newDoorDefaults();
        back.applyTo(read);
        if (read.encode() != bytes) std::abort();
        ++doors;
      });
      if (doors != 1) std::abort();
    });
  } catch (const DoorFileError&) {
  } catch (const DoorEntryError&) {
  }
  return 0;
}
