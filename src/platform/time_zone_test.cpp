/*
 * Checks the zone reader in three ways: against files built byte by byte from tables, against
 * rules with offsets worked out by hand, and against the C library of the machine. A ZoneTable
 * goes through tzif() and block() to become a file, which the tests then query, cut short or
 * spoil. The library comparisons set TZ for the whole process through TzOverride, which puts the
 * old value back, and they skip zone files the machine lacks. At the end, the system clock and the
 * civil date functions are tested.
 */
#include "platform/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace velgate {
namespace {

// --- Zone files written out from a table, field by field as the format lays them down ---

struct TypeRow {
  std::int32_t offset;
  std::uint8_t dst;
  // Byte index into the table's designations: 4 finds "CEST" in "CET\0CEST\0".
  std::uint8_t designation;
};

struct ZoneTable {
  char version = '2';  // '\0' for a file with the 32-bit block only
  std::vector<std::int64_t> times;
  // One entry for each of `times`; the header carries a single count for both.
  std::vector<std::uint8_t> typeOf;
  std::vector<TypeRow> types;
  std::string designations;
  std::string footer;
  std::uint32_t leapCount = 0;
  bool withIndicators = true;  // the standard/wall and UT/local indicators, one per type
  bool footerNewline = true;
};

// Most significant byte first: 3600 is written as 00 00 0E 10.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void put64(std::string& out, std::int64_t v) {
  // The value turns unsigned before the shift, so the high half of a negative time carries its
  // plain bits.
  put32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
  put32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Writes one header and its data, with times of `width` bytes. The counts come from the table's
// own sizes, so they match the data unless a test changes the bytes afterwards.
std::string block(const ZoneTable& z, int width) {
  std::string out = "TZif";
  out.push_back(z.version);
  // Unused bytes that bring the six counts to offset 20.
  out.append(15, '\0');
  const auto indicators = static_cast<std::uint32_t>(z.withIndicators ? z.types.size() : 0);
  put32(out, indicators);  // isutcnt
  put32(out, indicators);  // isstdcnt
  put32(out, z.leapCount);
  put32(out, static_cast<std::uint32_t>(z.times.size()));
  put32(out, static_cast<std::uint32_t>(z.types.size()));
  put32(out, static_cast<std::uint32_t>(z.designations.size()));
  for (std::int64_t t : z.times) {
    if (width == 4) {
      // Keeps only 32 bits, so tables written at this width must hold times that fit them.
      put32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(t)));
    } else {
      put64(out, t);
    }
  }
  for (std::uint8_t i : z.typeOf) out.push_back(static_cast<char>(i));
  for (const TypeRow& t : z.types) {
    put32(out, static_cast<std::uint32_t>(t.offset));
    out.push_back(static_cast<char>(t.dst));
    out.push_back(static_cast<char>(t.designation));
  }
  out += z.designations;
  // Each leap record is a time and a 32-bit correction, which is the width + 4 bytes the reader
  // reckons with.
  for (std::uint32_t i = 0; i < z.leapCount; ++i) {
    if (width == 4) {
      put32(out, 78796800);
    } else {
      put64(out, 78796800);
    }
    put32(out, i + 1);
  }
  // Two runs of zeros, one byte per type in each.
  out.append(indicators * 2, '\0');
  return out;
}

// Version 2 and later: the 32-bit block is written as a placeholder of its own, one
// type at -10:00, so that a reader that wrongly takes it gives itself away.
std::string tzif(const ZoneTable& z) {
  if (z.version == '\0') return block(z, 4);
  ZoneTable placeholder;
  placeholder.version = z.version;
  placeholder.types = {{-36000, 0, 0}};
  // The length is given because a plain C string would end at the NUL and lose it.
  placeholder.designations = std::string("PH\0", 3);
  std::string out = block(placeholder, 4) + block(z, 8) + "\n" + z.footer;
  if (z.footerNewline) out += "\n";
  return out;
}

