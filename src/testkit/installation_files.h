#pragma once
// The files of an installation as the other programs of a BBS write them, byte
// by byte from the layouts (never through the code under test): Velgate.cfg,
// lastuser.bbs's 180-byte caller record, doors.lck's records and the 50-byte
// entries of a door's caller log. Shared by the tests, the fuzz targets and
// the benchmarks, so it needs no test framework.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/door_record.h"

namespace velgate::testing {

// The fields of the caller record the programs read; every other byte is 0.
struct CallerFields {
  std::string name = "Test Caller";  // at 0, NUL-terminated in 36 (35 kept)
  std::string city = "Springfield";  // at 36
  std::string phone{};               // at 93
  int timeRemaining = 60;            // minutes left today, at 110
  std::string password = "SECRET";   // at 112
  int timesCalled = 0;               // at 128
  int flags = 0;                     // at 138; 0x20: the caller has ANSI graphics
  int privilege = 10;                // at 140
  int screenWidth = 0;               // at 174
  int screenLength = 24;             // at 175
};
inline constexpr std::size_t kCallerRecordSize = 180;
std::string callerRecordBytes(const CallerFields& caller);

// Velgate.cfg's five lines, each with its CR LF: the BBS, the sysop's first and
// last name, the Maximus and the Velgate directory as given.
std::string velgateConfigText(std::string_view bbsName, std::string_view sysopFirstName,
                              std::string_view sysopLastName, std::string_view maximusDirectory,
                              std::string_view velgateDirectory);

// doors.lck's bytes for these records, in order.
std::string doorBytes(const DoorRecord& door);
std::string doorBytes(const std::vector<DoorRecord>& doors);

// One entry of a door's caller log.
struct CallerLogEntry {
  std::string key{};
  int lastMonth = 0, lastDay = 0, lastHour = 0, lastMinute = 0;
  std::int32_t totalPlays = 0;
  int playsToday = 0;
  int lengthByte = 35;  // always 35 as written: the name's first 35 bytes follow as stored
};
inline constexpr std::size_t kCallerLogEntrySize = 50;
std::string callerLogEntryBytes(const CallerLogEntry& entry);
// Every whole entry of a caller log's bytes.
std::vector<CallerLogEntry> parseCallerLog(std::string_view bytes);

}  // namespace velgate::testing
