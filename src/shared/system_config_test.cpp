/*
 * Checks reading and writing of the configuration against real files in a temporary directory.
 * Content is placed and inspected with the host-side helpers, so a fault in the reader or writer
 * cannot hide itself.
 */
#include "shared/system_config.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace velgate {
namespace {

SystemConfig readFrom(std::string_view content, bool close = true) {
  testing::TempDir dir;
  testing::writeFile(dir / "Velgate.cfg", content);
  PosixFileSystem fs(DosPaths(DriveMap{}, dir.path()));
  // The name differs in letter case from the file just written, so each read also relies on the
  // lookup ignoring case.
  TextReader r(fs.open("VELGATE.CFG", OpenMode::Read));
  return readSystemConfig(r, close);
}

TEST(SystemConfig, FiveLinesWithTheirLimits) {
  // Ten characters over the limit of 30; they must be dropped and not spill into the next field.
  std::string longName(40, 'N');
  SystemConfig c = readFrom(longName + "\r\nJoe\r\nSysop\r\nc:\\max\r\nC:\\max\\velgate\\\r\n");
  EXPECT_EQ(c.bbsName, std::string(30, 'N'));
  EXPECT_EQ(c.sysopFirstName, "Joe");  // the next field still comes from the next line
  EXPECT_EQ(c.sysopLastName, "Sysop");
  EXPECT_EQ(c.maximusDirectory, "c:\\max\\");
  EXPECT_EQ(c.velgateDirectory, "C:\\max\\velgate\\");
}

TEST(SystemConfig, ClosingBackslashAndMissingLines) {
  EXPECT_EQ(readFrom("a\r\nb\r\nc\r\n\r\nC:\\V").maximusDirectory, "\\");
  // The last line has no line end and must still be read.
  EXPECT_EQ(readFrom("a\r\nb\r\nc\r\n\r\nC:\\V").velgateDirectory, "C:\\V\\");
  SystemConfig shortFile = readFrom("Only BBS\r\n");
  EXPECT_EQ(shortFile.bbsName, "Only BBS");
  EXPECT_EQ(shortFile.sysopLastName, "");
  EXPECT_EQ(shortFile.velgateDirectory, "\\");
  // Bare line feeds end lines too, and with closing turned off "e" stays as it is.
  EXPECT_EQ(readFrom("a\nb\nc\nd\ne\n", false).velgateDirectory, "e");
}

TEST(SystemConfig, WrittenAsTheInstallerDoes) {
  testing::TempDir dir;
  PosixFileSystem fs(DosPaths(DriveMap{}, dir.path()));
  TextWriter w(fs.create("Velgate.cfg"));
  writeSystemConfig(w, SystemConfig{"The BBS", "Joe", "Sysop", "c:\\max", "C:\\max\\velgate"});
  // Closed before the check, so that the host-side read sees the finished file.
  w.close();
  EXPECT_EQ(testing::readFile(dir / "Velgate.cfg"), "The BBS\r\nJoe\r\nSysop\r\nc:\\max\r\nC:\\max\\velgate\\\r\n");
}

}  // namespace
}  // namespace velgate
