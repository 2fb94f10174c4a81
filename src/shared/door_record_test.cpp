#include "shared/door_record.h"

#include <gtest/gtest.h>

#include "platform/run_error.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using Record = std::array<std::uint8_t, 1365>;

// Places a counted text (length byte, then the characters) at an offset.
void counted(Record& r, std::size_t at, std::string_view text) {
  r[at] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) r[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

// The sample door, byte by byte from the record layout.
Record sampleBytes() {
  Record r{};
  counted(r, 0, "Gwar23");
  r[9] = 45;   // minWait
  r[11] = 15;  // playLength
  r[13] = 3;   // playsPerDay
  r[15] = 0;   // timesOpened
  counted(r, 17, "Global War 2.3");
  r[39] = 1;  // directExec
  r[41] = 1;  // doorMode Pcb12
  counted(r, 42, "C:\\DOORS\\DORINFO1.DEF");
  const char* cmds[] = {"c:", "cd\\doors\\gwar", "war /r c:\\doors\\dorinfo1.def", "wartop c:\\max\\top\\gwartop.ans",
                        "cd \\max\\top", "ansi2bbs gwartop", "exit"};
  for (std::size_t i = 0; i < 7; ++i) counted(r, 85 + 128 * i, cmds[i]);
  return r;
}

TEST(DoorRecord, SampleDoorGoldenBytes) {
  Record expected = sampleBytes();
  auto got = sampleDoor().encode();
  EXPECT_EQ(testing::hex(asText(got)), testing::hex(asText(expected)));
  EXPECT_EQ(DoorRecord::decode(expected), sampleDoor());
}

TEST(DoorRecord, DecodesEveryFieldAtItsOffset) {
  Record r{};
  for (auto& b : r) b = 0xEE;  // slack bytes hold whatever the writer had
  counted(r, 0, "TW2002");
  r[9] = 0x34; r[10] = 0x12;    // 0x1234
  r[11] = 0xFF; r[12] = 0xFF;   // -1
  r[13] = 0x63; r[14] = 0x00;   // 99
  r[15] = 0xFF; r[16] = 0x7F;   // 32767
  counted(r, 17, "Trade Wars");
  r[39] = 7;
  r[41] = 4;
  counted(r, 42, "D:\\TW\\CHAIN.TXT");
  counted(r, 85 + 128 * 9, "last command");
  r[85 + 128 * 3] = 0;  // an empty command among junk
  DoorRecord d = DoorRecord::decode(r);
  EXPECT_EQ(d.name.text(), "TW2002");
  EXPECT_EQ(d.minWait, 0x1234);
  EXPECT_EQ(d.playLength, -1);
  EXPECT_EQ(d.playsPerDay, 99);
  EXPECT_EQ(d.timesOpened, 32767);
  EXPECT_EQ(d.statisticsName.text(), "Trade Wars");
  EXPECT_EQ(d.directExec, 7);
  EXPECT_EQ(d.doorMode, 4);
  EXPECT_EQ(d.outputFile.text(), "D:\\TW\\CHAIN.TXT");
  EXPECT_EQ(d.commands[9].text(), "last command");
  EXPECT_EQ(d.commands[3].text(), "");
  EXPECT_EQ(d.commands[0].text(), std::string(127, '\xEE'));  // length byte EE (238) is cut to 127
}

TEST(DropFileKind, Labels) {
  EXPECT_EQ(dropFileLabel(0), "PCB 14  ");
  EXPECT_EQ(dropFileLabel(1), "PCB 12  ");
  EXPECT_EQ(dropFileLabel(2), "Dorinfo ");
  EXPECT_EQ(dropFileLabel(3), "Callinfo");
  EXPECT_EQ(dropFileLabel(4), "WWIV    ");
  EXPECT_EQ(dropFileLabel(5), "");
}

}  // namespace
}  // namespace velgate
