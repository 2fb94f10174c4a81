/*
 * Finds the UTC offset of an instant from the bytes of a TZif file, from a POSIX TZ rule, or from
 * both. TimeZone::parse() checks the file's counts against its size before it reads the tables,
 * and hands the footer text to PosixTimeZone::parse(). A lookup then searches the sorted
 * transitions, and from the last one on asks the footer's rule, which works out the two changes of
 * the year in question. The civil date functions at the middle turn days into dates and back for
 * that. Whatever cannot be read or told comes out as nullopt.
 */
#include "platform/time_zone.h"

#include <algorithm>
#include <limits>

namespace velgate {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

bool isLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int monthLength(std::int64_t year, int month) {
  static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : lengths[month - 1];
}

// Rounds down where C++ division rounds toward zero: -1 / 86400 is 0, but the second before the
// epoch belongs to day -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// --- POSIX TZ text ---

class TzText {
 public:
  explicit TzText(std::string_view s) : s_(s) {}
  bool atEnd() const { return pos_ == s_.size(); }
  char peek() const { return atEnd() ? '\0' : s_[pos_]; }
  bool take(char c) {
    // peek() gives '\0' at the end, so the atEnd() test keeps take('\0') from matching there and
    // stepping past the text.
    if (peek() != c || atEnd()) return false;
    ++pos_;
    return true;
  }

  // A zone name: three or more letters, or <...> of letters, digits, '+' and '-'.
  bool name() {
    // Counts the characters without the brackets, so "<AB>" is too short.
    std::size_t length = 0;
    if (take('<')) {
      while (!atEnd() && s_[pos_] != '>') {
        char c = s_[pos_];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-') return false;
        ++pos_;
        ++length;
      }
      if (!take('>')) return false;
    } else {
      while (!atEnd() && isAlpha(s_[pos_])) {
        ++pos_;
        ++length;
      }
    }
    return length >= 3;
  }

  // [+|-]hh[:mm[:ss]] with hh at most maxHours; the sign of the text is kept.
  std::optional<std::int32_t> signedTime(int maxHours) {
    int sign = 1;
    if (take('-')) {
      sign = -1;
    } else {
      take('+');
    }
    // Three digits, because a rule's time of day may run to 167 hours; the caller's maxHours
    // narrows that for zone offsets.
    auto hours = number(3);
    if (!hours || *hours > maxHours) return std::nullopt;
    std::int32_t seconds = *hours * 3600;
    if (take(':')) {
      auto minutes = number(2);
      if (!minutes || *minutes > 59) return std::nullopt;
      seconds += *minutes * 60;
      if (take(':')) {
        auto secs = number(2);
        if (!secs || *secs > 59) return std::nullopt;
        seconds += *secs;
      }
    }
    // The sign covers the whole time: "-5:30" is -(18000 + 1800) = -19800.
    return sign * seconds;
  }

  std::optional<int> number(int maxDigits) {
    int value = 0, digits = 0;
    while (!atEnd() && isDigit(s_[pos_]) && digits < maxDigits) {
      value = value * 10 + (s_[pos_] - '0');
      ++pos_;
      ++digits;
    }
    // A digit left over after maxDigits is a failure, not the start of the next field. The limit
    // also keeps `value` far from overflow on endless digits.
    if (digits == 0 || (!atEnd() && isDigit(s_[pos_]))) return std::nullopt;
    return value;
  }

 private:
  static bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// --- TZif bytes ---

class Bytes {
 public:
  // The accessors check no bounds, so a caller must first know that the bytes are there.
  explicit Bytes(std::string_view b) : b_(b) {}
  std::size_t size() const { return b_.size(); }
  std::uint8_t u8(std::size_t at) const { return static_cast<std::uint8_t>(b_[at]); }
  // Big-endian, as TZif stores its numbers: 00 00 0E 10 is 3600.
  std::uint32_t u32(std::size_t at) const {
    return std::uint32_t{u8(at)} << 24 | std::uint32_t{u8(at + 1)} << 16 | std::uint32_t{u8(at + 2)} << 8 |
           std::uint32_t{u8(at + 3)};
  }
  std::int64_t time(std::size_t at, std::size_t width) const {
    // The cast to a signed type makes 32-bit times before 1970 negative when they widen.
    if (width == 4) return static_cast<std::int32_t>(u32(at));
    return static_cast<std::int64_t>(std::uint64_t{u32(at)} << 32 | u32(at + 4));
  }
  std::string_view view(std::size_t at, std::size_t n) const { return b_.substr(at, n); }