// The Central European instants are all at 01:00 UTC: 02:00 by the standard clock in spring, 03:00
// by the DST clock in autumn.
constexpr std::int64_t springForward2026 = 1774746000;  // 2026-03-29 01:00 UTC
constexpr std::int64_t fallBack2026 = 1792890000;       // 2026-10-25 01:00 UTC
constexpr std::int64_t springForward2027 = 1806195600;  // 2027-03-28 01:00 UTC
constexpr std::int64_t springForward2037 = 2121901200;  // 2037-03-29 01:00 UTC
constexpr std::int64_t fallBack2037 = 2140045200;       // 2037-10-25 01:00 UTC
constexpr std::int64_t midsummer2100 = 4118083200;      // 2100-07-01 00:00 UTC
// Below -2147483648, so a reader that gets it right must have used the 64-bit times.
constexpr std::int64_t year1893 = -2422051200;          // 1893-04-01 00:00 UTC, before 32-bit times

// Winter and summer time without a footer. The last transition goes into DST, so whatever lies
// beyond the table stays at 7200.
ZoneTable centralEuropeV1() {
  ZoneTable z;
  z.version = '\0';
  z.types = {{3600, 0, 0}, {7200, 1, 4}};
  z.designations = std::string("CET\0CEST\0", 9);
  z.times = {springForward2026, fallBack2026, springForward2027};
  z.typeOf = {1, 0, 1};
  return z;
}

// Three types and transitions that stop in October 2026. Later summers can only come from the
// footer, which is how the tests tell it from the table.
ZoneTable centralEuropeV2() {
  ZoneTable z;
  z.types = {{3208, 0, 0}, {3600, 0, 4}, {7200, 1, 8}};
  z.designations = std::string("LMT\0CET\0CEST\0", 13);
  z.times = {year1893, springForward2026, fallBack2026};
  z.typeOf = {1, 2, 1};
  z.footer = "CET-1CEST,M3.5.0,M10.5.0/3";
  return z;
}

ZoneTable utcV2() {
  ZoneTable z;
  z.types = {{0, 0, 0}};
  z.designations = std::string("UTC\0", 4);
  // A footer without DST, so it agrees with the single type and the reader may answer without
  // transitions.
  z.footer = "UTC0";
  return z;
}

// A refused file and an instant the zone cannot tell both give nullopt here, so it suits only
// cases that expect a number.
std::optional<std::int32_t> offsetIn(const std::string& bytes, std::int64_t utc) {
  auto zone = TimeZone::parse(bytes);
  if (!zone) return std::nullopt;
  return zone->utcOffsetAt(utc);
}

// Guards the table writer itself: were block() and the reader wrong in the same way, the other
// tests would not notice, but bytes spelt out by hand do.
TEST(TimeZoneFile, UtcWrittenOutByHandIsWhatTheTableWrites) {
  const std::string header = std::string("TZif2", 5) + std::string(15, '\0') +
                             std::string("\0\0\0\1" "\0\0\0\1" "\0\0\0\0" "\0\0\0\0" "\0\0\0\1" "\0\0\0\4", 24);
  // Six bytes for the type (offset 0, no DST, designation 0), four for the name and one for each
  // indicator: 12 in all.
  const std::string data = std::string("\0\0\0\0\0\0" "UTC\0" "\0" "\0", 12);
  const std::string golden = header + data + header + data + "\nUTC0\n";
  // With no transitions the 32- and 64-bit blocks are the same bytes.
  EXPECT_EQ(block(utcV2(), 4), header + data);
  EXPECT_EQ(block(utcV2(), 8), header + data);
  for (std::int64_t t : {std::int64_t{-5000000000}, std::int64_t{0}, springForward2026, midsummer2100}) {
    EXPECT_EQ(offsetIn(golden, t), 0) << t;
  }
}

struct OffsetCase {
  std::int64_t utc;
  // nullopt here means the zone has to decline to answer.
  std::optional<std::int32_t> offset;
};

void expectOffsets(const std::string& bytes, const std::vector<OffsetCase>& cases) {
  auto zone = TimeZone::parse(bytes);
  // A failed assertion leaves only this helper, before the empty zone is used; the calling test
  // goes on.
  ASSERT_TRUE(zone.has_value());
  for (const OffsetCase& c : cases) EXPECT_EQ(zone->utcOffsetAt(c.utc), c.offset) << "at " << c.utc;
}

