#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "platform/run_error.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TempDir;

PosixFileSystem fsFor(const TempDir& dir) { return PosixFileSystem(DosPaths(DriveMap{}, dir.path())); }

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
  EXPECT_EQ(readLines(dir, "a\nb"), (V{"a", "b"}));
  EXPECT_EQ(readLines(dir, "a\r\n\r\nc"), (V{"a", "", "c"}));
  EXPECT_EQ(readLines(dir, "a\r\nb\x1A" "c\r\n"), (V{"a", "b"}));  // Ctrl-Z ends the file
  EXPECT_EQ(readLines(dir, ""), V{});
}

TEST(TextReader, LongLinesAreCutAndTheirRestSkipped) {
  TempDir dir;
  std::string longLine(300, 'x');
  auto lines = readLines(dir, longLine + "\r\nnext\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], "next");
  auto cut = readLines(dir, "0123456789012345678901234567890123456789\r\nsecond\r\n", 30);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0], "012345678901234567890123456789");
  EXPECT_EQ(cut[1], "second");
}

TEST(TextWriter, WritesCrLf) {
  TempDir dir;
  TextWriter w(fsFor(dir).create("out.txt"));
  w.writeLine("one");
  w.write("tw");
  w.writeLine("o");
  w.close();
  EXPECT_EQ(testing::readFile(dir / "out.txt"), "one\r\ntwo\r\n");
}

TEST(TextWriter, ReportsAFullDiskAsError101) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  PosixFileSystem fs(DosPaths(DriveMap{}, "/"));
  TextWriter w(fs.open("/dev/full", OpenMode::Write));
  w.writeLine("x");
  try {
    w.close();
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 101);
  }
}

TEST(RecordFile, ReadWriteAppendCount) {
  TempDir dir;
  RecordFile f(fsFor(dir).create("r.dat"), 4);
  std::uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8}, got[4];
  EXPECT_EQ(f.append(a), 0);
  EXPECT_EQ(f.append(b), 1);
  EXPECT_EQ(f.count(), 2);
  f.read(1, got);
  EXPECT_EQ(got[0], 5);
  f.write(0, b);
  f.read(0, got);
  EXPECT_EQ(got[3], 8);
  try {
    f.read(2, got);
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 100);
  }
}

TEST(RecordScanner, StreamsWholeRecordsAndRejectsAPartialOne) {
  TempDir dir;
  std::string data;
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
  EXPECT_EQ(n, 5000);
}

TEST(FileSystem, OpenFailuresCarryDosNumbers) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  int err = 0;
  EXPECT_FALSE(fs.tryOpen("missing.dat", OpenMode::Read, &err));
  EXPECT_EQ(err, 2);
  EXPECT_FALSE(fs.tryCreate("nodir\\x.dat", {}, &err));
  EXPECT_EQ(err, 3);  // a missing directory on the way
  EXPECT_FALSE(fs.tryOpen("nodir\\x.dat", OpenMode::Read, &err));
  EXPECT_EQ(err, 3);
  testing::makeDirs(dir / "adir");
  EXPECT_FALSE(fs.tryOpen("adir", OpenMode::Read, &err));
  EXPECT_EQ(err, 5);
}

TEST(FileSystem, ExclusiveCreateRefusesALink) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "door.bat").c_str()), 0);
  int err = 0;
  CreateOptions o;
  o.exclusive = true;
  o.noFollow = true;
  EXPECT_FALSE(fs.tryCreate("DOOR.BAT", o, &err));
  EXPECT_FALSE(testing::fileExists(dir / "target"));
}

TEST(FileLock, ExclusiveLockExcludesAnotherProcess) {
  TempDir dir;
  PosixFileSystem fs = fsFor(dir);
  File f = fs.create("lock.dat");
  FileLock held = FileLock::acquire(f, FileLock::Kind::Exclusive, 10, 5);
  pid_t pid = fork();
  if (pid == 0) {
    File g = fsFor(dir).open("lock.dat", OpenMode::ReadWrite);
    bool overlap = FileLock::tryAcquire(g, FileLock::Kind::Exclusive, 12, 1).has_value();
    bool apart = FileLock::tryAcquire(g, FileLock::Kind::Exclusive, 20, 5).has_value();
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
  const Case cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},
                        {EROFS, 5},  {EISDIR, 5},  {ENOSPC, 101}, {EDQUOT, 101}, {EIO, 101}, {EBADF, 103}};
  for (const auto& c : cases) EXPECT_EQ(dosErrorFromErrno(c.err), c.dos) << c.err;
}

TEST(RunError, ReportLine) {
  RunError e(104, "readConfig");
  EXPECT_EQ(runtimeErrorReport(e), "Runtime error 104 at readConfig.");
  EXPECT_EQ(e.code(), 104);
}

}  // namespace
}  // namespace velgate
