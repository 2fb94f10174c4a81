#pragma once
// A whole installation in memory (Velgate.cfg, lastuser.bbs, doors.lck, the
// door's caller log) and a System of doubles around it, so that a fuzz target
// can put its bytes in place of one file and run the runner or velrank whole.
#include <string>
#include <string_view>
#include <vector>

#include "testkit/memory_files.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/headless_console.h"
#include "platform/process.h"
#include "platform/recording_caller_line.h"
#include "platform/system.h"
#include "shared/door_record.h"

namespace velgate::fuzz {

inline constexpr std::string_view kConfigPath = "C:\\MAX\\VELGATE\\Velgate.cfg";
inline constexpr std::string_view kCallerPath = "C:\\MAX\\lastuser.bbs";
inline constexpr std::string_view kDatabasePath = "C:\\MAX\\VELGATE\\doors.lck";
inline constexpr std::string_view kCallerLogPath = "C:\\MAX\\VELGATE\\TESTDOOR.lck";

struct Installation {
  testing::MemoryFileSystem files;
  FixedClock clock{DateTime{2026, 3, 14, 10, 30, 15, 0}};
  FixedEnvironment environment{{"COMSPEC=C:\\COMMAND.COM"}};
  RecordingProcessRunner processes;
  HeadlessConsole console;
  RecordingCallerLine line{true};
  System system{clock, environment, files, processes, console, line};

  // The files of a working installation: one door, TESTDOOR, of the given kind.
  explicit Installation(DropFileKind kind = DropFileKind::Callinfo);

  static std::string callerRecord(std::string_view name, std::uint8_t flags = 0x20);
  static std::string doorBytes(const DoorRecord& door);
  static DoorRecord testDoor(DropFileKind kind);

  // velgate NODE BAUD PORT USER TESTDOOR, started from C:\MAX\VELGATE\VELGATE.EXE.
  int runRunner(std::string_view node = "1", std::string_view baud = "2400", std::string_view port = "2");
  // velrank BULL in the current directory, where doors.lck is put for it.
  int runVelrank();
};

}  // namespace velgate::fuzz
