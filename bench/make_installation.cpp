// Writes a runner installation for the whole-process benchmark:
//
//   make_installation DIR DOORS CALLERS
//
// DIR/c is drive C: (VELGATE_DRIVES=C=DIR/c). It gets C:\MAX\lastuser.bbs (the
// caller "Zed Last" with 60 minutes left), C:\MAX\VELGATE\Velgate.cfg, a doors.lck
// of DOORS records with the door BENCH last, and BENCH.lck, the door's caller log,
// of CALLERS entries with Zed Last last. BENCH lets a caller in as often as asked
// (minimum wait 0, 32767 plays a day) and starts nothing (directExec 0), so every
// run is a granted entry that rewrites records in place and grows no file.
// Put a link named velgate to the runner beside Velgate.cfg and run that path.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "installation.h"

namespace {

int positive(const char* text) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 1 || v > 1000000) throw std::runtime_error(std::string("bad count ") + text);
  return static_cast<int>(v);
}

void writeConfig(const std::string& hostPath) {
  std::ofstream out = velgate::bench::openForWriting(hostPath);
  out << "Bench BBS\r\nSysop\r\nBench\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\\\r\n";
  velgate::bench::finish(out, hostPath);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_installation DIR DOORS CALLERS\n");
    return 2;
  }
  try {
    const std::string root = argv[1];
    const int doors = positive(argv[2]);
    const int callers = positive(argv[3]);
    const std::string max = root + "/c/MAX", velgateDir = max + "/VELGATE";
    std::filesystem::create_directories(velgateDir);

    velgate::DoorRecord door;
    door.name = "BENCH";
    door.statisticsName = "Benchmark door";
    door.minWait = 0;
    door.playsPerDay = 32767;
    door.playLength = 30;
    door.directExec = 0;
    door.doorMode = static_cast<std::uint8_t>(velgate::DropFileKind::Pcb12);
    door.outputFile = "C:\\MAX\\VELGATE\\PCBOARD.SYS";
    velgate::bench::writeDoorDatabase(velgateDir + "/doors.lck", doors, door);
    velgate::bench::writeCallerLog(velgateDir + "/BENCH.lck", callers, "Zed Last");
    velgate::bench::writeLastUser(max + "/lastuser.bbs", "Zed Last", 60);
    writeConfig(velgateDir + "/Velgate.cfg");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_installation: %s\n", e.what());
    return 1;
  }
  return 0;
}