TEST(TimeZoneFile, VersionOneFileGoesByItsTransitions) {
  // The cases come in pairs, the last second of the old offset and the first of the new, so that a
  // transition applied a second early or late shows.
  expectOffsets(tzif(centralEuropeV1()), {
                                             {0, 3600},
                                             {springForward2026 - 1, 3600},
                                             {springForward2026, 7200},
                                             {springForward2026 + 86400 * 30, 7200},
                                             {fallBack2026 - 1, 7200},
                                             {fallBack2026, 3600},
                                             {springForward2027 - 1, 3600},
                                             {springForward2027, 7200},
                                             // No footer: the last transition's type holds for good.
                                             {fallBack2037, 7200},
                                             {midsummer2100 + 86400 * 180, 7200},
                                         });
}

TEST(TimeZoneFile, VersionTwoFileTakesThe64BitBlockAndItsFooter) {
  // The three versions share a layout, so the same table must give the same answers under each.
  for (char version : {'2', '3', '4'}) {
    ZoneTable z = centralEuropeV2();
    z.version = version;
    SCOPED_TRACE(std::string("version ") + version);
    // The instant before year1893 can be 3208 only from the 64-bit block; the placeholder in front
    // would say -36000. From 2037 on the answers are the footer's.
    expectOffsets(tzif(z), {
                               {year1893 - 1, 3208},
                               {year1893, 3600},
                               {0, 3600},
                               {springForward2026 - 1, 3600},
                               {springForward2026, 7200},
                               {fallBack2026 - 1, 7200},
                               {fallBack2026, 3600},
                               {springForward2037 - 1, 3600},
                               {springForward2037, 7200},
                               {fallBack2037 - 1, 7200},
                               {fallBack2037, 3600},
                               {midsummer2100, 7200},
                           });
  }
}

TEST(TimeZoneFile, FooterDecidesOnlyFromTheLastTransitionOn) {
  ZoneTable empty = centralEuropeV2();
  // An empty footer is valid and means no rule, so the last type, 3600, holds even in the summer
  // of 2037.
  empty.footer = "";
  expectOffsets(tzif(empty), {{springForward2026, 7200}, {fallBack2026, 3600}, {springForward2037, 3600}});

  ZoneTable unknown = centralEuropeV2();
  unknown.footer = "CET-1CEST";  // DST without rules: the C library's default rules, not ours to guess
  // The file is still accepted, and the table answers up to a second before its last transition;
  // from that second on the unread footer leaves nothing to say.
  expectOffsets(tzif(unknown),
                {{springForward2026, 7200}, {fallBack2026 - 1, 7200}, {fallBack2026, std::nullopt},
                 {springForward2037, std::nullopt}});
}

TEST(TimeZoneFile, BeforeTheFirstTransitionTheFirstStandardTypeHolds) {
  ZoneTable z = centralEuropeV1();
  // Puts the DST type first, so a reader that simply took type 0 would give 7200 for the instant
  // 0.
  z.types = {{7200, 1, 4}, {3600, 0, 0}};
  z.typeOf = {0, 1, 0};
  expectOffsets(tzif(z), {{0, 3600}, {springForward2026, 7200}, {fallBack2026, 3600}});

  // With both types DST there is no standard one to find, and type 0 with its 7200 has to serve.
  z.types = {{7200, 1, 4}, {10800, 1, 4}};
  expectOffsets(tzif(z), {{0, 7200}, {fallBack2026, 10800}});
}

