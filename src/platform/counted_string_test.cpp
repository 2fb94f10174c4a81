#include "platform/counted_string.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace velgate {
namespace {

using Slot5 = std::array<std::uint8_t, 6>;

TEST(CountedString, LongerTextsAreCutToTheCapacity) {
  struct Case {
    std::string_view given;
    std::string_view kept;
  } cases[] = {{"", ""}, {"abc", "abc"}, {"abcde", "abcde"}, {"abcdef", "abcde"}, {"abcdefghij", "abcde"}};
  for (const auto& c : cases) {
    CountedString<5> constructed(c.given);
    EXPECT_EQ(constructed.text(), c.kept) << c.given;
    EXPECT_EQ(constructed.size(), c.kept.size()) << c.given;
    EXPECT_EQ(constructed.empty(), c.kept.empty()) << c.given;
    CountedString<5> assigned = "zz";
    assigned = std::string(c.given);
    EXPECT_EQ(assigned.text(), c.kept) << c.given;
  }
}

TEST(CountedString, EqualityComparesTheKeptText) {
  EXPECT_EQ(CountedString<3>("abcX"), CountedString<3>("abcY"));
  EXPECT_NE(CountedString<3>("ab"), CountedString<3>("abc"));
  EXPECT_EQ(CountedString<3>(), CountedString<3>(""));
}

TEST(CountedString, EncodesLengthThenTextThenZeros) {
  Slot5 slot;
  slot.fill(0xEE);  // what a reused buffer might hold
  CountedString<5>("ab").encode(slot);
  EXPECT_EQ(slot, (Slot5{0x02, 'a', 'b', 0x00, 0x00, 0x00}));
  CountedString<5>("abcdefg").encode(slot);
  EXPECT_EQ(slot, (Slot5{0x05, 'a', 'b', 'c', 'd', 'e'}));
  CountedString<5>().encode(slot);
  EXPECT_EQ(slot, (Slot5{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(CountedString, DecodesOnlyTheCountedBytes) {
  struct Case {
    Slot5 slot;
    std::string_view text;
  } cases[] = {
      {{0x00, 'x', 'y', 'z', 'w', 'v'}, ""},
      {{0x03, 'a', 'b', 'c', 'X', 'Y'}, "abc"},
      {{0x05, 'a', 'b', 'c', 'd', 'e'}, "abcde"},
      {{0x06, 'a', 'b', 'c', 'd', 'e'}, "abcde"},  // a length above the capacity reads as the capacity
      {{0xFF, 'a', 'b', 'c', 'd', 'e'}, "abcde"},
      {{0x02, 0x00, 0xB0, 'c', 'd', 'e'}, std::string_view("\0\xB0", 2)},  // bytes, not C strings
  };
  for (const auto& c : cases) EXPECT_EQ(CountedString<5>::decode(c.slot).text(), c.text) << int(c.slot[0]);
}

TEST(CountedString, SlotOfARecordIsAFixedPiece) {
  // The slot of a record is cut from a fixed-size view of it; a buffer too short
  // for the record is refused before any slot is read.
  std::array<std::uint8_t, 10> record{9, 9, 9, 2, 'h', 'i', 0, 0, 0, 9};
  std::span<const std::uint8_t, 10> fixed = firstBytes<10>(record);
  EXPECT_EQ(CountedString<5>::decode(fixed.subspan<3, 6>()).text(), "hi");
  std::vector<std::uint8_t> shortRecord(record.begin(), record.begin() + 8);
  EXPECT_THROW(firstBytes<10>(shortRecord), std::out_of_range);
}

}  // namespace
}  // namespace velgate
