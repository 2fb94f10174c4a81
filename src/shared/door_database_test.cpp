#include "shared/door_database.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/run_error.h"
#include "testkit/crash_file_system.h"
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

// Built with the record's own encode, so these images test where records go, not how a record is
// laid out.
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
  // Low byte first: for record 1 the count is read from bytes 1380 and 1381.
  std::size_t at = k * DoorRecord::kSize + 15;
  return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                   (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Returns 0 when nothing is thrown. Other exception types pass through and fail the test.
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
  // The tail is appended raw, to leave a partial record at the end.
  void write(const std::vector<DoorRecord>& doors, std::string_view tail = {}) {
    testing::writeFile(dir / "doors.lck", bytesOf(doors) + std::string(tail));
  }
  std::string onDisk() const { return testing::readFile(dir / "doors.lck"); }
  DoorDatabase open(FileSystem& files, OpenMode mode = OpenMode::ReadWrite) {
    // The file is written as doors.lck, so each open also relies on DOS names being matched
    // without regard to case.
    auto db = DoorDatabase::open(files, "DOORS.LCK", mode);
    // Thrown because the ASSERT macros work only in functions returning void.
    if (!db) throw std::runtime_error("no database");
    return std::move(*db);
  }
  // The database is closed again when the call ends; the result holds a decoded record and does
  // not depend on it.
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
  // The lower-case name and the shorter GWAR come first and must both be passed over, which makes
  // record 2 the first exact match.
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
  // Closed here so that the Close event is recorded before the comparison.
  db.close();
  using K = testing::FileEvent::Kind;
  const auto& ev = rec.events();
  // Open, lock shared, read, unlock, lock exclusive, write, unlock, close.
  std::vector<std::tuple<K, std::int64_t, std::int64_t, std::string>> got;
  for (const auto& e : ev) got.emplace_back(e.kind, e.offset, e.length, e.target);
  // Record 1 starts at byte 1365. Reading and writing each take and release their own lock, so
  // nothing is held between the two.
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
  // Less than the 1365 bytes of a record, so the write breaks off part way and append has to cut
  // the file back.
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
  // "Moved down" finds X in record 1 and falls back to the lookup. "Moved up" expects record 1,
  // which would end at byte 2730 of a 1365-byte file, so it is not read and the lookup finds
  // record 0. "Gone" must leave the file unchanged.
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
  // The open database still refers to the old file, which no longer has a name. Counting must
  // notice the changed identity, reopen, find record 1 past the end and look the door up at 0; a
  // count put in the old file would leave 7 on the disk.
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
  // The faults strike at different stages: the create before a Replacement exists, the full disk
  // in the second append (2730 bytes against 2000), the rename in commit after the new file is
  // complete.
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
                // Lives inside the lambda, so unwinding destroys it and removes the temporary file
                // before the checks below.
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
    // Tried while the failed database is still open, so the lock must have been released by the
    // unwinding, not by closing the file.
    EXPECT_TRUE(FileLock::tryAcquire(again.file(), LockKind::Exclusive).has_value());
  }
}

