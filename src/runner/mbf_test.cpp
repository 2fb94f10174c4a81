#include "runner/mbf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velgate {
namespace {

struct MbfCase {
  double value;
  std::array<std::uint8_t, 4> bytes;
};

TEST(MbfSingle, EncodesByTable) {
  const MbfCase cases[] = {
      {0.0, {0x00, 0x00, 0x00, 0x00}},
      {-0.0, {0x00, 0x00, 0x00, 0x00}},
      {1.0, {0x00, 0x00, 0x00, 0x81}},
      {-1.0, {0x00, 0x00, 0x80, 0x81}},
      {0.5, {0x00, 0x00, 0x00, 0x80}},
      {900.0, {0x00, 0x00, 0x61, 0x8A}},
      {-900.0, {0x00, 0x00, 0xE1, 0x8A}},
      // 36187 = 8D5Bh: the bits after the leading 1 are 0D5Bh, shifted up by 8.
      {36187.0, {0x00, 0x5B, 0x0D, 0x90}},
      // 86399 = 1517Fh, the last second of a day.
      {86399.0, {0x80, 0xBF, 0x28, 0x91}},
      // 0.1 is rounded to the nearest single (3DCCCCCDh), not cut.
      {0.1, {0xCD, 0xCC, 0x4C, 0x7D}},
  };
  for (const auto& c : cases) EXPECT_EQ(mbfSingle(c.value), c.bytes) << c.value;
}

TEST(MbfSingle, TakesIntegers) {
  std::int32_t seconds = 86399;
  EXPECT_EQ(mbfSingle(seconds), (std::array<std::uint8_t, 4>{0x80, 0xBF, 0x28, 0x91}));
}

TEST(MbfSingle, OutOfRangeValuesSaturateOrVanish) {
  const std::array<std::uint8_t, 4> largest{0xFF, 0xFF, 0x7F, 0xFF};
  const std::array<std::uint8_t, 4> largestNegative{0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(mbfSingle(3.0e38), largest);
  EXPECT_EQ(mbfSingle(std::numeric_limits<double>::infinity()), largest);
  EXPECT_EQ(mbfSingle(-std::numeric_limits<double>::infinity()), largestNegative);
  EXPECT_EQ(mbfSingle(1.0e-45), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(mbfSingle(std::nan("")), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace velgate
