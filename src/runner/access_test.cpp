#include "runner/access.h"

#include <gtest/gtest.h>

#include "runner/startup.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using Bytes50 = std::array<std::uint8_t, 50>;

// A caller-log entry written out by its offsets: length byte 35 and the first 35
// bytes of the name array, then the date, time and counts.
std::string entryBytes(std::string_view nameArray35, int month, int day, int hour, int minute, int total,
                       int today) {
  std::string e(50, '\0');
  // The length byte is 35 however short the name is, which is why the lookup has to end an entry's
  // key at its first NUL rather than at this length.
  e[0] = 35;
  for (std::size_t i = 0; i < 35 && i < nameArray35.size(); ++i) e[1 + i] = nameArray35[i];
  // Stores a 16-bit value low byte first: 300 becomes 0x2C, 0x01.
  auto put16 = [&](std::size_t at, int v) {
    e[at] = static_cast<char>(v & 0xFF);
    e[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  put16(36, month);
  put16(38, day);
  put16(40, hour);
  put16(42, minute);
  // The total is a 32-bit count, written as two 16-bit halves with the low half first; the plays
  // of today take a single one.
  put16(44, total & 0xFFFF);
  put16(46, (total >> 16) & 0xFFFF);
  put16(48, today);
  return e;
}

// The name array of a caller record: the name, its NUL, and what follows in the array.
std::string nameArray(std::string_view name, char after = '\0') {
  // The name may be at most 36 bytes long. At exactly 36 it fills the array and no NUL is stored.
  std::string a(36, after);
  for (std::size_t i = 0; i < name.size(); ++i) a[i] = name[i];
  if (name.size() < 36) a[name.size()] = '\0';
  return a;
}

class Access : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::makeDirs(ts.host("c/MAX/VELGATE"));
    state.config.velgateDirectory = "C:\\MAX\\VELGATE\\";
    state.doorName = "GWAR23";
    setCaller(nameArray("John Doe"), 60);
    DoorRecord other;
    other.name = "OTHER";
    gwar.name = "GWAR23";
    gwar.minWait = 45;
    gwar.playLength = 15;
    gwar.playsPerDay = 3;
    gwar.timesOpened = 7;
    writeDoors({other, gwar});
  }
  void setCaller(const std::string& array36, int timeRemaining) {
    std::array<std::uint8_t, 180> rec{};
    for (std::size_t i = 0; i < 36; ++i) rec[i] = static_cast<std::uint8_t>(array36[i]);
    rec[110] = static_cast<std::uint8_t>(timeRemaining & 0xFF);
    rec[111] = static_cast<std::uint8_t>(timeRemaining >> 8);
    state.caller = CallerRecord::decode(rec);
  }
  void writeDoors(const std::vector<DoorRecord>& doors) {
    std::string bytes;
    for (const auto& d : doors) {
      auto b = d.encode();
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    testing::writeFile(ts.host("c/MAX/VELGATE/doors.lck"), bytes);
  }
  std::string log() const { return testing::readFile(ts.host("c/MAX/VELGATE/GWAR23.lck")); }
  std::string doors() const { return testing::readFile(ts.host("c/MAX/VELGATE/doors.lck")); }
  int timesOpenedOnDisk() const {
    std::string d = doors();
    return static_cast<std::int16_t>(static_cast<unsigned char>(d[1365 + 15]) | (static_cast<unsigned char>(d[1365 + 16]) << 8));
  }
  void now(int month, int day, int hour, int minute, int year = 2026) {
    ts.clock.set(DateTime{year, month, day, hour, minute, 30, 0});
  }
  // The whole decision as the main sequence runs it.
  bool enter() {
    findDoor(ts.system, state);
    computeAllowance(state);
    CallerLog l = findCallerEntry(ts.system, state);
    bool granted = decideAccess(ts.system, state);
    if (granted) {
      recordPlay(state, l);
      countOpening(ts.system, state);
    }
    return granted;
  }
  // A granted entry as the main sequence charges it, for one caller's state.
  PlayCharge charge(RunState& who) {
    findDoor(ts.system, who);
    computeAllowance(who);
    CallerLog l = findCallerEntry(ts.system, who);
    EXPECT_TRUE(decideAccess(ts.system, who));
    recordPlay(who, l);
    l.charge.counted = countOpening(ts.system, who);
    return l.charge;
  }

  testing::TestSystem ts;
  RunState state;
  DoorRecord gwar;
};

// With no log on disk, findCallerEntry creates one holding a fresh entry and then finds that entry
// as record 0. The play is therefore written over it in place, and the file must end up with one
// entry, not two. The door's count goes from 7 to 8.
TEST_F(Access, FirstVisitCreatesTheLogWithOneEntry) {
  now(12, 20, 10, 7);
  EXPECT_TRUE(enter());
  EXPECT_EQ(testing::hex(log()), testing::hex(entryBytes(nameArray("John Doe"), 12, 20, 10, 7, 1, 1)));
  EXPECT_EQ(timesOpenedOnDisk(), 8);
  EXPECT_EQ(state.door.timesOpened, 8);
}

// One row of the decision table. For a refusal `after` stays empty, since the test then compares
// both files with their earlier contents. `before` may also be an entry that the caller's name
// does not match; `after` then holds that entry followed by the new one.
struct DecisionCase {
  const char* what;
  std::string before;  // the caller's entry before the run
  int month, day, hour, minute;
  bool granted;
  const char* reason;  // when refused
  std::string after;   // the entry after a grant
};

class Decisions : public Access, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decisions, Decide) {
  const DecisionCase& c = GetParam();
  // Another caller's entry comes first, so the one under test is record 1 at byte 50. A play
  // written at the wrong offset would damage this entry and fail the comparison.
  std::string otherCaller = entryBytes(nameArray("Jane Roe"), 12, 20, 9, 0, 4, 1);
  testing::writeFile(ts.host("c/MAX/VELGATE/GWAR23.lck"), otherCaller + c.before);
  std::string doorsBefore = doors(), logBefore = log();
  now(c.month, c.day, c.hour, c.minute);
  EXPECT_EQ(enter(), c.granted);
  if (c.granted) {
    EXPECT_EQ(testing::hex(log()), testing::hex(otherCaller + c.after));
    EXPECT_EQ(timesOpenedOnDisk(), 8);
  } else {
    EXPECT_EQ(state.refusalReason, c.reason);
    EXPECT_EQ(log(), logBefore);  // refusals change nothing on disk
    EXPECT_EQ(doors(), doorsBefore);
  }
}

