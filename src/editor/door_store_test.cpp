/*
 * Runs DoorDatabase against a real doors file: records go in through the fixture or append, and
 * the results are checked through the database's own reads and in the raw bytes of the file. The
 * tests cover an in-place write plus append, a file with a partial last record, and a file that
 * does not exist.
 */
#include "editor/door_store.h"

#include <gtest/gtest.h>

#include "editor/counted_text.h"
#include "editor/editor_test_support.h"
#include "platform/run_error.h"

namespace velgate {
namespace {

using editor_testing::EditorFixture;
using DoorStore = EditorFixture;

DoorRecord door(std::string_view name) {
  DoorRecord d;
  assignText(d.name, name);
  return d;
}

TEST_F(DoorStore, WritesOneWholeRecordInPlaceAndAppendsAtTheEnd) {
  writeDoors({door("ONE"), door("TWO"), door("THREE")});
  const std::string before = doorsFile();
  DoorDatabase db = openDoors();
  EXPECT_EQ(db.count(), 3);
  EXPECT_EQ(db.read(1), door("TWO"));

  DoorRecord changed = door("NEW2");
  changed.timesOpened = 7;
  db.write(1, changed);
  EXPECT_EQ(db.append(door("FOUR")), 3);
  EXPECT_EQ(db.count(), 4);

  const std::string after = doorsFile();
  // Asserted rather than expected, because the slices below are taken at fixed record offsets and
  // substr throws if the file ends before them.
  ASSERT_EQ(after.size(), 4 * DoorRecord::kSize);
  EXPECT_EQ(after.substr(0, DoorRecord::kSize), before.substr(0, DoorRecord::kSize));
  EXPECT_EQ(after.substr(2 * DoorRecord::kSize, DoorRecord::kSize),
            before.substr(2 * DoorRecord::kSize, DoorRecord::kSize));
  // Record 1 holds the new name at offset 0 and Times Open 7 at offset 15.
  EXPECT_EQ(after.substr(DoorRecord::kSize, 5), std::string("\x04NEW2", 5));
  // The count is stored low byte first, so 7 is 07 00. The explicit length 2 keeps the zero byte,
  // which would otherwise end the literal.
  EXPECT_EQ(after.substr(DoorRecord::kSize + 15, 2), std::string("\x07\x00", 2));
  EXPECT_EQ(doorInFile(3), door("FOUR"));
}

TEST_F(DoorStore, PartialLastRecordIsNotADoor) {
  writeDoors({door("ONE")});
  // One record plus 100 bytes: record 1 has a start but not its full 1365 bytes, so count stays 1
  // and reading it must throw.
  testing::writeFile(ts.host("DOORS.LCK"), doorsFile() + std::string(100, 'x'));
  DoorDatabase db = openDoors();
  EXPECT_EQ(db.count(), 1);
  try {
    db.read(1);
    FAIL() << "read past the end";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), dos::kReadPastEnd);
  }
}

TEST_F(DoorStore, MissingFileIsReportedWithItsNumber) {
  int err = 0;
  EXPECT_FALSE(DoorDatabase::open(ts.files, "doors.lck", OpenMode::ReadWrite, &err).has_value());
  EXPECT_EQ(err, dos::kFileNotFound);
}

}  // namespace
}  // namespace velgate
