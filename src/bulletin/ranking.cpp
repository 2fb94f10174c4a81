#include "bulletin/ranking.h"

#include "shared/door_record.h"

namespace velgate {

std::size_t DoorRanking::slotFor(std::int16_t timesOpened) const {
  // The table is sorted, so a full one whose last count is not smaller takes
  // nothing: the common case in a large database, settled in one comparison.
  if (used_ == kRows && entry(kRows - 1).timesOpened >= timesOpened) return kRows;
  for (std::size_t i = 0; i < used_; ++i)
    if (entry(i).timesOpened < timesOpened) return i;
  return used_;  // kRows when the door does not make the table
}

void DoorRanking::place(std::size_t slot, std::int16_t timesOpened, std::span<const std::uint8_t> door) {
  // The entry put in: a free one while the table fills, else the one that falls out.
  const std::size_t last = used_ < kRows ? used_ : kRows - 1;
  const std::uint8_t taken = order_[last];
  for (std::size_t i = last; i > slot; --i) order_[i] = order_[i - 1];
  order_[slot] = taken;
  RankEntry& entry = entries_[taken];
  const auto record = door.first<DoorRecord::kSize>();
  entry.name.assign(record.subspan<DoorRecord::kName, DoorRecord::Name::kWidth>());
  entry.timesOpened = timesOpened;
  entry.description.assign(record.subspan<DoorRecord::kStatisticsName, DoorRecord::StatisticsName::kWidth>());
  if (used_ < kRows) ++used_;
}

void DoorRanking::addRecord(ConstBytes record) {
  ++seen_;
  const std::span<const std::uint8_t, DoorRecord::kSize> door = firstBytes<DoorRecord::kSize>(record);
  std::int16_t count = getI16(door, DoorRecord::kTimesOpened);
  std::size_t slot = slotFor(count);
  if (slot >= kRows) return;
  place(slot, count, door);
}

DoorRanking rankDoorDatabase(const File& database) {
  DoorRanking ranking;
  RecordScanner scan(database, DoorRecord::kSize);
  ConstBytes record;
  while (scan.nextView(record)) ranking.addRecord(record);
  return ranking;
}

}  // namespace velgate
