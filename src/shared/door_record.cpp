#include "shared/door_record.h"

#include <cstring>

namespace velgate {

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

DoorRecord::Bytes1365 DoorRecord::encode() const {
  Bytes1365 out{};
  Bytes b(out);
  name.encode(b.subspan(kName, 9));
  putI16(b, kMinWait, minWait);
  putI16(b, kPlayLength, playLength);
  putI16(b, kPlaysPerDay, playsPerDay);
  putI16(b, kTimesOpened, timesOpened);
  statisticsName.encode(b.subspan(kStatisticsName, 21));
  b[kReserved1] = 0;
  b[kDirectExec] = directExec;
  b[kReserved2] = 0;
  b[kDoorMode] = doorMode;
  outputFile.encode(b.subspan(kOutputFile, 43));
  for (std::size_t i = 0; i < kCommandCount; ++i) commands[i].encode(b.subspan(kCommands + i * kCommandWidth, kCommandWidth));
  return out;
}

DoorRecord DoorRecord::decode(View b) {
  DoorRecord r;
  r.name = CountedString<8>::decode(b.subspan(kName, 9));
  r.minWait = getI16(b, kMinWait);
  r.playLength = getI16(b, kPlayLength);
  r.playsPerDay = getI16(b, kPlaysPerDay);
  r.timesOpened = getI16(b, kTimesOpened);
  r.statisticsName = CountedString<20>::decode(b.subspan(kStatisticsName, 21));
  r.directExec = b[kDirectExec];
  r.doorMode = b[kDoorMode];
  r.outputFile = CountedString<42>::decode(b.subspan(kOutputFile, 43));
  for (std::size_t i = 0; i < kCommandCount; ++i)
    r.commands[i] = CountedString<127>::decode(b.subspan(kCommands + i * kCommandWidth, kCommandWidth));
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
  for (std::size_t i = 0; i < 7; ++i) r.commands[i] = cmds[i];
  return r;
}

bool recordNameEquals(DoorRecord::View record, std::string_view name) {
  std::size_t len = record[DoorRecord::kName];
  if (len > 8) len = 8;
  return len == name.size() && std::memcmp(record.data() + 1, name.data(), len) == 0;
}

}  // namespace velgate
