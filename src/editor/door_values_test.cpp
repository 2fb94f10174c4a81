/*
 * Pins the label texts, default file names and path splitting with tables of cases, and the new
 * door record byte by byte in its encoded form. Mode values 5 and 255 stand for bytes outside the
 * known kinds.
 */
#include "editor/door_values.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/counted_text.h"

namespace velgate {
namespace {

TEST(DoorValues, ModeLabelsAndDefaultFileNames) {
  struct Case {
    std::uint8_t mode;
    std::string_view label, fileName;
  };
  const Case cases[] = {
      {0, "PCB 14  ", "PCBOARD.SYS"}, {1, "PCB 12  ", "PCBOARD.SYS"}, {2, "Dorinfo ", "DORINFO1.DEF"},
      {3, "Callinfo", "CALLINFO.BBS"}, {4, "WWIV    ", "CHAIN.TXT"},  {5, "", "DORINFO1.DEF"},
      {255, "", "DORINFO1.DEF"},
  };
  for (const Case& c : cases) {
    // Cast to int because a uint8_t would be streamed as a character, leaving the mode unreadable
    // in a failure message.
    SCOPED_TRACE(int(c.mode));
    EXPECT_EQ(doorModeLabel(c.mode), c.label);
    EXPECT_EQ(defaultDropFileName(c.mode), c.fileName);
  }
}

TEST(DoorValues, DirectoryPart) {
  struct Case {
    std::string_view path, directory;
  };
  const Case cases[] = {
      {"C:\\DOORS\\DORINFO1.DEF", "C:\\DOORS\\"},
      {"c:\\doors\\gwar\\", "c:\\doors\\gwar\\"},
      {"\\CHAIN.TXT", "\\"},
      {"DORINFO1.DEF", ""},
      {"C:DORINFO1.DEF", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(directoryPart(c.path), c.directory) << c.path;
}

TEST(DoorValues, DirectExecLabel) {
  EXPECT_EQ(directExecLabel(0), "No Exec ");
  EXPECT_EQ(directExecLabel(1), "Autoexec");
  EXPECT_EQ(directExecLabel(2), "Autoexec");
  EXPECT_EQ(directExecLabel(255), "Autoexec");
}

// The new door's 1365 bytes, from the record layout: every byte not listed is 0.
TEST(DoorValues, NewDoorRecordBytes) {
  DoorRecord::Bytes1365 expected{};
  // Texts are stored as a length byte followed by the characters, so "New" takes bytes 0 to 3.
  const std::uint8_t name[] = {3, 'N', 'e', 'w'};
  std::copy(std::begin(name), std::end(name), expected.begin());
  expected[9] = 45;   // minWait
  expected[11] = 15;  // playLength
  expected[13] = 3;   // playsPerDay
  expected[41] = 1;   // doorMode Pcb12
  const std::string output = "c:\\doors\\dorinfo1.def";
  // The length byte is 21 and the path fills bytes 43 to 63.
  expected[42] = static_cast<std::uint8_t>(output.size());
  std::copy(output.begin(), output.end(), expected.begin() + 43);
  EXPECT_EQ(newDoorDefaults().encode(), expected);
}

}  // namespace
}  // namespace velgate
