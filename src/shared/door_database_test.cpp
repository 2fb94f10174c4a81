#include "shared/door_database.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/run_error.h"
#include "testkit/file_doubles.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

DoorRecord door(std::string_view name, std::int16_t opened) {
  DoorRecord d;
  d.name = name;
  d.timesOpened = opened;
  return d;
}

std::string bytesOf(const std::vector<DoorRecord>& doors) {
  std::string bytes;
  for (const auto& d : doors) {
    auto b = d.encode();
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

// Times Open of record k as it stands in the file's bytes (offset 15 of the record).
int timesOpenedIn(const std::string& bytes, std::size_t k) {
  std::size_t at = k * DoorRecord::kSize + 15;
  return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                   (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

int runErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& e) {
    return e.code();
  }
  return 0;
}

class Doors : public ::testing::Test {
 protected:
  void write(const std::vector<DoorRecord>& doors, std::string_view tail = {}) {
    testing::writeFile(dir / "doors.lck", bytesOf(doors) + std::string(tail));
  }
  std::string onDisk() const { return testing::readFile(dir / "doors.lck"); }
  DoorDatabase open(FileSystem& files, OpenMode mode = OpenMode::ReadWrite) {
    auto db = DoorDatabase::open(files, "DOORS.LCK", mode);
    if (!db) throw std::runtime_error("no database");
    return std::move(*db);
  }
  std::optional<FoundDoor> find(std::string_view name) { return open(fs, OpenMode::Read).find(name); }

  testing::TempDir dir;
  PosixFileSystem fs{DosPaths(DriveMap{}, dir.path())};
};

TEST_F(Doors, EmptyDatabaseHasNoDoors) {
  write({});
  EXPECT_FALSE(find("GWAR23"));
  EXPECT_EQ(open(fs).count(), 0);
}

TEST_F(Doors, LookupTakesTheFirstOfTwoAlikeAndExactBytesOnly) {
  write({door("gwar23", 1), door("GWAR", 2), door("GWAR23", 3), door("GWAR23", 4)});
  auto f = find("GWAR23");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->index, 2);
  EXPECT_EQ(f->record.timesOpened, 3);
  EXPECT_FALSE(find("GWAR2"));
}

// A torn last record is what a writer killed during its append leaves: no
// door, and no reason for a reader to fail.
TEST_F(Doors, APartialLastRecordIsNeverADoor) {
  write({door("A", 1)}, "\x01" "B");
  EXPECT_TRUE(find("A"));
  EXPECT_FALSE(find("B"));
  EXPECT_TRUE(open(fs).hasPartialRecord());
}

TEST_F(Doors, ReadsAndWritesWholeRecordsUnderTheRecordsLock) {
  write({door("A", 1), door("B", 2), door("C", 3)});
  testing::RecordingFileSystem rec(fs);
  DoorDatabase db = open(rec);
  DoorRecord b = db.read(1);
  EXPECT_EQ(b.name.text(), "B");
  b.timesOpened = 9;
  db.write(1, b);
  db.close();
  using K = testing::FileEvent::Kind;
  const auto& ev = rec.events();
  // Open, lock shared, read, unlock, lock exclusive, write, unlock, close.
  std::vector<std::tuple<K, std::int64_t, std::int64_t, std::string>> got;
  for (const auto& e : ev) got.emplace_back(e.kind, e.offset, e.length, e.target);
  std::vector<std::tuple<K, std::int64_t, std::int64_t, std::string>> want = {
      {K::Open, 0, 0, ""},          {K::Lock, 1365, 1365, "shared"},    {K::Read, 1365, 1365, ""},
      {K::Unlock, 1365, 1365, ""},  {K::Lock, 1365, 1365, "exclusive"}, {K::Write, 1365, 1365, ""},
      {K::Unlock, 1365, 1365, ""},  {K::Close, 0, 0, ""}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(timesOpenedIn(onDisk(), 1), 9);
  EXPECT_EQ(runErrorOf([&] { open(fs).read(3); }), 100);
}

TEST_F(Doors, AnAppendThatFillsTheDiskLeavesOnlyWholeRecords) {
  write({door("A", 1)});
  testing::FaultyFileSystem faulty(fs);
  faulty.diskFullAfter(1000);
  DoorDatabase db = open(faulty);
  EXPECT_EQ(runErrorOf([&] { db.append(door("B", 0)); }), 101);
  EXPECT_EQ(onDisk(), bytesOf({door("A", 1)}));
  DoorDatabase again = open(fs);
  EXPECT_EQ(again.append(door("B", 0)), 1);
  EXPECT_EQ(onDisk(), bytesOf({door("A", 1), door("B", 0)}));
}

TEST_F(Doors, CountingChecksTheRecordUnderItsLock) {
  struct Case {
    const char* what;
    std::vector<DoorRecord> before;
    std::int64_t expected;
    std::vector<DoorRecord> after;
    std::int64_t countedAt;
  };
  const Case cases[] = {
      {"in place", {door("A", 1), door("B", 7)}, 1, {door("A", 1), door("B", 8)}, 1},
      {"moved down", {door("A", 1), door("X", 0), door("B", 7)}, 1, {door("A", 1), door("X", 0), door("B", 8)}, 2},
      {"moved up", {door("B", 7)}, 1, {door("B", 8)}, 0},
      {"gone", {door("A", 1)}, 0, {door("A", 1)}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.before);
    DoorDatabase db = open(fs);
    auto counted = db.countEntry("B", c.expected);
    db.close();
    EXPECT_EQ(counted ? counted->index : -1, c.countedAt);
    if (counted) {
      EXPECT_EQ(counted->record.timesOpened, 8);
    }
    EXPECT_EQ(onDisk(), bytesOf(c.after));
  }
}

TEST_F(Doors, CountingFollowsTheFileToItsReplacement) {
  write({door("A", 1), door("B", 7)});
  DoorDatabase db = open(fs);
  // Another program replaces the whole file, the door now first.
  testing::writeFile(dir / "new.tmp", bytesOf({door("B", 7)}));
  ASSERT_EQ(fs.rename("new.tmp", "DOORS.LCK"), 0);
  auto counted = db.countEntry("B", 1);
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->index, 0);
  EXPECT_EQ(onDisk(), bytesOf({door("B", 8)}));
}

TEST_F(Doors, AReplacementIsWholeOrNothing) {
  write({door("A", 1), door("B", 2)});
  {
    DoorDatabase db = open(fs);
    auto r = db.beginReplace("Doors.$$$");
    r.append(door("B", 2));
    r.commit();
    EXPECT_EQ(db.count(), 1);
    EXPECT_EQ(db.read(0).name.text(), "B");  // the database goes on in the new file
  }
  EXPECT_EQ(onDisk(), bytesOf({door("B", 2)}));
  EXPECT_FALSE(testing::fileExists(dir / "Doors.$$$"));

  struct Fault {
    const char* what;
    std::function<void(testing::FaultyFileSystem&)> arm;
    int code;
  };
  const Fault faults[] = {
      {"refused rename", [](testing::FaultyFileSystem& f) { f.refuseRename("DOORS.$$$"); }, 5},
      {"full disk", [](testing::FaultyFileSystem& f) { f.diskFullAfter(2000); }, 101},
      {"refused create", [](testing::FaultyFileSystem& f) { f.refuseCreate("DOORS.$$$", 5); }, 5},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    testing::FaultyFileSystem faulty(fs);
    fault.arm(faulty);
    DoorDatabase db = open(faulty);
    EXPECT_EQ(runErrorOf([&] {
                auto r = db.beginReplace("Doors.$$$");
                r.append(door("C", 3));
                r.append(door("D", 4));
                r.commit();
              }),
              fault.code);
    EXPECT_EQ(onDisk(), bytesOf({door("B", 2)}));
    EXPECT_FALSE(testing::fileExists(dir / "Doors.$$$"));
    // Nothing is left locked behind the failure.
    DoorDatabase again = open(fs);
    EXPECT_TRUE(FileLock::tryAcquire(again.file(), LockKind::Exclusive).has_value());
  }
}

// A runner counting while the editor replaces the file waits for the editor and
// then counts in the file that stands afterwards: no count is lost.
TEST_F(Doors, ACountDuringAReplacementLandsInTheNewFile) {
  write({door("A", 1), door("B", 7)});
  DoorDatabase editor = open(fs);
  auto replacement = editor.beginReplace("Doors.$$$");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    testing::closeInheritedFiles({ready[1]});
    PosixFileSystem own(DosPaths(DriveMap{}, dir.path()));
    auto db = DoorDatabase::open(own, "doors.lck", OpenMode::ReadWrite);
    std::int64_t size = db->file().size();
    // The whole-file lock keeps the record from being taken meanwhile.
    bool busy = !FileLock::tryAcquire(db->file(), LockKind::Shared, 1365, 1365).has_value();
    (void)!::write(ready[1], "x", 1);
    auto counted = db->countEntry("B", 1);
    _exit(busy && size == 2 * 1365 && counted && counted->index == 0 ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::usleep(50 * 1000);  // let the runner reach its wait for the record lock
  replacement.append(door("B", 7));
  replacement.commit();
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(onDisk(), bytesOf({door("B", 8)}));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace velgate
