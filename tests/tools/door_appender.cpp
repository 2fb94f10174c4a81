// Appends doors to a door database as velconf's F3 and velhook do, for the
// two-machine test: each turn opens the database, appends one door named
// PREFIX + the turn's number and closes it again.
// Usage: door_appender HOSTFILE PREFIX TURNS; exit 0 when every turn went through.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/files.h"
#include "platform/run_error.h"
#include "shared/door_database.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: door_appender HOSTFILE PREFIX TURNS\n");
    return 2;
  }
  velgate::PosixFileSystem files(velgate::DosPaths::fromProcess(nullptr));
  const std::string path = argv[1], prefix = argv[2];
  const long turns = std::strtol(argv[3], nullptr, 10);
  try {
    for (long i = 0; i < turns; ++i) {
      int err = 0;
      auto database = velgate::DoorDatabase::open(files, path, velgate::OpenMode::ReadWrite, &err);
      if (!database) {
        std::fprintf(stderr, "cannot open %s: DOS error %d\n", path.c_str(), err);
        return 1;
      }
      velgate::DoorRecord door = velgate::sampleDoor();
      door.name = prefix + std::to_string(i);
      database->append(door);
      database->close();
    }
  } catch (const velgate::RunError& e) {
    std::fprintf(stderr, "%s\n", velgate::runtimeErrorReport(e).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