TEST(TimeZoneFile, NoTransitionsIsTheOneType) {
  // The smallest 64-bit time is answered from the type alone, without any date being worked out.
  expectOffsets(tzif(utcV2()), {{std::numeric_limits<std::int64_t>::min(), 0}, {0, 0}, {midsummer2100, 0}});

  ZoneTable plus3 = utcV2();
  plus3.types = {{10800, 0, 0}};
  plus3.designations = std::string("+03\0", 4);
  plus3.footer = "<+03>-3";
  expectOffsets(tzif(plus3), {{0, 10800}, {midsummer2100, 10800}});

  // With no transition the C library keeps to the type; a footer with DST would disagree.
  ZoneTable dst = centralEuropeV2();
  // Only the types and the footer are left. Type 0 would give 3208, but the footer's rule has DST,
  // so the reader must decline.
  dst.times.clear();
  dst.typeOf.clear();
  expectOffsets(tzif(dst), {{0, std::nullopt}});
}

// --- Hostile and broken files ---

TEST(TimeZoneFile, EveryTruncationIsRefused) {
  // The shortest cut takes one byte: the last indicator of a version 1 file, or the newline that
  // closes the footer in the others. Even that must be noticed.
  for (const ZoneTable& z : {centralEuropeV1(), centralEuropeV2(), utcV2()}) {
    const std::string whole = tzif(z);
    ASSERT_TRUE(TimeZone::parse(whole).has_value());
    for (std::size_t n = 0; n < whole.size(); ++n) {
      EXPECT_FALSE(TimeZone::parse(std::string_view(whole.data(), n)).has_value()) << "first " << n << " bytes";
    }
  }
}

TEST(TimeZoneFile, HugeCountsAreRefused) {
  const std::string whole = tzif(centralEuropeV2());
  // The search starts behind the first magic, so it finds the header of the 64-bit block.
  const std::size_t secondHeader = whole.find("TZif", 4);
  ASSERT_EQ(whole.substr(secondHeader, 4), "TZif");
  for (std::size_t header : {std::size_t{0}, secondHeader}) {
    for (std::size_t field = 0; field < 6; ++field) {
      // These cover all bits set, the sign bit alone, the largest positive 32-bit number and a
      // merely large one. Even the smallest, 16777215, asks for far more bytes than the file has,
      // at one byte an entry.
      for (std::uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x00FFFFFFu}) {
        std::string bytes = whole;
        std::string value;
        put32(value, count);
        // The six counts start at byte 20 of a header, four bytes each; field 3, the transition
        // count, is at 32.
        bytes.replace(header + 20 + field * 4, 4, value);
        EXPECT_FALSE(TimeZone::parse(bytes).has_value()) << "header at " << header << " field " << field;
      }
    }
  }
}

TEST(TimeZoneFile, InconsistentFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(ZoneTable&)> spoil;
  };
  // Each entry breaks one rule of a good table, mostly by the smallest step: it has types 0 to 2,
  // so 3 is the first bad index, and 13 designation bytes, so 13 is the first bad position.
  const std::vector<Case> cases = {
      {"transition to a type past the table", [](ZoneTable& z) { z.typeOf[1] = 3; }},
      {"no types at all",
       [](ZoneTable& z) {
         // The transitions go as well; otherwise their type indices would be reason enough to
         // refuse the file, and the type count would go untested.
         z.types.clear();
         z.times.clear();
         z.typeOf.clear();
       }},
      {"transitions out of order", [](ZoneTable& z) { std::swap(z.times[1], z.times[2]); }},
      {"the same transition twice", [](ZoneTable& z) { z.times[2] = z.times[1]; }},
      {"designation past the characters", [](ZoneTable& z) { z.types[2].designation = 13; }},
      {"no designations", [](ZoneTable& z) { z.designations.clear(); }},
      {"DST flag other than 0 or 1", [](ZoneTable& z) { z.types[2].dst = 2; }},
      {"offset of minus infinity", [](ZoneTable& z) { z.types[1].offset = std::numeric_limits<std::int32_t>::min(); }},
      {"offset past a day", [](ZoneTable& z) { z.types[1].offset = 100000; }},
      {"leap seconds", [](ZoneTable& z) { z.leapCount = 1; }},
      {"unknown version", [](ZoneTable& z) { z.version = '5'; }},
      {"version 1 spelt out", [](ZoneTable& z) { z.version = '1'; }},
      {"footer without its closing newline", [](ZoneTable& z) { z.footerNewline = false; }},
  };
  for (const Case& c : cases) {
    // A fresh table for each case, so that one fault does not add to the next.
    ZoneTable z = centralEuropeV2();
    c.spoil(z);
    EXPECT_FALSE(TimeZone::parse(tzif(z)).has_value()) << c.what;
  }
  const std::string good = tzif(centralEuropeV2());
  EXPECT_FALSE(TimeZone::parse("TZiF" + good.substr(4)).has_value());
  EXPECT_FALSE(TimeZone::parse("").has_value());
  // What follows the footer is no business of the reader's.
  EXPECT_TRUE(TimeZone::parse(good + "trailing").has_value());
}