const std::string john = nameArray("John Doe");

// The door's wait is 45 minutes and its limit 3 plays a day. After a play at 10:00 (minute 600)
// the wait ends at minute 645: at 10:44 one minute is left, at 10:45 the caller gets in. Used-up
// plays take precedence over an unfinished wait in the reason given. Days are compared by month
// and day alone, so a clock set back counts as a new day, while the same date a year ago counts as
// today.
INSTANTIATE_TEST_SUITE_P(
    Table, Decisions,
    ::testing::Values(
        DecisionCase{"wait not over by one minute", entryBytes(john, 12, 20, 10, 0, 5, 1), 12, 20, 10, 44, false,
                     "in 1 minutes.", {}},
        DecisionCase{"wait just over", entryBytes(john, 12, 20, 10, 0, 5, 1), 12, 20, 10, 45, true, "",
                     entryBytes(john, 12, 20, 10, 45, 6, 2)},
        DecisionCase{"wait of many minutes", entryBytes(john, 12, 20, 9, 50, 5, 1), 12, 20, 10, 5, false,
                     "in 30 minutes.", {}},
        DecisionCase{"plays used up", entryBytes(john, 12, 20, 6, 0, 9, 3), 12, 20, 23, 0, false,
                     "Tomorrow at 00:00 hrs", {}},
        DecisionCase{"plays used up and wait not over", entryBytes(john, 12, 20, 10, 0, 9, 3), 12, 20, 10, 10,
                     false, "Tomorrow at 00:00 hrs", {}},
        DecisionCase{"new day after midnight", entryBytes(john, 12, 19, 23, 50, 9, 3), 12, 20, 0, 5, true, "",
                     entryBytes(john, 12, 20, 0, 5, 10, 1)},
        DecisionCase{"year boundary", entryBytes(john, 12, 31, 23, 59, 2, 3), 1, 1, 0, 0, true, "",
                     entryBytes(john, 1, 1, 0, 0, 3, 1)},
        DecisionCase{"clock set back", entryBytes(john, 12, 25, 8, 0, 2, 3), 12, 20, 8, 1, true, "",
                     entryBytes(john, 12, 20, 8, 1, 3, 1)},
        DecisionCase{"same day a year ago still counts", entryBytes(john, 12, 20, 10, 30, 2, 3), 12, 20, 11, 0,
                     false, "Tomorrow at 00:00 hrs", {}},
        DecisionCase{"a name differing in case is another caller", entryBytes(nameArray("JOHN DOE"), 12, 20, 10, 0, 5, 3),
                     12, 20, 10, 1, true, "",
                     entryBytes(nameArray("JOHN DOE"), 12, 20, 10, 0, 5, 3) + entryBytes(john, 12, 20, 10, 1, 1, 1)}),
    [](const ::testing::TestParamInfo<DecisionCase>& p) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique, so "wait just over" becomes wait_just_over.
      std::string n = p.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(Access, AThirtyFiveCharacterNameFindsItsEntryAgain) {
  std::string name35(35, 'x');
  name35[0] = 'A';
  // The key is as long as the 35 bytes an entry holds, so no NUL follows it there and the match
  // must succeed without one.
  setCaller(nameArray(name35), 60);
  now(12, 20, 8, 0);
  ASSERT_TRUE(enter());
  now(12, 20, 9, 0);
  ASSERT_TRUE(enter());
  // 50 bytes are one entry: the second visit, 60 minutes later and past the wait of 45, updated it
  // instead of adding another.
  EXPECT_EQ(log().size(), 50u);
  EXPECT_EQ(testing::hex(log()), testing::hex(entryBytes(nameArray(name35), 12, 20, 9, 0, 2, 2)));
}

TEST_F(Access, TheEntryCopiesTheRawNameArray) {
  // What follows the NUL in lastuser.bbs is copied too; the key stops at the NUL.
  std::string array = nameArray("Bob", '\x55');
  // The array is Bob, a NUL and 32 bytes of 0x55. The entry takes the first 35 of the 36 bytes, so
  // 31 of the 0x55 bytes must appear in the log.
  setCaller(array, 60);
  now(12, 20, 8, 0);
  ASSERT_TRUE(enter());
  EXPECT_EQ(testing::hex(log()), testing::hex(entryBytes(array, 12, 20, 8, 0, 1, 1)));
  now(12, 20, 9, 0);
  ASSERT_TRUE(enter());
  EXPECT_EQ(log().size(), 50u);
}

TEST_F(Access, AllowanceIsTheSmallerOfPlayLengthAndTimeLeft) {
  struct Case {
    int remaining, length, allowance;
  };
  // 40000 does not fit a signed 16-bit value; it must be compared as a positive number and cut to
  // 15 before any narrowing. A negative play length is smaller than any time left and passes
  // through unchanged.
  for (Case c : {Case{10, 15, 10}, Case{20, 15, 15}, Case{15, 15, 15}, Case{40000, 15, 15}, Case{5, -3, -3}}) {
    state.caller.timeRemaining = static_cast<std::uint16_t>(c.remaining);
    state.door.playLength = static_cast<std::int16_t>(c.length);
    computeAllowance(state);
    EXPECT_EQ(state.timeAllowance, c.allowance) << c.remaining << " " << c.length;
  }
}

TEST_F(Access, MissingDatabaseAndUnknownDoor) {
  try {
    state.doorName = "NOPE";
    findDoor(ts.system, state);
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.message, "Door NOPE is not configured, Run Velconf");
  }
  // The door name is still NOPE, but the database is opened before the name is looked up, so the
  // missing file is what gets reported.
  std::remove(ts.host("c/MAX/VELGATE/doors.lck").c_str());
  try {
    findDoor(ts.system, state);
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.message, "An I/O error has occured trying to read/write the file :Doors.lck Run Velconf first");
  }
}