// A runner counting while the editor replaces the file waits for the editor and
// then counts in the file that stands afterwards: no count is lost.
TEST_F(Doors, ACountDuringAReplacementLandsInTheNewFile) {
  write({door("A", 1), door("B", 7)});
  DoorDatabase editor = open(fs);
  auto replacement = editor.beginReplace("Doors.$$$");
  // The child reports over this pipe that it has opened the old file; committing earlier could let
  // it open the new one and skip the case under test.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // The child keeps only its pipe end and opens the database itself, as a separate program
    // would.
    testing::closeInheritedFiles({ready[1]});
    PosixFileSystem own(DosPaths(DriveMap{}, dir.path()));
    auto db = DoorDatabase::open(own, "doors.lck", OpenMode::ReadWrite);
    std::int64_t size = db->file().size();
    // The whole-file lock keeps the record from being taken meanwhile.
    bool busy = !FileLock::tryAcquire(db->file(), LockKind::Shared, 1365, 1365).has_value();
    (void)!::write(ready[1], "x", 1);
    // Blocks on the lock of record 1 until the commit, then has to follow the door to record 0 of
    // the new file.
    auto counted = db->countEntry("B", 1);
    // Ends the child without returning into the test, where its copies of the replacement and the
    // fixture would be destroyed and delete files the parent still uses.
    _exit(busy && size == 2 * 1365 && counted && counted->index == 0 ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::usleep(50 * 1000);  // let the runner reach its wait for the record lock
  // Dropping A moves B from record 1 to 0, still at 7, so the 8 on the disk can come only from the
  // child.
  replacement.append(door("B", 7));
  replacement.commit();
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(onDisk(), bytesOf({door("B", 8)}));
  close(ready[0]);
  close(ready[1]);
}

// --- torn appends, replacements followed, the discipline of shared files ---

// A writer killed part way through an append leaves a torn last record; the
// next append cuts it back under the lock, says so, and keeps every whole record.
TEST_F(Doors, TheNextAppendCutsATornTailBackAndSaysSo) {
  write({door("A", 1), door("B", 2)}, std::string(700, 'x'));
  DoorDatabase db = open(fs);
  std::vector<std::string> notes;
  db.reportRepairsTo([&](const std::string& note) { notes.push_back(note); });
  EXPECT_EQ(db.append(door("C", 3)), 2);
  db.close();
  EXPECT_EQ(onDisk(), bytesOf({door("A", 1), door("B", 2), door("C", 3)}));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("700 bytes"), std::string::npos) << notes[0];
}

// Another program renamed a new database over the one this program opened:
// a write, an edit and an append go into the file at the name, not into the
// removed one.
TEST_F(Doors, WritesFollowTheFileThatStandsAtTheName) {
  write({door("A", 1), door("B", 2)});
  DoorDatabase db = open(fs);
  testing::writeFile(dir / "new.$$$", bytesOf({door("A", 10), door("B", 20)}));
  ASSERT_EQ(fs.rename("new.$$$", "doors.lck"), 0);
  db.write(0, door("X", 5));
  db.writeEdits(1, door("B", 2), door("B", 9));
  EXPECT_EQ(db.append(door("C", 3)), 2);
  db.close();
  EXPECT_EQ(onDisk(), bytesOf({door("X", 5), door("B", 9), door("C", 3)}));
}

// The form was open while another program renamed a new database over this
// one: the edits go to the door of the form's name wherever it stands now, and
// where it is gone no other door takes them.
TEST_F(Doors, AnEditFollowsItsDoorIntoAReplacedDatabase) {
  for (bool doorKept : {true, false}) {
    SCOPED_TRACE(doorKept ? "moved" : "deleted");
    write({door("A", 1), door("B", 2), door("C", 3)});
    DoorDatabase db = open(fs);
    const std::vector<DoorRecord> replaced =
        doorKept ? std::vector<DoorRecord>{door("B", 20), door("C", 30)} : std::vector<DoorRecord>{door("A", 10), door("C", 30)};
    testing::writeFile(dir / "new.$$$", bytesOf(replaced));
    ASSERT_EQ(fs.rename("new.$$$", "doors.lck"), 0);
    DoorRecord edited = door("B", 2);
    edited.playsPerDay = 7;
    const auto at = db.writeEdits(1, door("B", 2), edited);
    db.close();
    if (doorKept) {
      ASSERT_EQ(at, 0);
      DoorRecord expected = door("B", 20);
      expected.playsPerDay = 7;
      EXPECT_EQ(onDisk(), bytesOf({expected, door("C", 30)}));
    } else {
      EXPECT_EQ(at, std::nullopt);
      EXPECT_EQ(onDisk(), bytesOf(replaced));
    }
  }
}

