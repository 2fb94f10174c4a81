#include "runner/mbf.h"

#include <bit>
#include <cmath>

namespace velgate {

std::array<std::uint8_t, 4> mbfSingle(double value) {
  if (std::isnan(value)) value = 0.0;
  bool negative = std::signbit(value);
  float f = static_cast<float>(value);  // rounds; out-of-range values become infinities
  auto bits = std::bit_cast<std::uint32_t>(f);
  std::uint32_t ieeeExponent = (bits >> 23) & 0xFF;
  std::uint32_t mantissa = bits & 0x7FFFFF;
  // IEEE keeps the leading 1 before the point with bias 127; MBF puts it after the
  // point with bias 128: the same mantissa bits, exponent larger by 2.
  if (ieeeExponent == 0) return {0, 0, 0, 0};
  std::uint32_t exponent = ieeeExponent + 2;
  if (ieeeExponent == 0xFF || exponent > 0xFF) {
    exponent = 0xFF;
    mantissa = 0x7FFFFF;
  }
  return {static_cast<std::uint8_t>(mantissa & 0xFF), static_cast<std::uint8_t>((mantissa >> 8) & 0xFF),
          static_cast<std::uint8_t>(((mantissa >> 16) & 0x7F) | (negative ? 0x80 : 0)),
          static_cast<std::uint8_t>(exponent)};
}

}  // namespace velgate
