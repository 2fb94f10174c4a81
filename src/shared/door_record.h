#pragma once
// doors.lck: one 1365-byte DoorRecord per door, no header, record k at k * 1365.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes.h"
#include "platform/counted_string.h"

namespace velgate {

enum class DropFileKind : std::uint8_t { Pcb14 = 0, Pcb12 = 1, Dorinfo = 2, Callinfo = 3, Wwiv = 4 };

// The editor's 8-character label of a kind; "" for a value outside 0..4.
std::string_view dropFileLabel(std::uint8_t doorMode);

struct DoorRecord {
  static constexpr std::size_t kSize = 1365;
  static constexpr std::size_t kCommandCount = 10;

  // Offsets of the fields in the record.
  static constexpr std::size_t kName = 0, kMinWait = 9, kPlayLength = 11, kPlaysPerDay = 13, kTimesOpened = 15,
                               kStatisticsName = 17, kReserved1 = 38, kDirectExec = 39, kReserved2 = 40,
                               kDoorMode = 41, kOutputFile = 42, kCommands = 85, kCommandWidth = 128;

  using Name = CountedString<8>;
  using StatisticsName = CountedString<20>;
  using OutputFile = CountedString<42>;
  using Command = CountedString<127>;
  static_assert(Command::kWidth == kCommandWidth);

  Name name;
  std::int16_t minWait = 45;
  std::int16_t playLength = 15;
  std::int16_t playsPerDay = 3;
  std::int16_t timesOpened = 0;
  StatisticsName statisticsName;
  std::uint8_t directExec = 0;
  std::uint8_t doorMode = static_cast<std::uint8_t>(DropFileKind::Pcb12);
  OutputFile outputFile;
  std::array<Command, kCommandCount> commands;

  using Bytes1365 = std::array<std::uint8_t, kSize>;
  using View = std::span<const std::uint8_t, kSize>;
  Bytes1365 encode() const;
  static DoorRecord decode(View record);
  bool operator==(const DoorRecord&) const = default;
};

// The door the editor writes when it finds no database.
DoorRecord sampleDoor();

// Reading the door name of a record without decoding the rest (the lookup's hot path).
bool recordNameEquals(DoorRecord::View record, std::string_view name);

}  // namespace velgate