// Expects no particular answer, since a spoilt file may still be a valid one. What counts is that
// parsing and lookups get through; a bad read shows as a crash or under a memory checker.
TEST(TimeZoneFile, AnyByteSpoiltNeverReadsOutOfBounds) {
  for (const ZoneTable& z : {centralEuropeV1(), centralEuropeV2()}) {
    const std::string whole = tzif(z);
    for (std::size_t at = 0; at < whole.size(); ++at) {
      for (char value : {'\0', '\x01', '\x7F', '\x80', '\xFF'}) {
        std::string bytes = whole;
        bytes[at] = value;
        // The instants include both ends of the 64-bit range. The largest lies past the last
        // transition, so under a footer rule with DST its year is too big for an int and has to be
        // declined.
        if (auto zone = TimeZone::parse(bytes)) {
          for (std::int64_t t : {std::numeric_limits<std::int64_t>::min(), year1893, std::int64_t{0},
                                 springForward2026, midsummer2100, std::numeric_limits<std::int64_t>::max()}) {
            (void)zone->utcOffsetAt(t);
          }
        }
      }
    }
  }
}

// --- POSIX TZ rules, instants and offsets written out by hand ---

struct RuleCase {
  const char* rule;
  std::int64_t utc;
  std::int32_t offset;
};

