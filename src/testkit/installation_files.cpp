/*
 * Builds the bytes of an installation's files from plain fields, and reads a caller log back into
 * entries. Records start as a string of NULs of the full size, and the put helpers overwrite bytes
 * in place at fixed offsets, so whatever is not set stays 0. Numbers are stored low byte first.
 */
#include "testkit/installation_files.h"

#include <algorithm>

namespace velgate::testing {

namespace {

// Only the low 16 bits are kept: 603 (0x025B) becomes 5B 02, and -25 becomes E7 FF.
void putU16(std::string& b, std::size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Replaces exactly as many bytes as it inserts, so the record keeps its length and later offsets
// don't shift. Longer text is cut at `room`, and no terminator is added.
void putText(std::string& b, std::size_t at, std::string_view s, std::size_t room) {
  b.replace(at, std::min(s.size(), room), s.substr(0, room));
}
// The casts to unsigned char keep a byte such as 0xFF from being sign-extended. The result lies
// between 0 and 65535.
int u16At(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

std::string callerRecordBytes(const CallerFields& c) {
  // The name gets 35 of its 36 bytes, so byte 35 stays NUL. City, phone and password may fill
  // their room up to the next field, leaving no NUL after them.
  std::string b(kCallerRecordSize, '\0');
  putText(b, 0, c.name, 35);
  putText(b, 36, c.city, 57);
  putText(b, 93, c.phone, 17);
  putU16(b, 110, c.timeRemaining);
  putText(b, 112, c.password, 16);
  putU16(b, 128, c.timesCalled);
  b[138] = static_cast<char>(c.flags);
  putU16(b, 140, c.privilege);
  b[174] = static_cast<char>(c.screenWidth);
  b[175] = static_cast<char>(c.screenLength);
  return b;
}

std::string velgateConfigText(std::string_view bbsName, std::string_view sysopFirstName,
                              std::string_view sysopLastName, std::string_view maximusDirectory,
                              std::string_view velgateDirectory) {
  std::string text;
  for (std::string_view line : {bbsName, sysopFirstName, sysopLastName, maximusDirectory, velgateDirectory}) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

std::string doorBytes(const DoorRecord& door) {
  const auto raw = door.encode();
  return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
}

// The records follow one another with no header or separator.
std::string doorBytes(const std::vector<DoorRecord>& doors) {
  std::string bytes;
  for (const DoorRecord& d : doors) bytes += doorBytes(d);
  return bytes;
}

std::string callerLogEntryBytes(const CallerLogEntry& e) {
  std::string b(kCallerLogEntrySize, '\0');
  // The length byte is taken from its own field, not from the key's size, so a short key still
  // goes out with 35 by default.
  b[0] = static_cast<char>(e.lengthByte);
  putText(b, 1, e.key, 35);
  putU16(b, 36, e.lastMonth);
  putU16(b, 38, e.lastDay);
  putU16(b, 40, e.lastHour);
  putU16(b, 42, e.lastMinute);
  // Split as unsigned, low byte first: 300 plays become 2C 01 00 00.
  const auto total = static_cast<std::uint32_t>(e.totalPlays);
  for (std::size_t i = 0; i < 4; ++i) b[44 + i] = static_cast<char>((total >> (8 * i)) & 0xFF);
  putU16(b, 48, e.playsToday);
  return b;
}

std::vector<CallerLogEntry> parseCallerLog(std::string_view bytes) {
  std::vector<CallerLogEntry> out;
  // A partial entry at the end is dropped: 120 bytes give two entries, and the last 20 are
  // ignored.
  for (std::size_t at = 0; at + kCallerLogEntrySize <= bytes.size(); at += kCallerLogEntrySize) {
    CallerLogEntry e;
    e.lengthByte = static_cast<unsigned char>(bytes[at]);
    const std::string_view name = bytes.substr(at + 1, 35);
    // The key ends at the first NUL; without one, find gives npos and all 35 bytes are kept.
    e.key = std::string(name.substr(0, name.find('\0')));
    e.lastMonth = u16At(bytes, at + 36);
    e.lastDay = u16At(bytes, at + 38);
    e.lastHour = u16At(bytes, at + 40);
    e.lastMinute = u16At(bytes, at + 42);
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < 4; ++i)
      total |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 44 + i])) << (8 * i);
    e.totalPlays = static_cast<std::int32_t>(total);
    // The cast brings the sign back, so a stored FF FF reads as -1; the date and time fields above
    // stay unsigned.
    e.playsToday = static_cast<std::int16_t>(u16At(bytes, at + 48));
    out.push_back(e);
  }
  return out;
}

}  // namespace velgate::testing