TEST_F(Access, LowerCaseRecordsAreNeverFound) {
  DoorRecord lower;
  lower.name = "gwar23";
  writeDoors({lower});
  EXPECT_THROW(findDoor(ts.system, state), ProgramExit);
}

TEST_F(Access, NamesThatWouldLeaveTheDirectoryMatchNoDoor) {
  for (const char* bad : {"..\\X", "../X", "C:X", "A/B", "A\\B", "..", "A\x01"}) {
    DoorRecord d;
    d.name = bad;
    // The database really holds a door of this name, so a plain lookup could succeed; the name
    // check in findDoor has to refuse it.
    writeDoors({d});
    state.doorName = bad;
    EXPECT_THROW(findDoor(ts.system, state), ProgramExit) << bad;
  }
  EXPECT_TRUE(isSafeDoorName("GWAR23"));
  // A single dot is allowed; two in a row are not.
  EXPECT_TRUE(isSafeDoorName("TW.2002"));
}

TEST_F(Access, TheDoorNamedDoorsKeepsItsLogApart) {
  // The other fields keep their defaults. That is enough here, because a first visit is granted
  // before the wait or the plays per day are looked at.
  DoorRecord d;
  d.name = "DOORS";
  writeDoors({d});
  state.doorName = "DOORS";
  std::string before = doors();
  now(12, 20, 8, 0);
  ASSERT_TRUE(enter());
  EXPECT_EQ(testing::readFile(ts.host("c/MAX/VELGATE/DOORS.CLK")).size(), 50u);
  std::string after = doors();
  ASSERT_EQ(after.size(), before.size());
  after[15] = before[15];  // only the count changed
  EXPECT_EQ(after, before);
}

