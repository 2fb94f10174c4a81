#include "runner/run_state.h"

#include <algorithm>
#include <cstring>

namespace velgate {

namespace {
// A NUL-terminated array: up to the first NUL, cut to `capacity`.
std::string cText(ConstBytes b, std::size_t at, std::size_t width, std::size_t capacity) {
  // The search for the NUL stays within the field's own `width` bytes: a name filling all 36 is
  // taken whole and does not run on into the city.
  std::string_view s = asText(b.subspan(at, width));
  std::size_t nul = s.find('\0');
  if (nul != std::string_view::npos) s = s.substr(0, nul);
  return std::string(s.substr(0, std::min(s.size(), capacity)));
}
}  // namespace

CallerLayout callerLayoutOfSize(std::int64_t fileSize) {
  if (fileSize == CallerRecord::kMaximus3UnixSize) return CallerLayout::maximus3Unix;
  if (fileSize >= CallerRecord::kMaximus3DosSize) return CallerLayout::maximus3Dos;
  return CallerLayout::maximus2;
}

namespace {
// The offsets of the fields that move between the packed record and the Unix
// port's: from the help level on, its compiler puts the reserved word after
// it on an even offset (one byte on) and every later word, and what follows
// it, two bytes on.
struct CallerOffsets {
  std::size_t video, bits, flags, privilege, lastCallDate, minutesToday, word166, word168, screenWidth, screenLength;
};
constexpr CallerOffsets kPackedOffsets{133, 135, 138, 140, 142, 162, 166, 168, 174, 175};
constexpr CallerOffsets kUnixOffsets{134, 136, 140, 142, 144, 164, 168, 170, 176, 177};
}  // namespace

CallerRecord CallerRecord::decode(std::span<const std::uint8_t, kSize> b, CallerLayout layout) {
  const bool unixPort = layout == CallerLayout::maximus3Unix;
  const bool maximus3 = layout != CallerLayout::maximus2;
  const CallerOffsets& at = unixPort ? kUnixOffsets : kPackedOffsets;
  CallerRecord c;
  c.name = cText(b, 0, 36, 36);
  std::copy_n(b.begin(), 36, c.rawName.begin());
  c.city = cText(b, 36, 36, 36);
  c.alias = cText(b, 72, 21, 21);
  c.phone = cText(b, 93, 15, 15);
  c.lastReadMessage = getU16(b, 108);
  c.timeRemaining = getU16(b, 110);
  c.password = cText(b, 112, 16, 16);
  c.timesCalled = getU16(b, 128);
  // The packed record's word here takes the reserved byte after the help
  // level with it; in the Unix port's that byte is padding.
  c.helpLevel = unixPort ? static_cast<std::int16_t>(b[130]) : getI16(b, 130);
  c.flags = b[at.flags];
  c.privilege = getI16(b, at.privilege);
  std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at.lastCallDate), kLastCallDateSize, c.lastCallDate.begin());
  c.minutesToday = getU16(b, at.minutesToday);
  c.word166 = getU16(b, at.word166);
  c.word168 = getU16(b, at.word168);
  c.screenWidth = b[at.screenWidth];
  c.screenLength = b[at.screenLength];
  if (maximus3) {
    c.video = b[at.video];
    if ((b[at.bits] & kPasswordEncrypted) != 0) c.password.clear();
  }
  return c;
}

std::string_view privilegeText(std::int16_t privilege) {
  switch (privilege) {
    case 2: return "30";
    case 8: return "80";
    case 10: return "100";
    default: return "5";
  }
}

std::string securityText(const CallerRecord& caller) {
  // Presence decides, not the value: a level of 0 gives "0" and does not fall back to the
  // privilege.
  if (caller.securityLevel) return std::to_string(*caller.securityLevel);
  return std::string(privilegeText(caller.privilege));
}

DoorUserEntry DoorUserEntry::fresh(const CallerRecord& caller) {
  DoorUserEntry e;
  e.callerName[0] = 35;
  // The length byte takes one of the 36 places, so the name's last raw byte is dropped.
  std::copy_n(caller.rawName.begin(), 35, e.callerName.begin() + 1);
  return e;
}

DoorUserEntry DoorUserEntry::decode(std::span<const std::uint8_t, kSize> b) {
  DoorUserEntry e;
  std::copy_n(b.begin(), 36, e.callerName.begin());
  e.lastMonth = getU16(b, 36);
  e.lastDay = getU16(b, 38);
  e.lastHour = getU16(b, 40);
  e.lastMinute = getU16(b, 42);
  e.totalPlays = getI32(b, 44);
  e.playsToday = getI16(b, 48);
  return e;
}

// The fields fill the entry without gaps (36 + 4 * 2 + 4 + 2 = 50), so a decoded entry that is not
// changed encodes to the same bytes.
std::array<std::uint8_t, DoorUserEntry::kSize> DoorUserEntry::encode() const {
  std::array<std::uint8_t, kSize> out{};
  Bytes b(out);
  std::copy(callerName.begin(), callerName.end(), out.begin());
  putU16(b, 36, lastMonth);
  putU16(b, 38, lastDay);
  putU16(b, 40, lastHour);
  putU16(b, 42, lastMinute);
  putI32(b, 44, totalPlays);
  putI16(b, 48, playsToday);
  return out;
}

std::string DoorUserEntry::key() const {
  // The clamp keeps a stored length byte above 35 from reaching past the array. The length alone
  // does not end the text, as fresh() writes 35 for any name.
  std::size_t len = std::min<std::size_t>(callerName[0], 35);
  std::string_view s(reinterpret_cast<const char*>(callerName.data() + 1), len);
  std::size_t nul = s.find('\0');
  return std::string(nul == std::string_view::npos ? s : s.substr(0, nul));
}

// Pads but never cuts: 7 gives "07", 2024 stays "2024", hence the % 100 in stampText.
std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

std::string clockText(Clock& clock) {
  DateTime t = clock.now();
  return twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

std::string loginClockText(Clock& clock) {
  DateTime t = clock.now();
  int hour = t.hour, minute = t.minute;
  if (minute < 5) {
    hour -= 1;
    minute += 55;
  } else {
    minute -= 5;
  }
  return twoDigits(hour) + ":" + twoDigits(minute);
}

std::string stampText(Clock& clock) {
  DateTime t = clock.now();
  std::string year = twoDigits(t.year % 100);
  return twoDigits(t.hour) + ":" + twoDigits(t.minute) + " " + twoDigits(t.month) + "/" + twoDigits(t.day) + "/" + year;
}

const std::array<std::string_view, 13> monthNames = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace velgate
