/*
 * Stores a configuration, a caller record and a one-door database in memory, then starts the
 * runner or velrank on them through runGuarded. The constructor puts all three files in place, so
 * a target overwrites one after construction and before the run. runVelrank takes the database as
 * it stands at that moment.
 */
#include "installation.h"

#include "bulletin/bulletin.h"
#include "platform/program_main.h"
#include "runner/runner.h"

namespace velgate::fuzz {

Installation::Installation(DropFileKind kind) {
  files.put(kConfigPath, "Fuzz BBS\r\nSam\r\nSysop\r\nC:\\MAX\r\nC:\\MAX\\VELGATE\r\n");
  files.put(kCallerPath, callerRecord("Test Caller"));
  files.put(kDatabasePath, doorBytes(testDoor(kind)));
}

std::string Installation::callerRecord(std::string_view name, std::uint8_t flags) {
  std::string r(180, '\0');
  // Each replace swaps equal lengths, so the record stays 180 bytes and the fixed offsets below
  // hold. A longer name is cut at 35, which leaves byte 35 zero.
  r.replace(0, std::min<std::size_t>(name.size(), 35), name.substr(0, 35));
  r.replace(36, 11, "Springfield");
  r.replace(93, 8, "555-0100");
  r[110] = 60;  // minutes left
  r.replace(112, 6, "SECRET");
  r[138] = static_cast<char>(flags);
  r[140] = 10;
  r[174] = 80;
  r[175] = 25;
  return r;
}

std::string Installation::doorBytes(const DoorRecord& door) {
  auto b = door.encode();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

DoorRecord Installation::testDoor(DropFileKind kind) {
  DoorRecord d;
  d.name = "TESTDOOR";
  d.minWait = 5;
  d.playLength = 30;
  d.playsPerDay = 3;
  d.timesOpened = 41;
  d.statisticsName = "A fuzzed door";
  d.directExec = 1;
  d.doorMode = static_cast<std::uint8_t>(kind);
  // Dorinfo gets a directory with its closing backslash, the other kinds a full file name.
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
  // velrank opens the bare name DOORS.LCK, and paths here are matched as spelled, so the database
  // needs a copy under that name.
  files.put("DOORS.LCK", files.get(kDatabasePath));
  return runGuarded(system, {"velrank", "bull"}, velrankMain);
}

}  // namespace velgate::fuzz