TEST_F(Access, CountingRewritesOnlyTheCountOfTheRecord) {
  // Slack bytes after the texts are kept as they were.
  std::string d = doors();
  // Marks a byte of GWAR23's record outside the count, to show whether the update leaves it alone.
  d[1365 + 30] = '\x77';
  testing::writeFile(ts.host("c/MAX/VELGATE/doors.lck"), d);
  now(12, 20, 8, 0);
  ASSERT_TRUE(enter());
  std::string after = doors();
  EXPECT_EQ(after[1365 + 30], '\x77');
  EXPECT_EQ(after[1365 + 15], 8);
  // With the old count put back, the whole file must equal the earlier one, which rules out a
  // change anywhere else.
  after[1365 + 15] = d[1365 + 15];
  EXPECT_EQ(after, d);
}

TEST_F(Access, CountFollowsTheDiskNotTheLookupCopy) {
  findDoor(ts.system, state);
  // The lookup has already put 7 into state.door. Counting from that copy would write 8 and lose
  // the other node's entries; counting from the disk gives 101.
  gwar.timesOpened = 100;  // another node counted meanwhile
  DoorRecord other;
  other.name = "OTHER";
  writeDoors({other, gwar});
  countOpening(ts.system, state);
  EXPECT_EQ(timesOpenedOnDisk(), 101);
}

TEST_F(Access, CountFindsADoorThatMovedMeanwhile) {
  findDoor(ts.system, state);
  // The lookup found GWAR23 at index 1, but the file now has a single record. The count must find
  // the door by name and add to offset 15 of record 0.
  writeDoors({gwar});  // the editor deleted the door before it
  countOpening(ts.system, state);
  std::string d = doors();
  EXPECT_EQ(d[15], 8);
}

}  // namespace
}  // namespace velgate

namespace velgate {
namespace {

// A play given back takes out exactly what it put in, also when other plays
// landed in the same files between its charge and its return.
TEST_F(Access, AGivenBackPlayLeavesWhatOthersRecordedMeanwhile) {
  const std::string known = entryBytes(nameArray("John Doe"), 12, 19, 9, 0, 40, 2);
  const std::string other = entryBytes(nameArray("Ann Other"), 12, 19, 9, 0, 5, 1);
  struct Case {
    const char* what;
    std::string logBefore;
    bool otherCallerMeanwhile;  // a new caller entered after this play
    bool sameCallerMeanwhile;   // this caller entered on another node after this play
    std::string logAfter;
    int timesOpened;
  };
  const Case cases[] = {
      {"known caller", other + known, false, false, other + known, 7},
      {"first visit, still last", other, false, false, other, 7},
      {"first visit, another caller behind it", other, true, false,
       other + entryBytes(nameArray("John Doe"), 0, 0, 0, 0, 0, 0) + entryBytes(nameArray("Zed"), 12, 20, 10, 7, 1, 1),
       8},
      {"same caller again meanwhile", other + known, false, true,
       other + entryBytes(nameArray("John Doe"), 12, 20, 10, 8, 41, 1), 8},
  };
  gwar.minWait = 0;  // the same caller may come again a minute later
  DoorRecord otherDoor;
  otherDoor.name = "OTHER";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::writeFile(ts.host("c/MAX/VELGATE/GWAR23.lck"), c.logBefore);
    writeDoors({otherDoor, gwar});
    now(12, 20, 10, 7);
    RunState mine = state;
    PlayCharge charge = this->charge(mine);
    ASSERT_TRUE(charge.recorded && charge.counted);
    if (c.otherCallerMeanwhile) {
      RunState zed = state;
      setCaller(nameArray("Zed"), 60);
      zed.caller = state.caller;
      setCaller(nameArray("John Doe"), 60);
      this->charge(zed);
    }
    if (c.sameCallerMeanwhile) {
      now(12, 20, 10, 8);
      RunState again = state;
      this->charge(again);
    }
    givePlayBack(ts.system, mine, charge);
    EXPECT_FALSE(charge.any());
    EXPECT_EQ(testing::hex(log()), testing::hex(c.logAfter));
    EXPECT_EQ(timesOpenedOnDisk(), c.timesOpened);
  }
}

}  // namespace
}  // namespace velgate
