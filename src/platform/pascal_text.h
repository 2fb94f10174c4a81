#pragma once
// The string and integer rules the DOS programs were written with. String
// positions are 1-based, and no index or count, however far out of range, is an
// error: each function clamps to the text that is there instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velgate {

// `count` characters from position `index`. An index below 1 counts from 1; an
// index past the end, or a count of 0 or less, gives ""; a count reaching past
// the end gives the rest.
std::string pascalCopy(std::string_view s, int index, int count);

// Position (1-based) of the first occurrence of `sub` in `s`; 0 when there is
// none, and 0 for an empty `sub`.
int pascalPos(std::string_view sub, std::string_view s) noexcept;

// Removes `count` characters from position `index` in place. An index below 1
// or past the end, or a count of 0 or less, removes nothing; a count reaching
// past the end removes the rest.
void pascalDelete(std::string& s, int index, int count);

// No capacity: the result keeps every character.
inline constexpr std::size_t kNoCapacity = std::string::npos;

// Inserts `source` into `s` before position `index`: an index below 1 inserts
// at the front, one past the end appends. The result is cut to `capacity`
// characters, as an insert into a string of that declared length is.
void pascalInsert(std::string_view source, std::string& s, int index, std::size_t capacity = kNoCapacity);

// The low 16 bits of `v` as a two's-complement integer: positions and counters
// that were 16-bit integers wrap as they did (32767 + 1 is -32768).
constexpr std::int16_t wrap16(int v) noexcept { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

}  // namespace velgate
