#pragma once
// The door ranking behind the bulletin: doors by timesOpened, largest first,
// doors with equal counts in the order they stand in the database.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/bytes.h"
#include "platform/files.h"

namespace velgate {

// A counted text slot kept inline, so that moving entries about while ranking
// a large database costs no allocation.
template <std::size_t N>
struct SlotText {
  std::uint8_t length = 0;
  std::array<char, N> bytes{};

  // From a CountedString slot of N + 1 bytes; a length above N is read as N.
  static SlotText decode(std::span<const std::uint8_t, N + 1> slot) {
    SlotText t;
    t.assign(slot);
    return t;
  }
  // The same in place: in a database in ascending order every door is put in the table.
  void assign(std::span<const std::uint8_t, N + 1> slot) {
    length = static_cast<std::uint8_t>(std::min<std::size_t>(slot[0], N));
    std::memcpy(bytes.data(), slot.data() + 1, N);
  }
  std::string_view text() const { return {bytes.data(), length}; }
};

struct RankEntry {
  SlotText<8> name;
  std::int16_t timesOpened = 0;
  SlotText<20> description;
};

// Only the rows the bulletin shows are kept. A door that falls below the last
// of them can never climb back (later doors only push entries down), so this
// bounded insertion yields the same top rows as ranking every door, while memory
// stays the same for a database of any size.
class DoorRanking {
 public:
  static constexpr std::size_t kRows = 15;

  // A 1365-byte door record, in database order: it goes before the first kept
  // entry whose count is strictly smaller, else after the last if there is
  // room. Its texts are decoded only when it makes the table. A record shorter
  // than 1365 bytes throws std::out_of_range.
  void addRecord(ConstBytes record);

  // Entries 0..kRows-1; those past used() are empty (no name, count 0, no description).
  const RankEntry& entry(std::size_t i) const { return entries_[order_[i]]; }
  std::size_t used() const { return used_; }
  std::int64_t doorsSeen() const { return seen_; }

 private:
  std::size_t slotFor(std::int16_t timesOpened) const;
  void place(std::size_t slot, std::int16_t timesOpened, std::span<const std::uint8_t> door);
  // The entries stay where they were put; the table's order is kept as their
  // indices, so a door that makes the table moves a few bytes, not the entries
  // below it (in a database in ascending order every door makes the table).
  std::array<RankEntry, kRows> entries_{};
  std::array<std::uint8_t, kRows> order_ = [] {
    std::array<std::uint8_t, kRows> identity{};
    for (std::size_t i = 0; i < kRows; ++i) identity[i] = static_cast<std::uint8_t>(i);
    return identity;
  }();
  std::size_t used_ = 0;
  std::int64_t seen_ = 0;
};

// Ranks every record of an open door database, streaming it from record 0. A
// partial last record is run-time error 100.
DoorRanking rankDoorDatabase(const File& database);

}  // namespace velgate
