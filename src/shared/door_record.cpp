/*
 * Converts a door between the DoorRecord struct and its fixed 1365-byte form. encode and decode go
 * through the same offset constants and share one helper for the ten command slots, so a field
 * that moves must move in both. recordNameEquals works on the raw bytes instead and depends on the
 * same layout. sampleDoor fills a struct that is ready for encode.
 */
#include "shared/door_record.h"

#include <cstring>
#include <utility>

namespace velgate {

// Takes the raw byte and not the enum, because decode keeps whatever value the record holds. Each
// label is padded to eight characters, and the views point at literals, so they stay valid.
std::string_view dropFileLabel(std::uint8_t doorMode) {
  switch (doorMode) {
    case 0: return "PCB 14  ";
    case 1: return "PCB 12  ";
    case 2: return "Dorinfo ";
    case 3: return "Callinfo";
    case 4: return "WWIV    ";
    default: return "";
  }
}

namespace {

// The commands stand at offsets known when compiling; unrolling the loop lets
// each slot be a fixed-size piece of the fixed-size record.
template <typename Record, typename Each>
void forEachCommandSlot(Record record, Each each) {
  // subspan needs its offset as a template argument, which is why the index comes from a sequence.
  // The comma fold visits the slots in order; slot 9 starts at 85 + 9 * 128 = 1237 and ends at
  // 1365, the end of the record.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (each(I, record.template subspan<DoorRecord::kCommands + I * DoorRecord::kCommandWidth,
                                     DoorRecord::kCommandWidth>()),
     ...);
  }(std::make_index_sequence<DoorRecord::kCommandCount>{});
}

}  // namespace

DoorRecord::Bytes1365 DoorRecord::encode() const {
  // Zeroed first, so a byte that no later line sets still has a defined value.
  Bytes1365 out{};
  std::span<std::uint8_t, kSize> b(out);
  name.encode(b.subspan<kName, Name::kWidth>());
  putI16(b, kMinWait, minWait);
  putI16(b, kPlayLength, playLength);
  putI16(b, kPlaysPerDay, playsPerDay);
  putI16(b, kTimesOpened, timesOpened);
  statisticsName.encode(b.subspan<kStatisticsName, StatisticsName::kWidth>());
  // decode skips both reserved bytes, so other values found there become 0 once a record is
  // decoded and encoded again.
  b[kReserved1] = 0;
  b[kDirectExec] = directExec;
  b[kReserved2] = 0;
  b[kDoorMode] = doorMode;
  outputFile.encode(b.subspan<kOutputFile, OutputFile::kWidth>());
  forEachCommandSlot(b, [&](std::size_t i, Command::Slot slot) { commands[i].encode(slot); });
  return out;
}

DoorRecord DoorRecord::decode(View b) {
  DoorRecord r;
  r.name = Name::decode(b.subspan<kName, Name::kWidth>());
  r.minWait = getI16(b, kMinWait);
  r.playLength = getI16(b, kPlayLength);
  r.playsPerDay = getI16(b, kPlaysPerDay);
  r.timesOpened = getI16(b, kTimesOpened);
  r.statisticsName = StatisticsName::decode(b.subspan<kStatisticsName, StatisticsName::kWidth>());
  r.directExec = b[kDirectExec];
  r.doorMode = b[kDoorMode];
  r.outputFile = OutputFile::decode(b.subspan<kOutputFile, OutputFile::kWidth>());
  forEachCommandSlot(b, [&](std::size_t i, Command::ConstSlot slot) { r.commands[i] = Command::decode(slot); });
  return r;
}

DoorRecord sampleDoor() {
  DoorRecord r;
  r.name = "Gwar23";
  r.minWait = 45;
  r.playLength = 15;
  r.playsPerDay = 3;
  r.timesOpened = 0;
  r.statisticsName = "Global War 2.3";
  r.directExec = 1;
  r.doorMode = static_cast<std::uint8_t>(DropFileKind::Pcb12);
  r.outputFile = "C:\\DOORS\\DORINFO1.DEF";
  const char* cmds[] = {"c:", "cd\\doors\\gwar", "war /r c:\\doors\\dorinfo1.def", "wartop c:\\max\\top\\gwartop.ans",
                        "cd \\max\\top", "ansi2bbs gwartop", "exit"};
  // Slots 7 to 9 keep their default commands.
  for (std::size_t i = 0; i < 7; ++i) r.commands[i] = cmds[i];
  return r;
}

bool recordNameEquals(DoorRecord::View record, std::string_view name) {
  std::size_t len = record[DoorRecord::kName];
  // A damaged length byte such as 238 counts as 8, so the comparison stays within the name and
  // stops before minWait at offset 9. Letter case matters, and a wanted name longer than 8 cannot
  // match.
  if (len > 8) len = 8;
  return len == name.size() && std::memcmp(record.data() + 1, name.data(), len) == 0;
}

}  // namespace velgate
