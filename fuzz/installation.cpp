/*
 * Sets up a small working installation in memory and runs whole programs over it. The constructor
 * puts the configuration, the caller record and a one-door database in place. A target may then
 * overwrite one of these files, and runRunner or runVelrank works with the bytes that stand there
 * at the call.
 */
#include "installation.h"

#include "bulletin/bulletin.h"
#include "platform/program_main.h"
#include "runner/runner.h"
#include "testkit/installation_files.h"

namespace velgate::fuzz {

Installation::Installation(DropFileKind kind) {
  files.put(kConfigPath, testing::velgateConfigText("Fuzz BBS", "Sam", "Sysop", "C:\\MAX", "C:\\MAX\\VELGATE"));
  files.put(kCallerPath, callerRecord("Test Caller"));
  files.put(kDatabasePath, doorBytes(testDoor(kind)));
}

std::string Installation::callerRecord(std::string_view name, std::uint8_t flags) {
  return testing::callerRecordBytes(
      {.name = std::string(name), .phone = "555-0100", .flags = flags, .screenWidth = 80, .screenLength = 25});
}

std::string Installation::doorBytes(const DoorRecord& door) { return testing::doorBytes(door); }

DoorRecord Installation::testDoor(DropFileKind kind) {
  DoorRecord d;
  d.name = "TESTDOOR";
  d.minWait = 5;
  d.playLength = 30;
  d.playsPerDay = 3;
  d.timesOpened = 41;
  d.statisticsName = "A fuzzed door";
  d.directExec = 1;
  // The number stored here and the path chosen below both come from kind, so the record stays
  // consistent for the drop file it asks for.
  d.doorMode = static_cast<std::uint8_t>(kind);
  // Dorinfo gets a directory with its closing backslash, the other kinds a full file name; the
  // last branch takes any kind not named before it.
  d.outputFile = kind == DropFileKind::Dorinfo                                        ? "C:\\DOORS\\"
                 : kind == DropFileKind::Callinfo                                     ? "C:\\DOORS\\CALLINFO.BBS"
                 : kind == DropFileKind::Wwiv                                         ? "C:\\DOORS\\CHAIN.TXT"
                                                                                      : "C:\\DOORS\\PCBOARD.SYS";
  d.commands[0] = "cd \\doors";
  d.commands[3] = "door.exe /n1";
  return d;
}

int Installation::runRunner(std::string_view node, std::string_view baud, std::string_view port) {
  return runGuarded(system,
                    {"C:\\MAX\\VELGATE\\VELGATE.EXE", std::string(node), std::string(baud), std::string(port), "7",
                     "TESTDOOR"},
                    velgateMain);
}

int Installation::runVelrank() {
  // velrank opens DOORS.LCK without a directory, so the database is copied there at each call.
  files.put("DOORS.LCK", files.get(kDatabasePath));
  return runGuarded(system, {"velrank", "bull"}, velrankMain);
}

}  // namespace velgate::fuzz