 private:
  std::string_view b_;
};

// Four bytes of magic, one of version, 15 unused, then six counts of four bytes: 4 + 1 + 15 + 24.
constexpr std::size_t headerSize = 44;

struct Header {
  char version;
  // In the order of the file, which readHeader() relies on to fill them by position.
  std::uint64_t isUtCount, isStdCount, leapCount, timeCount, typeCount, charCount;

  // All counts are below 2^32, so the sum cannot wrap in 64 bits.
  std::uint64_t blockSize(std::uint64_t timeWidth) const {
    // One type of six bytes, four designation characters and one indicator of each kind, with no
    // times, make 6 + 4 + 1 + 1 = 12 bytes.
    return timeCount * timeWidth + timeCount + typeCount * 6 + charCount + leapCount * (timeWidth + 4) +
           isStdCount + isUtCount;
  }
};

std::optional<Header> readHeader(const Bytes& b, std::size_t at) {
  // `at` is compared first, since the unsigned subtraction would wrap for a position past the end.
  if (at > b.size() || b.size() - at < headerSize) return std::nullopt;
  if (b.view(at, 4) != "TZif") return std::nullopt;
  char version = static_cast<char>(b.u8(at + 4));
  if (version != '\0' && (version < '2' || version > '4')) return std::nullopt;
  return Header{version,         b.u32(at + 20), b.u32(at + 24), b.u32(at + 28),
                b.u32(at + 32), b.u32(at + 36), b.u32(at + 40)};
}

}  // namespace

// Counts years from March, so that a leap day comes last and the month lengths follow one formula.
// 1970-01-01 is taken as year 1969: era 4, year 369 of it, day 306 of that, hence 4 * 146097 +
// 135080 - 719468 = 0.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = floorDiv(year, 400);
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = floorDiv(days, 146097);
  const std::int64_t doe = days - era * 146097;
  // Takes out the leap days passed so far within the 400 years, so that dividing by 365 gives the
  // year. For day 0, doe is 135080 and (135080 - 92 + 3 - 0) / 365 = 369.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{yoe + era * 400 + (month <= 2), month, day};
}

std::optional<PosixTimeZone> PosixTimeZone::parse(std::string_view text) {
  TzText t(text);
  PosixTimeZone zone;
  if (!t.name()) return std::nullopt;
  auto stdOffset = t.signedTime(24);
  if (!stdOffset) return std::nullopt;
  // The text counts west of UTC as positive, the members count east: "CET-1" becomes +3600.
  zone.stdOffset_ = -*stdOffset;
  if (t.atEnd()) {
    zone.dstOffset_ = zone.stdOffset_;
    return zone;
  }
  if (!t.name()) return std::nullopt;
  zone.hasDst_ = true;
  // Without an offset of its own, DST is one hour ahead of standard time.
  zone.dstOffset_ = zone.stdOffset_ + 3600;
  if (!t.atEnd() && t.peek() != ',') {
    auto dstOffset = t.signedTime(24);
    if (!dstOffset) return std::nullopt;
    zone.dstOffset_ = -*dstOffset;
  }
  // Without rules the C library falls back on rules of its own: not ours to guess.
  auto change = [&t](Change& c) {
    // Reads ",date[/time]" into `c`. The time is 02:00 (7200) unless the text gives one.
    if (!t.take(',')) return false;
    if (t.take('M')) {
      auto m = t.number(2);
      if (!m || *m < 1 || *m > 12 || !t.take('.')) return false;
      auto w = t.number(1);
      if (!w || *w < 1 || *w > 5 || !t.take('.')) return false;
      auto d = t.number(1);
      if (!d || *d > 6) return false;
      c = Change{'M', *m, *w, *d, 7200};
    } else if (t.take('J')) {
      auto n = t.number(3);
      if (!n || *n < 1 || *n > 365) return false;
      c = Change{'J', 0, 0, *n, 7200};
    } else {
      auto n = t.number(3);
      if (!n || *n > 365) return false;
      c = Change{'N', 0, 0, *n, 7200};
    }
    if (t.take('/')) {
      auto time = t.signedTime(167);
      if (!time) return false;
      c.time = *time;
    }
    return true;
  };
  // Both changes and the end of the text are required, so "EST5EDT" and trailing characters are
  // refused alike.
  if (!change(zone.start_) || !change(zone.end_) || !t.atEnd()) return std::nullopt;
  return zone;
}

