/*
 * Exercises the DOS-flavoured file layer against real files in temporary directories: text and
 * record access, directories, links, locks and the numbers errors are turned into. A test usually
 * roots a PosixFileSystem in its own TempDir, acts through DOS-style names, then checks the disk
 * directly with the testkit helpers, so a result is not judged only by the code that produced it.
 * Failures that a real disk will not give on demand come from FaultyFileSystem, which wraps the
 * real one and is armed before the call under test. Two reporting styles appear: some calls hand
 * back a DOS number or fill an int, others throw RunError, which runErrorOf turns into a number.
 * The lock tests fork, because exclusion has to hold between processes.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>

#include "platform/run_error.h"
#include "testkit/file_doubles.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TempDir;

// Relative DOS names resolve below the temporary directory, with no drive letters mapped, so each
// test sees only its own files.
PosixFileSystem fsFor(const TempDir& dir) { return PosixFileSystem(DosPaths(DriveMap{}, dir.path())); }

// Round trip through the disk: the exact bytes are written first, then read back line by line
// until readLine reports the end. At most keep characters of a line are kept.
std::vector<std::string> readLines(const TempDir& dir, std::string_view content, std::size_t keep = 255) {
  testing::writeFile(dir / "t.txt", content);
  TextReader r(fsFor(dir).open("t.txt", OpenMode::Read));
  std::vector<std::string> lines;
  std::string line;
  while (r.readLine(line, keep)) lines.push_back(line);
  return lines;
}

TEST(TextReader, LineEnds) {
  TempDir dir;
  using V = std::vector<std::string>;
  EXPECT_EQ(readLines(dir, "a\r\nb\r\n"), (V{"a", "b"}));
  // A last line without a line end still counts as a line, and a bare LF ends one as well as CR LF
  // does.
  EXPECT_EQ(readLines(dir, "a\nb"), (V{"a", "b"}));
  EXPECT_EQ(readLines(dir, "a\r\n\r\nc"), (V{"a", "", "c"}));
  // The literal is split after \x1A because a hex escape takes every hex digit that follows, so
  // the c would otherwise become part of the escape.
  EXPECT_EQ(readLines(dir, "a\r\nb\x1A" "c\r\n"), (V{"a", "b"}));  // Ctrl-Z ends the file
  // An empty file has no lines at all, not one empty line.
  EXPECT_EQ(readLines(dir, ""), V{});
}

TEST(TextReader, LongLinesAreCutAndTheirRestSkipped) {
  TempDir dir;
  std::string longLine(300, 'x');
  // 300 characters against a limit of 255: the 45 left over must not turn up as a line of their
  // own, so exactly two lines come back.
  auto lines = readLines(dir, longLine + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
  // The same rule with a caller's own limit: 40 characters, 30 kept, 10 skipped.
  auto cut = readLines(dir, "0123456789012345678901234567890123456789\r\nsecond\r\n", 30);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0], "012345678901234567890123456789");
  EXPECT_EQ(cut[1], "second");
}

TEST(TextWriter, WritesCrLf) {
  TempDir dir;
  TextWriter w(fsFor(dir).create("out.txt"));
  w.writeLine("one");
  // write adds no line end, so this piece and the next writeLine together form the single line
  // "two".
  w.write("tw");
  w.writeLine("o");
  w.close();
  EXPECT_EQ(testing::readFile(dir / "out.txt"), "one\r\ntwo\r\n");
}

TEST(TextWriter, ReportsAFullDiskAsError101) {
  // /dev/full is a Linux device that refuses every write with ENOSPC; where it is absent the test
  // is skipped, not failed.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  PosixFileSystem fs(DosPaths(DriveMap{}, "/"));
  TextWriter w(fs.open("/dev/full", OpenMode::Write));
  // Stands outside the try on purpose: one short line stays in the buffer, and the error is
  // expected only when close writes it out.
  w.writeLine("x");
  try {
    w.close();
    // FAIL returns from the test function, so reaching this line reports that close raised
    // nothing.
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 101);
  }
}

TEST(RecordFile, ReadWriteAppendCount) {
  TempDir dir;
  RecordFile f(fsFor(dir).create("r.dat"), 4);
  std::uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, got[4];
  // append returns the index of the record it added, counted from 0, so the second call gives 1
  // while count gives 2.
  EXPECT_EQ(f.append(a), 0);
  EXPECT_EQ(f.append(b), 1);
  EXPECT_EQ(f.count(), 2);
  f.read(1, got);
  EXPECT_EQ(got[0], 5);
  f.write(0, b);
  f.read(0, got);
  EXPECT_EQ(got[3], 8);
  try {
    // With two records, 0 and 1 are the valid indexes; record 2 lies wholly past the end and gives
    // read error 100 rather than a silent short read.
    f.read(2, got);
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 100);
  }
}

TEST(RecordScanner, StreamsWholeRecordsAndRejectsAPartialOne) {
  TempDir dir;
  std::string data;
  // Record i is seven copies of the letter i % 26, so a record that is skipped, repeated or read
  // out of step shows up as a wrong first byte. The 35,000 bytes are followed by two stray ones.
  for (int i = 0; i < 5000; ++i) data += std::string(7, static_cast<char>('a' + i % 26));
  testing::writeFile(dir / "s.dat", data + "xy");
  File f = fsFor(dir).open("s.dat", OpenMode::Read);
  RecordScanner scan(f, 7);
  std::uint8_t rec[7];
  int n = 0;
  try {
    while (scan.next(rec)) {
      ASSERT_EQ(rec[0], 'a' + n % 26);
      ++n;
    }
    FAIL() << "partial record not reported";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 100);
  }
  // The partial record is reported only after all the whole ones before it have been handed out.
  EXPECT_EQ(n, 5000);
}

TEST(FileSystem, OpenFailuresCarryDosNumbers) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  int err = 0;
  // The tryOpen and tryCreate calls do not throw here: the result is empty and the DOS number goes
  // to err. 2 means the file itself is missing, 3 a directory on the way to it.
  EXPECT_FALSE(fs.tryOpen("missing.dat", OpenMode::Read, &err));
  EXPECT_EQ(err, 2);
  EXPECT_FALSE(fs.tryCreate("nodir\\x.dat", {}, &err));
  EXPECT_EQ(err, 3);  // a missing directory on the way
  EXPECT_FALSE(fs.tryOpen("nodir\\x.dat", OpenMode::Read, &err));
  EXPECT_EQ(err, 3);
  testing::makeDirs(dir / "adir");
  // A plain read-only open of a directory succeeds on POSIX systems, so this holds the layer to
  // its own rule that a directory is not a file: access denied, 5.
  EXPECT_FALSE(fs.tryOpen("adir", OpenMode::Read, &err));
  EXPECT_EQ(err, 5);
}

TEST(FileSystem, MakeDirectoryMakesOneLevelAndNeverACaseTwin) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  EXPECT_EQ(fs.makeDirectory("DOORS"), 0);
  EXPECT_TRUE(fs.isDirectory("doors"));
  EXPECT_EQ(fs.makeDirectory("doors"), 5);  // there already, in another letter case
  // Only the last part of the path is made; a missing parent is error 3 and is not created along
  // the way.
  EXPECT_EQ(fs.makeDirectory("nodir\\deeper"), 3);
  testing::writeFile(dir / "afile", "x");
  EXPECT_EQ(fs.makeDirectory("AFILE"), 5);
  EXPECT_EQ(fs.makeDirectory("NEW\\"), 0);  // a closing separator names the same directory
  // Proves that the refused calls left nothing behind and that "doors" did not become a second
  // directory. The names stand in byte order, capitals first.
  EXPECT_EQ(testing::listDir(dir.path()), (std::vector<std::string>{"DOORS", "NEW", "afile"}));
}

// A node's own temporary name is removed as the node spells it; a file that
// only shares the name in other letters is someone else's.
TEST(FileSystem, RemovingAnOwnNameLeavesItsTwins) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  testing::writeFile(dir / "DR00001$.BAT", "theirs");
  // Other lookups ignore letter case, but removeOwn matches the exact spelling, so the capital
  // twin counts as not found.
  EXPECT_EQ(fs.removeOwn("dr00001$.bat"), dos::kFileNotFound);
  testing::writeFile(dir / "dr00001$.bat", "ours");
  EXPECT_EQ(fs.removeOwn("dr00001$.bat"), 0);
  EXPECT_EQ(testing::listDir(dir.path()), std::vector<std::string>{"DR00001$.BAT"});
}

TEST(FileSystem, PermissionsOfAFileAreItsModeBits) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  testing::writeFile(dir / "prog", "x");
  // Set with chmod because the umask does not affect it; three different digits would reveal a
  // mix-up of owner, group and others.
  ASSERT_EQ(chmod((dir / "prog").c_str(), 0751), 0);
  // The value is compared whole, so the file-type bits of st_mode must have been masked off. The
  // name is still found in another letter case.
  EXPECT_EQ(fs.permissionsOf("PROG"), std::optional<mode_t>(0751));
  EXPECT_EQ(fs.permissionsOf("missing"), std::nullopt);
}

TEST(FileSystem, ExclusiveCreateRefusesALink) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  // The link dangles: its target does not exist. A create that followed it would make the target,
  // which is what the last check looks for.
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "door.bat").c_str()), 0);
  int err = 0;
  CreateOptions o;
  o.exclusive = true;
  o.noFollow = true;
  EXPECT_FALSE(fs.tryCreate("DOOR.BAT", o, &err));
  EXPECT_FALSE(testing::fileExists(dir / "target"));
}

// A symbolic link names its target by an absolute path, so it means the same
// from any directory, and never by the target's real path: a link to a program
// installed through another link stays a link to that name. A name that
// exists, in any letter case, is refused.
TEST(FileSystem, SymbolicLinksNameTheirTargetByItsAbsolutePath) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  ASSERT_EQ(fs.makeDirectory("bin"), 0);
  ASSERT_EQ(fs.makeDirectory("inst"), 0);
  testing::writeFile(dir / "real", "program");
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "bin/velgate").c_str()), 0);
  EXPECT_EQ(fs.symbolicLink("BIN\\velgate", "inst\\velgate"), 0);
  std::array<char, 4096> target{};
  // readlink writes no terminating zero, so the string below is built from the returned length; a
  // failure returns -1 and must be ruled out before the cast.
  const ssize_t n = readlink((dir / "inst/velgate").c_str(), target.data(), target.size());
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(target.data(), static_cast<std::size_t>(n)), dir / "bin/velgate");
  // Reading passes through both links, from inst/velgate to bin/velgate to real, so the stored
  // path is usable as well as correctly spelled.
  EXPECT_EQ(testing::readFile(dir / "inst/velgate"), "program");
  testing::writeFile(dir / "inst/OTHER", "x");
  EXPECT_EQ(fs.symbolicLink("bin\\velgate", "inst\\other"), 5);
  EXPECT_EQ(testing::readFile(dir / "inst/OTHER"), "x");
}

// A file made whole before it has its name: its content at once, no temporary
// file left, and no change to a file that has the name already (in any case).
TEST(FileSystem, CreateWholeNamesOnlyAWholeFileAndNeverReplacesOne) {
  struct Case {
    const char* what;
    const char* existing;  // a file there before, or nullptr
    bool created;
  };
  const Case cases[] = {
      {"new name", nullptr, true},
      {"name taken", "GWAR23.lck", false},
      {"name taken in another letter case", "gwar23.LCK", false},
  };
  const std::string entry = "fifty bytes of the first caller's entry, more or l";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto fs = fsFor(dir);
    if (c.existing) testing::writeFile(dir / c.existing, "theirs");
    // Starts at -1 so that the 0 expected for a taken name can only have been set by the call.
    int err = -1;
    // A false result alone is ambiguous: err 0 means the name was already taken, any other number
    // that the creation failed.
    EXPECT_EQ(fs.createWhole("GWAR23.lck", asBytes(entry), 0666, &err), c.created);
    if (!c.created) {
      EXPECT_EQ(err, 0) << "another program was first: no failure";
    }
    EXPECT_EQ(testing::readFile(dir / (c.existing ? c.existing : "GWAR23.lck")), c.created ? entry : "theirs");
    EXPECT_EQ(testing::listDir(dir.path()).size(), 1u) << "no temporary file stays behind";
  }
}

TEST(FaultyFiles, CreateWholeOnAFullDiskLeavesNoFileAtAll) {
  TempDir dir;
  PosixFileSystem real = fsFor(dir);
  testing::FaultyFileSystem fs(real);
  fs.diskFullAfter(10);
  int err = 0;
  // Of 50 bytes only 10 fit. Neither a short file under the final name nor a temporary one may
  // remain, hence the empty directory below.
  EXPECT_FALSE(fs.createWhole("GWAR23.lck", asBytes(std::string(50, 'x')), 0666, &err));
  EXPECT_EQ(err, dos::kDiskWrite);
  EXPECT_TRUE(testing::listDir(dir.path()).empty());
}

// Without hard links (refused here) the name itself is created exclusively and
// written; a directory that cannot be put on the disk is a failure, not a success.
TEST(FaultyFiles, CreateWholeWithoutLinksOrWithoutADirectorySync) {
  {
    TempDir dir;
    PosixFileSystem real = fsFor(dir);
    testing::FaultyFileSystem fs(real);
    fs.refuseLink();
    int err = -1;
    EXPECT_TRUE(fs.createWhole("GWAR23.lck", asBytes(std::string_view("entry")), 0666, &err));
    EXPECT_EQ(testing::readFile(dir / "GWAR23.lck"), "entry");
    EXPECT_EQ(testing::listDir(dir.path()), std::vector<std::string>{"GWAR23.lck"});
  }
  {
    TempDir dir;
    PosixFileSystem real = fsFor(dir);
    testing::FaultyFileSystem fs(real);
    fs.failDirectorySync();
    int err = 0;
    EXPECT_FALSE(fs.createWhole("GWAR23.lck", asBytes(std::string_view("entry")), 0666, &err));
    EXPECT_EQ(err, dos::kDiskWrite);
    // Replacing a file depends on the directory sync too; here the number is the return value, not
    // an out parameter.
    EXPECT_EQ(replaceFileWith(fs, "MENUS.CTL", "menus.$$$", asBytes(std::string_view("new"))), dos::kDiskWrite);
  }
}

TEST(FileLock, ExclusiveLockExcludesAnotherProcess) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  File f = fs.create("lock.dat");
  // Locks five bytes from offset 10, that is 10 to 14. It must be held until the child has
  // finished, so it stays in scope past waitpid.
  FileLock held = FileLock::acquire(f, FileLock::Kind::Exclusive, 10, 5);
  pid_t pid = fork();
  if (pid == 0) {
    // A descriptor inherited through fork shares the parent's open file and therefore its lock.
    // The child drops those and opens the file anew to stand for a separate program.
    testing::closeInheritedFiles();
    File g = fsFor(dir).open("lock.dat", OpenMode::ReadWrite);
    // Byte 12 lies inside 10 to 14 and must be refused; bytes 20 to 24 on the next line lie clear
    // of it and must be granted.
    bool overlap = FileLock::tryAcquire(g, FileLock::Kind::Exclusive, 12, 1).has_value();
    bool apart = FileLock::tryAcquire(g, FileLock::Kind::Exclusive, 20, 5).has_value();
    // Bit 1 says the overlapping lock was wrongly granted, bit 2 that the separate one was wrongly
    // refused, so 0 means both were right. _exit keeps the child from running the parent's
    // destructors and the rest of the test run.
    _exit((overlap ? 1 : 0) | (apart ? 0 : 2));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ErrnoTable, MapsToDosNumbers) {
  struct Case {
    int err, dos;
  };
  // Several causes share one DOS number, so the mapping cannot be reversed. A lock held by another
  // (EAGAIN, 33) is kept apart from a lock service that fails (ENOLCK, 36).
  const Case cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},
                        {EROFS, 5},  {EISDIR, 5},  {ENOSPC, 101}, {EDQUOT, 101}, {EIO, 101}, {EBADF, 103},
                        {EAGAIN, 33}, {ENOLCK, 36}};
  for (const auto& c : cases) EXPECT_EQ(dosErrorFromErrno(c.err), c.dos) << c.err;
  // A read or a write that fails is 100 or 101 whatever the cause, but for a
  // file opened the other way round.
  EXPECT_EQ(dosReadErrorFromErrno(EIO), 100);
  // EBADF depends on the direction: 104 for a read, 105 for a write, and 103 from the general
  // table above.
  EXPECT_EQ(dosReadErrorFromErrno(EBADF), 104);
  EXPECT_EQ(dosWriteErrorFromErrno(EIO), 101);
  EXPECT_EQ(dosWriteErrorFromErrno(ENOSPC), 101);
  EXPECT_EQ(dosWriteErrorFromErrno(EBADF), 105);
}

// Runs the action and returns the code of the RunError it throws, or 0 when it throws nothing.
// Other exceptions pass through and fail the test.
int runErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& e) {
    return e.code();
  }
  return 0;
}

TEST(TextFiles, ClosedFilesAreErrors104And105AndNoTextIsDroppedSilently) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  testing::writeFile(dir / "in.txt", "line\r\n");
  TextReader reader(fs.open("in.txt", OpenMode::Read));
  reader.close();
  std::string line;
  EXPECT_EQ(runErrorOf([&] { reader.readLine(line); }), 104);
  EXPECT_EQ(runErrorOf([&] { reader.atEnd(); }), 104);

  TextWriter closed(fs.create("out.txt"));
  closed.close();
  EXPECT_EQ(runErrorOf([&] { closed.writeLine("late"); }), 105);

  // Text still buffered when the file goes behind the writer's back.
  TextWriter behind(fs.create("out2.txt"));
  behind.writeLine("kept?");
  // Closes the file beneath the writer while the line is still in its buffer; the writer's own
  // close must then report 105 instead of losing the text.
  behind.file().close();
  EXPECT_EQ(runErrorOf([&] { behind.close(); }), 105);
}

TEST(FaultyFiles, ReadsAndWritesFailAtTheChosenCall) {
  TempDir dir;
  PosixFileSystem real = fsFor(dir);
  testing::writeFile(dir / "r.dat", std::string(12, 'x'));
  testing::FaultyFileSystem faulty(real);
  // Calls are counted from 1, so the first read succeeds and the second fails; reads and writes
  // are counted separately.
  faulty.failReadAt(2);
  faulty.failWriteAt(1);
  RecordFile f(faulty.open("r.dat", OpenMode::ReadWrite), 4);
  std::uint8_t rec[4]{};
  f.read(0, rec);
  EXPECT_EQ(runErrorOf([&] { f.read(1, rec); }), 100);
  EXPECT_EQ(runErrorOf([&] { f.write(0, rec); }), 101);
  // The failing read is counted as well, and the write of a whole record needed no read first.
  EXPECT_EQ(faulty.readCalls(), 2);
}

TEST(FaultyFiles, AFullDiskDuringAnAppendLeavesTheFileAsItWas) {
  TempDir dir;
  PosixFileSystem real = fsFor(dir);
  testing::writeFile(dir / "log.dat", std::string(100, 'a'));
  testing::FaultyFileSystem faulty(real);
  faulty.diskFullAfter(46);  // a 50-byte record fits only in part
  RecordFile log(faulty.open("log.dat", OpenMode::ReadWrite), 50);
  std::array<std::uint8_t, 50> entry{};
  entry.fill('b');
  EXPECT_EQ(runErrorOf([&] { log.append(entry); }), 101);
  // Shows that the append really did write part of the record, so the unchanged 100 bytes below
  // mean the file was cut back from 146, not that nothing was attempted.
  EXPECT_EQ(faulty.bytesWritten(), 46);
  EXPECT_EQ(testing::readFile(dir / "log.dat"), std::string(100, 'a'));
}

TEST(FaultyFiles, TextWriterReportsAFullDiskAsError101) {
  TempDir dir;
  PosixFileSystem real = fsFor(dir);
  testing::FaultyFileSystem faulty(real);
  faulty.diskFullAfter(3);
  TextWriter w(faulty.create("out.txt"));
  // "four" with its CR LF is six bytes, of which three fit. The line is only buffered here, so the
  // error surfaces at close.
  w.writeLine("four");
  EXPECT_EQ(runErrorOf([&] { w.close(); }), 101);
}

TEST(FaultyFiles, RefusedOperationsReportTheirNumbersAndTouchNothing) {
  TempDir dir;
  PosixFileSystem real = fsFor(dir);
  testing::writeFile(dir / "a.dat", "a");
  testing::FaultyFileSystem faulty(real);
  faulty.refuseCreate("NEW.DAT");
  faulty.refuseRename("a.dat", 5);
  faulty.refuseRemove("", 5);
  int err = 0;
  // The refusal was set for NEW.DAT, so names are matched without regard to letter case. The next
  // create, under another name, still goes through.
  EXPECT_FALSE(faulty.tryCreate("new.dat", {}, &err));
  EXPECT_EQ(err, 5);
  EXPECT_TRUE(faulty.tryCreate("other.dat"));
  EXPECT_EQ(faulty.rename("A.DAT", "b.dat"), 5);
  EXPECT_EQ(faulty.remove("a.dat"), 5);
  EXPECT_TRUE(testing::fileExists(dir / "a.dat"));
  EXPECT_FALSE(testing::fileExists(dir / "new.dat"));
}

TEST(RecordingFiles, KeepsWhatWasOpenedReadWrittenAndRenamed) {
  TempDir dir;
  PosixFileSystem real = fsFor(dir);
  testing::writeFile(dir / "r.dat", std::string(40, 'x'));
  testing::RecordingFileSystem rec(real);
  {
    RecordFile f(rec.open("R.DAT", OpenMode::ReadWrite), 10);
    std::array<std::uint8_t, 10> buf{};
    f.read(3, buf);
    f.write(1, buf);
    f.close();
  }
  ASSERT_EQ(rec.rename("r.dat", "s.dat"), 0);
  using K = testing::FileEvent::Kind;
  ASSERT_EQ(rec.eventsOf(K::Read, "r.dat").size(), 1u);
  // Offsets are in bytes: record 3 of 10 bytes starts at 30, and the write to record 1 at 10. The
  // file was opened as R.DAT, yet its events are found under r.dat.
  EXPECT_EQ(rec.eventsOf(K::Read, "r.dat")[0].offset, 30);
  EXPECT_EQ(rec.eventsOf(K::Read, "r.dat")[0].length, 10);
  ASSERT_EQ(rec.eventsOf(K::Write, "r.dat").size(), 1u);
  EXPECT_EQ(rec.eventsOf(K::Write, "r.dat")[0].offset, 10);
  // One event, although the file is closed explicitly and the RecordFile is then destroyed at the
  // end of the block.
  EXPECT_EQ(rec.eventsOf(K::Close, "r.dat").size(), 1u);
  ASSERT_EQ(rec.eventsOf(K::Rename, "r.dat").size(), 1u);
  EXPECT_EQ(rec.eventsOf(K::Rename, "r.dat")[0].target, dir / "s.dat");
}

// A buffer or span of the wrong size is refused, never read or written past.
TEST(RecordSizes, WrongSizedBuffersAreRefused) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  testing::writeFile(dir / "r.dat", std::string(64, 'x'));
  RecordFile f(fs.open("r.dat", OpenMode::ReadWrite), 32);
  std::array<std::uint8_t, 16> small{};
  std::array<std::uint8_t, 48> large{};
  EXPECT_THROW(f.read(0, small), std::length_error);
  EXPECT_THROW(f.write(0, small), std::length_error);
  EXPECT_THROW(f.append(large), std::length_error);
  RecordScanner scan(f.file(), 32);
  EXPECT_THROW(scan.next(small), std::length_error);
  // The size is checked at run time, because a ConstBytes view does not carry its length in its
  // type; the matching size on the next line passes.
  EXPECT_THROW(exactSpan<32>(ConstBytes(small)), std::length_error);
  EXPECT_EQ(exactSpan<16>(ConstBytes(small)).size(), 16u);
  // The two 32-byte records are unchanged, so the refused write and append stopped before any byte
  // went out.
  EXPECT_EQ(testing::readFile(dir / "r.dat"), std::string(64, 'x'));
}

// Locks belong to the open file: a second open and close of the same file by
// the same program keeps the locks of the first, and the two opens exclude
// each other as two programs would.
TEST(FileLock, ASecondOpenAndCloseKeepsTheLocksOfTheFirst) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  File first = fs.create("lock.dat");
  FileLock held = FileLock::acquire(first, FileLock::Kind::Exclusive);
  {
    File second = fs.open("lock.dat", OpenMode::ReadWrite);
    // Classic POSIX record locks belong to the process and would grant this request; here even a
    // shared lock is refused to a second open in the same program.
    EXPECT_FALSE(FileLock::tryAcquire(second, FileLock::Kind::Shared).has_value());
    // With classic record locks, closing any descriptor of the file drops all the locks the
    // process has on it. The child below checks that the first lock survived.
    second.close();
  }
  pid_t pid = fork();
  if (pid == 0) {
    testing::closeInheritedFiles();
    File g = fsFor(dir).open("lock.dat", OpenMode::ReadWrite);
    // The exit code is 1 if the child got the lock, which means the parent's had been lost.
    _exit(FileLock::tryAcquire(g, FileLock::Kind::Shared).has_value() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the lock went with the second file's close";
  held.release();
  File third = fs.open("lock.dat", OpenMode::ReadWrite);
  // Succeeds once the first lock is released, so the earlier refusals were caused by that lock and
  // nothing else.
  EXPECT_TRUE(FileLock::tryAcquire(third, FileLock::Kind::Exclusive).has_value());
}

// A file system without a lock service: the failure is its own error, not a busy lock.
TEST(FileLock, ALockServiceFailureIsError36NotABusyLock) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  testing::FaultyFileSystem faulty(fs);
  faulty.failLockWithErrno("n.dat", ENOLCK);
  File f = faulty.create("n.dat");
  // tryAcquire returns empty for a busy lock but throws here, so a caller cannot mistake a broken
  // service for another program's lock and wait for it.
  EXPECT_EQ(runErrorOf([&] { FileLock::tryAcquire(f, FileLock::Kind::Exclusive); }), 36);
  EXPECT_EQ(runErrorOf([&] { FileLock::acquire(f, FileLock::Kind::Shared); }), 36);
}

TEST(RunError, ReportLine) {
  RunError e(104, "readConfig");
  // The report is built from the code and the place given to the constructor, and ends with a full
  // stop.
  EXPECT_EQ(runtimeErrorReport(e), "Runtime error 104 at readConfig.");
  EXPECT_EQ(e.code(), 104);
}

}  // namespace
}  // namespace velgate
