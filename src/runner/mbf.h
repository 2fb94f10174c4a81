#pragma once
// Microsoft Binary Format single precision, the number format of BASIC-era
// programs that PCBOARD.SYS readers still expect.
#include <array>
#include <cstdint>

namespace velgate {

// Bytes 0-2 hold the mantissa, least significant first, with the sign in the top
// bit of byte 2 (the hidden leading 1 is not stored); byte 3 is the exponent,
// biased so that 1.0 is 81h; 0 is four zero bytes. The value is first rounded to
// IEEE single precision, so integers up to 2^24 are exact. Magnitudes below the
// smallest IEEE normal single give 0, as does NaN; those above the largest MBF
// number (and infinities) give the largest of their sign.
std::array<std::uint8_t, 4> mbfSingle(double value);

}  // namespace velgate
