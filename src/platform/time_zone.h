#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velgate {

// A POSIX TZ rule as a zone file's footer carries it: "EST5", "<+03>-3",
// "CET-1CEST,M3.5.0,M10.5.0/3". Offsets are kept as seconds east of UTC,
// the opposite sign of the text.
class PosixTimeZone {
 public:
  // Anything not understood gives nullopt; the caller then lets the C library decide.
  static std::optional<PosixTimeZone> parse(std::string_view text);

  std::optional<std::int32_t> utcOffsetAt(std::int64_t utc) const;
  bool hasDst() const { return hasDst_; }

 private:
  struct Change {
    char form = 'M';  // 'M' month.week.day, 'J' day 1..365 without Feb 29, 'N' day 0..365
    int month = 0, week = 0, day = 0;
    std::int32_t time = 7200;  // local time of day of the change, may be negative or past 24h
  };
  static std::int64_t changeAt(int year, const Change& c);

  std::int32_t stdOffset_ = 0, dstOffset_ = 0;
  bool hasDst_ = false;
  Change start_, end_;
};

// The machine's zone as a TZif file (versions 1 to 4) describes it.
class TimeZone {
 public:
  // Malformed, truncated or hostile bytes give nullopt. So does a file with leap
  // seconds: its clock is not the one the C library's plain zones keep.
  static std::optional<TimeZone> parse(std::string_view tzif);

  // The UTC offset in effect at `utc` (seconds since the epoch), or nullopt where
  // the file cannot say (a footer rule not understood).
  std::optional<std::int32_t> utcOffsetAt(std::int64_t utc) const;

  const std::vector<std::int64_t>& transitions() const { return transitions_; }

 private:
  struct Type {
    std::int32_t offset;
    bool dst;
  };
  enum class Footer { none, rule, notUnderstood };

  std::vector<std::int64_t> transitions_;
  std::vector<std::uint8_t> transitionTypes_;
  std::vector<Type> types_;
  std::size_t beforeFirst_ = 0;  // the type of times before the first transition
  Footer footer_ = Footer::none;
  std::optional<PosixTimeZone> rule_;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
struct CivilDate {
  std::int64_t year;
  int month, day;
};
CivilDate civilFromDays(std::int64_t days);

}  // namespace velgate