// The form's save: the fields the sysop changed are written, every other one
// keeps what the disk holds at that moment.
TEST_F(Doors, AnEditWritesOnlyTheChangedFields) {
  DoorRecord original = door("A", 100);
  original.playsPerDay = 3;
  original.commands[0] = "CD \\DOORS";
  DoorRecord onDiskNow = original;
  onDiskNow.timesOpened = 140;           // counted by runners meanwhile
  onDiskNow.commands[1] = "ADDED";        // another editor's change
  write({onDiskNow});
  DoorRecord edited = original;
  edited.playsPerDay = 5;
  edited.commands[0] = "CD \\GAMES";
  DoorDatabase db = open(fs);
  db.writeEdits(0, original, edited);
  db.close();
  DoorRecord expected = onDiskNow;
  expected.playsPerDay = 5;
  expected.commands[0] = "CD \\GAMES";
  EXPECT_EQ(onDisk(), bytesOf({expected}));
  // A Times Open the sysop typed wins over the count.
  edited.timesOpened = 0;
  DoorDatabase again = open(fs);
  again.writeEdits(0, original, edited);
  again.close();
  EXPECT_EQ(timesOpenedIn(onDisk(), 0), 0);
}

// With the discipline of shared files on, a count is on the disk when its lock
// goes: a machine that dies right after the unlock (its unsynced writes lost,
// as the crash double drops them) takes no count with it, though the next
// machine may already have read the record. Without the sync before the
// unlock this fails.
TEST_F(Doors, OnASharedFileSystemACountIsSyncedBeforeItsLockGoes) {
  write({door("A", 1), door("B", 2)});
  forceSharedFileDiscipline(true);
  testing::TempDir stash;
  testing::CrashFileSystem crash(fs, stash.path());
  {
    DoorDatabase db = open(crash);
    ASSERT_TRUE(db.countEntry("B", 1));
    db.append(door("C", 0));
    crash.loseUnsyncedWork();  // the machine dies now, before even closing the file
  }
  forceSharedFileDiscipline(false);
  EXPECT_EQ(onDisk(), bytesOf({door("A", 1), door("B", 3), door("C", 0)}));
}

// Eight programs appending at once, with the discipline of shared files (the
// size asked past any cache, under the whole-file lock): every record whole
// and each in a place of its own.
TEST_F(Doors, AppendsAtOnceTakeAPlaceEachAlsoUnderTheSharedDiscipline) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared discipline" : "local");
    write({});
    forceSharedFileDiscipline(shared);
    std::vector<pid_t> writers;
    for (int w = 0; w < 8; ++w) {
      const pid_t pid = fork();
      if (pid == 0) {
        testing::closeInheritedFiles();
        PosixFileSystem files(DosPaths(DriveMap{}, dir.path()));
        try {
          for (int i = 0; i < 20; ++i) {
            DoorDatabase db = open(files);
            db.append(door("W" + std::to_string(w), static_cast<std::int16_t>(i)));
            db.close();
          }
        } catch (...) {
          _exit(1);
        }
        _exit(0);
      }
      writers.push_back(pid);
    }
    for (pid_t pid : writers) {
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    forceSharedFileDiscipline(false);
    const std::string bytes = onDisk();
    ASSERT_EQ(bytes.size(), 160 * DoorRecord::kSize);
    std::map<std::string, std::vector<int>> seen;
    for (std::size_t k = 0; k < 160; ++k) {
      DoorRecord::Bytes1365 raw{};
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(k * DoorRecord::kSize), raw.size(), raw.begin());
      const DoorRecord r = DoorRecord::decode(raw);
      seen[std::string(r.name.text())].push_back(r.timesOpened);
    }
    ASSERT_EQ(seen.size(), 8u);
    for (const auto& [name, counts] : seen) {
      std::vector<int> expected(20);
      for (int i = 0; i < 20; ++i) expected[static_cast<std::size_t>(i)] = i;
      EXPECT_EQ(counts, expected) << name;  // each writer's records in its own order
    }
  }
}

}  // namespace
}  // namespace velgate