// Most changes are tested at the second before and at the change itself. For M3.2.0 in 2026 that
// is Sunday 8 March, 02:00 EST, and five hours more give 07:00 UTC, or 1772953200.
constexpr RuleCase ruleCases[] = {
    {"UTC0", 0, 0},
    {"UTC0", midsummer2100, 0},
    {"<+03>-3", springForward2026, 10800},
    {"EST5", springForward2026, -18000},
    {"<+0530>-5:30", 0, 19800},
    // Central Europe: last Sunday of March at 02:00 CET, last Sunday of October at 03:00 CEST.
    {"CET-1CEST,M3.5.0,M10.5.0/3", springForward2026 - 1, 3600},
    {"CET-1CEST,M3.5.0,M10.5.0/3", springForward2026, 7200},
    {"CET-1CEST,M3.5.0,M10.5.0/3", fallBack2026 - 1, 7200},
    {"CET-1CEST,M3.5.0,M10.5.0/3", fallBack2026, 3600},
    {"CET-1CEST,M3.5.0,M10.5.0/3", springForward2027 - 1, 3600},  // March 2027 has four Sundays
    {"CET-1CEST,M3.5.0,M10.5.0/3", springForward2027, 7200},
    {"CET-1CEST,M3.5.0,M10.5.0/3", 1767225600, 3600},  // 2026-01-01 00:00 UTC
    // US Eastern: second Sunday of March at 2 am EST, first Sunday of November at 2 am EDT.
    {"EST5EDT,M3.2.0,M11.1.0", 1772953199, -18000},  // 2026-03-08 06:59:59 UTC
    {"EST5EDT,M3.2.0,M11.1.0", 1772953200, -14400},
    {"EST5EDT,M3.2.0,M11.1.0", 1793512799, -14400},  // 2026-11-01 05:59:59 UTC
    {"EST5EDT,M3.2.0,M11.1.0", 1793512800, -18000},
    // Sydney: DST across the new year, from the first Sunday of October to the first of April.
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1767225600, 39600},  // 2026-01-01 00:00 UTC
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1775318399, 39600},  // 2026-04-04 15:59:59 UTC
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1775318400, 36000},
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1782864000, 36000},  // 2026-07-01
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1791043199, 36000},  // 2026-10-03 15:59:59 UTC
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1791043200, 39600},
    // Lord Howe: half an hour of DST, offsets with minutes.
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 1775314799, 39600},  // 2026-04-04 14:59:59 UTC
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 1775314800, 37800},
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 1791041399, 37800},  // 2026-10-03 15:29:59 UTC
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 1791041400, 39600},
    // Greenland: negative times of day, the change falls on the Saturday evening.
    {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", springForward2026 - 1, -10800},
    {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", springForward2026, -7200},
    {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", fallBack2026 - 1, -7200},
    {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", fallBack2026, -10800},
    // Israel: the fourth Thursday of March at 26:00, that is Friday 02:00.
    {"IST-2IDT,M3.4.4/26,M10.5.0", 1774569599, 7200},  // 2026-03-26 23:59:59 UTC
    {"IST-2IDT,M3.4.4/26,M10.5.0", 1774569600, 10800},
    {"IST-2IDT,M3.4.4/26,M10.5.0", 1792882799, 10800},  // 2026-10-24 22:59:59 UTC
    {"IST-2IDT,M3.4.4/26,M10.5.0", 1792882800, 7200},
    // Julian day 60 is 1 March, leap year or not.
    {"EST5EDT,J60,J300", 1835506799, -18000},  // 2028-03-01 06:59:59 UTC
    {"EST5EDT,J60,J300", 1835506800, -14400},
};

TEST(PosixRule, GivesTheOffsetOfEachInstant) {
  for (const RuleCase& c : ruleCases) {
    auto zone = PosixTimeZone::parse(c.rule);
    ASSERT_TRUE(zone.has_value()) << c.rule;
    EXPECT_EQ(zone->utcOffsetAt(c.utc), c.offset) << c.rule << " at " << c.utc;
  }
}

TEST(PosixRule, WhatItDoesNotUnderstandItDoesNotGuess) {
  // Each is wrong in one place: a name too short, a field just outside its range such as /168 or
  // month 13, a part that is missing, or characters left over. "EST5EDT" is the exception: it is
  // well formed, but has no rules to go by.
  for (const char* rule :
       {"", "EST", "ES5", "5", "EST5EDT", "CET-1CEST,M3.5.0", "CET-1CEST,M3.5.0,", "CET-1CEST,M13.5.0,M10.5.0",
        "CET-1CEST,M0.5.0,M10.5.0", "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.0.0,M10.5.0",
        "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,M3.5,M10.5.0", "CET-1CEST,M3.5.0/168,M10.5.0",
        "CET-1CEST,M3.5.0/,M10.5.0", "CET-1CEST,J0,J300", "CET-1CEST,J366,J300", "CET-1CEST,366,300", "EST25",
        "EST5:60", "EST5:00:60", "EST5:", "<AB>3", "<+03", "<+0 3>-3", "EST5 ", "EST5\n", "CET-1CEST,M3.5.0,M10.5.0x",
        "EST5EDT4x,M3.2.0,M11.1.0", "EST99999999999"}) {
    EXPECT_FALSE(PosixTimeZone::parse(rule).has_value()) << '"' << rule << '"';
  }
}

// --- Against the C library ---

class TzOverride {
 public:
  // The value is copied, because the string getenv() returns may not outlive a later setenv().
  TzOverride() {
    if (const char* old = std::getenv("TZ")) saved_ = old;
  }
  ~TzOverride() {
    // An empty optional means TZ was not set, which is not the same as set to an empty string.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // localtime_r() need not look at TZ again by itself, so each change of it is followed by
    // tzset().
    tzset();
  }
  void set(const std::string& value) {
    setenv("TZ", value.c_str(), 1);
    tzset();
  }
  void unset() {
    unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// The offset the C library uses under the current TZ, in seconds east of UTC, or nullopt if it
// cannot convert the time.
std::optional<std::int32_t> libraryOffset(std::int64_t utc) {
  const time_t t = static_cast<time_t>(utc);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return static_cast<std::int32_t>(tm.tm_gmtoff);
}

constexpr std::int64_t from1970 = 0;
constexpr std::int64_t to2100 = 4102444800;
// Each step moves the time of day on by 1 hour and 7 seconds, so the samples do not keep to one
// hour.
constexpr std::int64_t aboutTenDays = 10 * 86400 + 3607;  // wanders through the hours

// Compares at a spread of instants, and a second either side of every change of
// offset the C library shows between two of them. Returns how many the reader told.
template <typename OffsetFn>
int compareWithLibrary(const std::string& where, OffsetFn reader, const std::vector<std::int64_t>& extra) {
  int told = 0;
  auto check = [&](std::int64_t t) {
    auto mine = reader(t);
    // Declining to answer is allowed and not counted; only a wrong answer fails. The count lets a
    // caller see that something was compared at all.
    if (!mine) return;
    ++told;
    EXPECT_EQ(mine, libraryOffset(t)) << where << " at " << t;
  };
  std::optional<std::int32_t> previous;
  for (std::int64_t t = from1970; t < to2100; t += aboutTenDays) {
    check(t);
    auto now = libraryOffset(t);
    if (previous && now != previous) {
      std::int64_t low = t - aboutTenDays, high = t;  // the change lies in (low, high]
      // Halves the span while `low` keeps the old offset and `high` does not. The 867607 seconds
      // of a step shrink to one in about 20 rounds, and `high` is then the first second of the
      // change.
      while (high - low > 1) {
        const std::int64_t mid = low + (high - low) / 2;
        (libraryOffset(mid) == previous ? low : high) = mid;
      }
      check(high - 1);
      check(high);
    }
    previous = now;
  }
  // 2^40 seconds are some 34,800 years. Transitions further out are left aside, which also keeps t
  // + d from overflowing.
  constexpr std::int64_t plausible = std::int64_t{1} << 40;
  for (std::int64_t t : extra) {
    if (t <= -plausible || t >= plausible) continue;
    // The file's own transitions are tried too, since two changes within one step could cancel out
    // and escape the sampling.
    for (std::int64_t d : {-1, 0, 1}) check(t + d);
  }
  return told;
}

// Fills `bytes` with the whole content even where the answer is false. Files shorter than four
// bytes just compare unequal.
bool isZoneFile(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return bytes.compare(0, 4, "TZif") == 0;
}

const std::filesystem::path zoneinfo = "/usr/share/zoneinfo";

TEST(TimeZoneAgainstLibrary, EveryZoneOfTheMachineAgrees) {
  // With an error code these calls report trouble instead of throwing, and the walk below ends
  // when one is set.
  std::error_code ec;
  if (!std::filesystem::is_directory(zoneinfo, ec)) GTEST_SKIP() << "no zone files on this machine";
  TzOverride tz;
  int files = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(zoneinfo, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(zoneinfo).string();
    if (it->is_directory() && (relative == "posix" || relative == "right")) {
      // `continue` alone would skip only the entry; this keeps the iterator from going down into
      // the directory.
      it.disable_recursion_pending();
      continue;
    }
    std::string bytes;
    if (!it->is_regular_file() || !isZoneFile(it->path(), bytes)) continue;
    auto zone = TimeZone::parse(bytes);
    // A file the reader refuses is passed over, not failed; CommonZonesAreAlwaysTold is there to
    // notice if it refused too much.
    if (!zone) continue;
    ++files;
    // The leading colon makes the C library read this very file, so both sides work from the same
    // data.
    tz.set(":" + it->path().string());
    compareWithLibrary(relative, [&](std::int64_t t) { return zone->utcOffsetAt(t); }, zone->transitions());
  }
  if (files == 0) GTEST_SKIP() << "no zone files on this machine";
}

TEST(TimeZoneAgainstLibrary, CommonZonesAreAlwaysTold) {
  TzOverride tz;
  for (const char* name : {"Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata", "UTC"}) {
    std::string bytes;
    if (!isZoneFile(zoneinfo / name, bytes)) GTEST_SKIP() << name << " is not on this machine";
    auto zone = TimeZone::parse(bytes);
    ASSERT_TRUE(zone.has_value()) << name;
    for (std::int64_t t = from1970; t < to2100; t += aboutTenDays) {
      // Asks only for an answer, not for the right one: the comparison with the library lets
      // nullopt pass, and here it may not.
      EXPECT_TRUE(zone->utcOffsetAt(t).has_value()) << name << " at " << t;
    }
  }
}

TEST(TimeZoneAgainstLibrary, RulesAgreeWithTheLibrary) {
  TzOverride tz;
  // The bare numbers count from 0 and include the leap day: 59 is 1 March in 2027 but 29 February
  // in 2028, while J60 is 1 March in both. The times -167 and 167 move a change by nearly a week,
  // possibly into another month.
  for (const char* rule : {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                           "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", "IST-2IDT,M3.4.4/26,M10.5.0",
                           "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "EST5EDT,J60,J300", "EST5EDT,59/0,299/25",
                           "<-02>2<-01>,M3.5.0/-167,M10.5.0/167", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
    auto zone = PosixTimeZone::parse(rule);
    ASSERT_TRUE(zone.has_value()) << rule;
    tz.set(rule);
    // Without a count above zero, a reader that never answered would pass.
    EXPECT_GT(compareWithLibrary(rule, [&](std::int64_t t) { return zone->utcOffsetAt(t); }, {}), 0);
  }
}

// --- The system clock ---

DateTime libraryNow(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // The C library counts years from 1900 and months from 0.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

// Reads the clock until a second passes between two readings no more.
bool sameLocalTime(const std::function<void()>& prepare) {
  // The clock is made before `prepare` changes TZ, so it has to heed the zone set afterwards to
  // match.
  SystemClock clock;
  for (int attempt = 0; attempt < 5; ++attempt) {
    prepare();
    const time_t before = std::time(nullptr);
    DateTime mine = clock.now();
    // If the second changed meanwhile, the clock may have read either one, so the attempt is
    // dropped. Five in a row count as a failure.
    if (std::time(nullptr) != before) continue;
    DateTime lib = libraryNow(before);
    mine.millisecond = 0;
    return mine.year == lib.year && mine.month == lib.month && mine.day == lib.day && mine.hour == lib.hour &&
           mine.minute == lib.minute && mine.second == lib.second;
  }
  return false;
}

TEST(SystemClockZone, ShowsTheLocalTimeTheLibraryShows) {
  TzOverride tz;
  // With TZ unset, both sides have to find the machine's own zone.
  EXPECT_TRUE(sameLocalTime([&] { tz.unset(); })) << "machine zone";
  // A set TZ is the library's, an empty one included (UTC to it).
  for (const char* value : {"EST5", "", "<+0530>-5:30", "AEST-10AEDT,M10.1.0,M4.1.0/3"}) {
    EXPECT_TRUE(sameLocalTime([&] { tz.set(value); })) << "TZ=\"" << value << '"';
  }
}

TEST(CivilDays, RoundTripsAcrossTheCenturies) {
  struct Case {
    std::int64_t days;
    CivilDate date;
  };
  // The dates sit where the arithmetic turns: day 59 follows 28 February in a common year, 11016
  // is the leap day of a year divisible by 400, 1900 and 2100 are not leap years, and -719468 is
  // the first day of an era.
  for (const Case& c : {Case{0, {1970, 1, 1}}, Case{-1, {1969, 12, 31}}, Case{59, {1970, 3, 1}},
                        Case{11016, {2000, 2, 29}}, Case{-25567, {1900, 1, 1}}, Case{47482, {2100, 1, 1}},
                        Case{-719468, {0, 3, 1}}}) {
    const CivilDate d = civilFromDays(c.days);
    EXPECT_EQ(d.year, c.date.year) << c.days;
    EXPECT_EQ(d.month, c.date.month) << c.days;
    EXPECT_EQ(d.day, c.date.day) << c.days;
    EXPECT_EQ(daysFromCivil(c.date.year, c.date.month, c.date.day), c.days);
  }
}

}  // namespace
}  // namespace velgate
