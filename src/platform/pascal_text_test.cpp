/*
 * Runs tables of literal cases through the 1-based text functions and the 16-bit wrap, comparing
 * each result with the value written beside its input. Rows cover ordinary positions, both ends of
 * the text and the extremes of int. The functions that edit in place get a fresh string for every
 * row, and two separate calls cover a source that views its own target.
 */
#include "platform/pascal_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace velgate {
namespace {

// For index 4 and count 10 the start offset is 3 and min(10, 6 - 3) leaves 3 characters, "def".
// Index 7 gives offset 6 and length 0, which substr still accepts.
TEST(PascalCopy, ClampsEveryIndexAndCount) {
  struct Case {
    std::string_view s;
    int index, count;
    std::string_view copied;
  } cases[] = {
      {"abcdef", 1, 3, "abc"},
      {"abcdef", 3, 2, "cd"},
      {"abcdef", 6, 1, "f"},
      {"abcdef", 4, 10, "def"},          // count beyond the end
      {"abcdef", 2, INT_MAX, "bcdef"},   // no overflow in index + count
      {"abcdef", 0, 2, "ab"},            // index 0 counts from 1
      {"abcdef", -5, 2, "ab"},
      {"abcdef", INT_MIN, 3, "abc"},
      {"abcdef", 7, 1, ""},              // just past the end
      {"abcdef", INT_MAX, 1, ""},
      {"abcdef", 2, 0, ""},
      {"abcdef", 2, -1, ""},
      {"abcdef", 2, INT_MIN, ""},
      {"", 1, 1, ""},
      {"", 0, 5, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pascalCopy(c.s, c.index, c.count), c.copied) << c.s << " " << c.index << " " << c.count;
}

// The result is a 0-based offset plus 1, which leaves 0 free to mean not found. The empty sub has
// its own rows because a plain find would report offset 0, and so position 1.
TEST(PascalPos, FirstOccurrenceOneBased) {
  struct Case {
    std::string_view sub, s;
    int pos;
  } cases[] = {
      {"a", "abc", 1},   {"c", "abc", 3},   {"bc", "abcbc", 2}, {"abc", "abc", 1},
      {"abcd", "abc", 0}, {"x", "abc", 0},  {"", "abc", 0},     {"", "", 0},
      {"a", "", 0},      {"B", "abc", 0},  // case matters
  };
  for (const auto& c : cases) EXPECT_EQ(pascalPos(c.sub, c.s), c.pos) << c.sub << " in " << c.s;
}

// Unlike the copy, an index below 1 does not count from 1 here: index 0 with count 2 leaves the
// whole text, where the copy returns "ab".
TEST(PascalDelete, RemovesOnlyWhatIsThere) {
  struct Case {
    std::string_view s;
    int index, count;
    std::string_view left;
  } cases[] = {
      {"abcdef", 1, 2, "cdef"},
      {"abcdef", 3, 2, "abef"},
      {"abcdef", 6, 1, "abcde"},
      {"abcdef", 4, 10, "abc"},       // count beyond the end
      {"abcdef", 2, INT_MAX, "a"},
      {"abcdef", 0, 2, "abcdef"},     // index 0 deletes nothing
      {"abcdef", -1, 2, "abcdef"},
      {"abcdef", INT_MIN, INT_MAX, "abcdef"},
      {"abcdef", 7, 1, "abcdef"},     // past the end
      {"abcdef", INT_MAX, 1, "abcdef"},
      {"abcdef", 2, 0, "abcdef"},
      {"abcdef", 2, -3, "abcdef"},
      {"", 1, 1, ""},
  };
  for (const auto& c : cases) {
    std::string s(c.s);
    pascalDelete(s, c.index, c.count);
    EXPECT_EQ(s, c.left) << c.s << " " << c.index << " " << c.count;
  }
}

// The capacity cuts the finished text from the right: XY at 2 in abc builds aXYbc, and 4
// characters of it are aXYb.
TEST(PascalInsert, PlacesAndCutsTheResult) {
  struct Case {
    std::string_view source, s;
    int index;
    std::size_t capacity;
    std::string_view result;
  } cases[] = {
      {"XY", "abc", 1, kNoCapacity, "XYabc"},
      {"XY", "abc", 2, kNoCapacity, "aXYbc"},
      {"XY", "abc", 3, kNoCapacity, "abXYc"},
      {"XY", "abc", 4, kNoCapacity, "abcXY"},       // one past the end appends
      {"XY", "abc", 99, kNoCapacity, "abcXY"},      // far past the end too
      {"XY", "abc", INT_MAX, kNoCapacity, "abcXY"},
      {"XY", "abc", 0, kNoCapacity, "XYabc"},       // index 0 means 1
      {"XY", "abc", INT_MIN, kNoCapacity, "XYabc"},
      {"", "abc", 2, kNoCapacity, "abc"},
      {"XY", "", 5, kNoCapacity, "XY"},
      {"XY", "abc", 2, 4, "aXYb"},                  // cut as string[4] holds it
      {"XY", "abcd", 5, 4, "abcd"},                 // nothing fits after a full string
      {"XYZ", "ab", 1, 2, "XY"},
      {"XY", "abc", 2, 0, ""},
  };
  for (const auto& c : cases) {
    std::string s(c.s);
    pascalInsert(c.source, s, c.index, c.capacity);
    EXPECT_EQ(s, c.result) << c.source << " into " << c.s << " at " << c.index;
  }
}

TEST(PascalInsert, SourceMayBeTheTargetItself) {
  std::string s = "abc";
  // The source views s itself, so the pieces a, abc and bc must be joined before s is overwritten.
  pascalInsert(s, s, 2);
  EXPECT_EQ(s, "aabcbc");
  std::string t = "abcdef";
  // def before abcdef makes nine characters, and the capacity of 8 drops the last f.
  pascalInsert(std::string_view(t).substr(3), t, 1, 8);
  EXPECT_EQ(t, "defabcde");
}

// 65541 is 65536 + 5, so 5 remains; -32769 has the low bits 0x7FFF and becomes 32767.
TEST(Wrap16, KeepsTheLowSixteenBits) {
  struct Case {
    int value;
    std::int16_t wrapped;
  } cases[] = {
      {0, 0},           {1, 1},           {-1, -1},         {32767, 32767},  {32767 + 1, -32768},
      {-32768, -32768}, {-32768 - 1, 32767}, {65535, -1},    {65536, 0},      {65536 + 5, 5},
      {INT_MAX, -1},    {INT_MIN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap16(c.value), c.wrapped) << c.value;
  static_assert(wrap16(32768) == -32768);
}

}  // namespace
}  // namespace velgate
