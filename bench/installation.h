#pragma once
// Writing benchmark installations: a door database and a door's caller log of any
// size, with the door and the caller looked for placed last (the worst case for a
// lookup that reads from record 0 upwards). Records are streamed to the file one
// at a time, so a 44 MiB database costs the writer no memory.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/door_record.h"

namespace velgate::bench {

inline constexpr std::size_t kCallerRecordSize = 180;
inline constexpr std::size_t kEntrySize = 50;

inline std::ofstream openForWriting(const std::string& hostPath) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + hostPath);
  return out;
}

inline void finish(std::ofstream& out, const std::string& hostPath) {
  out.close();
  if (!out) throw std::runtime_error("cannot write " + hostPath);
}

inline void putU16(std::uint8_t* at, unsigned v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// `doors` records: fillers named D00001, D00002, ... and `last` as the final one.
inline void writeDoorDatabase(const std::string& hostPath, int doors, const DoorRecord& last) {
  std::ofstream out = openForWriting(hostPath);
  DoorRecord filler;
  filler.statisticsName = "Filler door";
  filler.outputFile = "C:\\MAX\\VELGATE\\PCBOARD.SYS";
  filler.commands[0] = "CD \\DOORS\\FILLER";
  char name[16];
  for (int i = 1; i < doors; ++i) {
    std::snprintf(name, sizeof name, "D%05d", i);
    filler.name = name;
    auto bytes = filler.encode();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  if (doors > 0) {
    auto bytes = last.encode();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  finish(out, hostPath);
}

// One 50-byte caller log entry: length byte 35, the 35 first bytes of the name
// array (name, NUL, zeros), then the date and time of the last entry and the counts.
inline std::array<std::uint8_t, kEntrySize> callerEntry(std::string_view name, unsigned month, unsigned day,
                                                        unsigned totalPlays, unsigned playsToday) {
  std::array<std::uint8_t, kEntrySize> e{};
  e[0] = 35;
  for (std::size_t i = 0; i < name.size() && i < 35; ++i) e[1 + i] = static_cast<std::uint8_t>(name[i]);
  putU16(&e[36], month);
  putU16(&e[38], day);
  // 00:00: with a minimum wait of 0 the caller is let in at any time of that day too.
  putU16(&e[40], 0);  // hour
  putU16(&e[42], 0);  // minute
  putU16(&e[44], totalPlays & 0xFFFF);
  putU16(&e[46], (totalPlays >> 16) & 0xFFFF);
  putU16(&e[48], playsToday);
  return e;
}

// `entries` entries: fillers "Caller 000001", ... and `lastCaller` as the final one.
// Every entry is dated 1 January, so the last caller is granted as on a new day.
inline void writeCallerLog(const std::string& hostPath, int entries, std::string_view lastCaller) {
  std::ofstream out = openForWriting(hostPath);
  char name[32];
  for (int i = 1; i < entries; ++i) {
    std::snprintf(name, sizeof name, "Caller %06d", i);
    auto e = callerEntry(name, 1, 1, static_cast<unsigned>(i), 1);
    out.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size()));
  }
  if (entries > 0) {
    auto e = callerEntry(lastCaller, 1, 1, 1, 1);
    out.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size()));
  }
  finish(out, hostPath);
}

// A Maximus user record holding what the runner reads: the name (NUL-terminated at
// offset 0) and the minutes left (offset 110).
inline std::array<std::uint8_t, kCallerRecordSize> callerRecord(std::string_view name, unsigned timeRemaining) {
  std::array<std::uint8_t, kCallerRecordSize> r{};
  for (std::size_t i = 0; i < name.size() && i < 35; ++i) r[i] = static_cast<std::uint8_t>(name[i]);
  putU16(&r[110], timeRemaining);
  return r;
}

inline void writeLastUser(const std::string& hostPath, std::string_view name, unsigned timeRemaining) {
  std::ofstream out = openForWriting(hostPath);
  auto r = callerRecord(name, timeRemaining);
  out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  finish(out, hostPath);
}

}  // namespace velgate::bench