// The result is local wall-clock time counted as if it were UTC; the caller subtracts the offset
// in force just before the change.
std::int64_t PosixTimeZone::changeAt(int year, const Change& c) {
  std::int64_t day = 0;
  switch (c.form) {
    case 'J':
      // Day 60 is 1 March in every year, so from there on a leap year needs one day more to step
      // over 29 February.
      day = daysFromCivil(year, 1, 1) + c.day - 1 + (c.day >= 60 && isLeap(year) ? 1 : 0);
      break;
    case 'N':
      day = daysFromCivil(year, 1, 1) + c.day;
      break;
    default: {
      const std::int64_t first = daysFromCivil(year, c.month, 1);
      const int weekdayOfFirst = static_cast<int>(((first + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
      // Zero-based day of the first such weekday. For M3.5.0 in 2027, 1 March is a Monday: (0 - 1
      // + 7) % 7 = 6, then 13, 20, 27, and 34 is past the month, which leaves 28 March.
      int dayOfMonth = (c.day - weekdayOfFirst + 7) % 7;
      // Week 5 means the last such day, whether the month has four or five of them.
      for (int week = 1; week < c.week && dayOfMonth + 7 < monthLength(year, c.month); ++week) dayOfMonth += 7;
      day = first + dayOfMonth;
    }
  }
  return day * secondsPerDay + c.time;
}

std::optional<std::int32_t> PosixTimeZone::utcOffsetAt(std::int64_t utc) const {
  if (!hasDst_) return stdOffset_;
  // Like the C library, the changes are those of the UTC year the instant falls in.
  const std::int64_t year = civilFromDays(floorDiv(utc, secondsPerDay)).year;
  // changeAt() takes an int year, so years that do not fit are refused before the cast.
  if (year < std::numeric_limits<int>::min() + 1 || year > std::numeric_limits<int>::max() - 1) {
    return std::nullopt;
  }
  // DST starts by the standard clock and ends by the DST clock. In Central Europe 02:00 - 1 h and
  // 03:00 - 2 h both give 01:00 UTC.
  const std::int64_t start = changeAt(static_cast<int>(year), start_) - stdOffset_;
  const std::int64_t end = changeAt(static_cast<int>(year), end_) - dstOffset_;
  // Where the start comes after the end, as south of the equator, DST covers both ends of the
  // year.
  const bool dst = start > end ? (utc < end || utc >= start) : (utc >= start && utc < end);
  return dst ? dstOffset_ : stdOffset_;
}

std::optional<TimeZone> TimeZone::parse(std::string_view tzif) {
  const Bytes b(tzif);
  auto first = readHeader(b, 0);
  if (!first) return std::nullopt;
  const std::uint64_t firstSize = first->blockSize(4);
  // readHeader() has made sure of 44 bytes, so the subtraction cannot wrap.
  if (firstSize > b.size() - headerSize) return std::nullopt;

  Header h = *first;
  std::size_t at = headerSize;
  std::size_t timeWidth = 4;
  std::string_view footer;
  bool hasFooter = false;
  if (first->version != '\0') {
    auto second = readHeader(b, headerSize + firstSize);
    if (!second) return std::nullopt;
    // From version 2 on the 32-bit block is only measured and skipped; the second header and its
    // 64-bit times replace it.
    h = *second;
    at = headerSize + firstSize + headerSize;
    timeWidth = 8;
    const std::uint64_t size = h.blockSize(8);
    if (size > b.size() - at) return std::nullopt;
    // The footer: a newline, the TZ rule (maybe empty), a newline.
    const std::size_t footerAt = at + size;
    if (footerAt >= b.size() || b.u8(footerAt) != '\n') return std::nullopt;
    const std::string_view rest = tzif.substr(footerAt + 1);
    const std::size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    footer = rest.substr(0, newline);
    hasFooter = true;
  }

  // Transitions name their type in one byte, so more than 256 types could not be reached.
  if (h.typeCount == 0 || h.typeCount > 256 || h.charCount == 0) return std::nullopt;
  if ((h.isStdCount != 0 && h.isStdCount != h.typeCount) || (h.isUtCount != 0 && h.isUtCount != h.typeCount)) {
    return std::nullopt;
  }
  if (h.leapCount != 0) return std::nullopt;

  TimeZone zone;
  // The block is known to fit the file by now, so this count cannot ask for more memory than the
  // file's size warrants.
  const std::size_t timeCount = static_cast<std::size_t>(h.timeCount);
  zone.transitions_.reserve(timeCount);
  zone.transitionTypes_.reserve(timeCount);
  for (std::size_t i = 0; i < timeCount; ++i) {
    const std::int64_t t = b.time(at + i * timeWidth, timeWidth);
    // Strictly rising times are what the binary search in utcOffsetAt() needs.
    if (i > 0 && t <= zone.transitions_.back()) return std::nullopt;
    zone.transitions_.push_back(t);
  }
  at += timeCount * timeWidth;
  for (std::size_t i = 0; i < timeCount; ++i) {
    const std::uint8_t type = b.u8(at + i);
    // Checked here once, so that lookups can index types_ without a test.
    if (type >= h.typeCount) return std::nullopt;
    zone.transitionTypes_.push_back(type);
  }
  at += timeCount;
  for (std::size_t i = 0; i < h.typeCount; ++i, at += 6) {
    const auto offset = static_cast<std::int32_t>(b.u32(at));
    const std::uint8_t dst = b.u8(at + 4);
    const std::uint8_t designation = b.u8(at + 5);
    // The limits are -24:59:59 and +25:59:59 in seconds.
    if (offset < -89999 || offset > 93599 || dst > 1 || designation >= h.charCount) return std::nullopt;
    zone.types_.push_back(Type{offset, dst == 1});
  }

  // Before the first transition: the first standard-time type, or type 0 where all are DST.
  auto standard = std::find_if(zone.types_.begin(), zone.types_.end(), [](const Type& t) { return !t.dst; });
  zone.beforeFirst_ = standard == zone.types_.end() ? 0 : static_cast<std::size_t>(standard - zone.types_.begin());

  if (hasFooter && !footer.empty()) {
    // A rule that fails to parse does not spoil the file: times before the last transition can
    // still be told.
    zone.rule_ = PosixTimeZone::parse(footer);
    zone.footer_ = zone.rule_ ? Footer::rule : Footer::notUnderstood;
  }
  return zone;
}

std::optional<std::int32_t> TimeZone::utcOffsetAt(std::int64_t utc) const {
  if (transitions_.empty()) {
    // The C library takes the type alone here; a rule with DST would say otherwise.
    if (footer_ == Footer::notUnderstood || (footer_ == Footer::rule && rule_->hasDst())) return std::nullopt;
    return types_[beforeFirst_].offset;
  }
  if (utc < transitions_.front()) return types_[beforeFirst_].offset;
  if (utc >= transitions_.back()) {
    switch (footer_) {
      case Footer::none:
        return types_[transitionTypes_.back()].offset;
      case Footer::rule:
        return rule_->utcOffsetAt(utc);
      case Footer::notUnderstood:
        return std::nullopt;
    }
  }
  // Finds the first transition after `utc`; the one before it is in force. An instant equal to a
  // transition already has the new offset.
  const auto next = std::upper_bound(transitions_.begin(), transitions_.end(), utc);
  return types_[transitionTypes_[static_cast<std::size_t>(next - transitions_.begin()) - 1]].offset;
}

}  // namespace velgate
