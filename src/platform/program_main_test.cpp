/*
 * Checks what a program shows of itself from outside: where its own path is found, what each way
 * of ending leaves as exit code, screen row and log line, and how --help and --version are
 * answered. The two ending tables use lambdas in place of a program's entry; runGuarded calls each
 * one on a TestSystem built anew for its row, so that no row sees the screen or log of the one
 * before.
 */
#include "platform/program_main.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/program_exit.h"
#include "platform/run_error.h"
#include "testkit/testkit.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace velgate {
namespace {

TEST(ProgramPath, ABareNameIsFoundAlongThePath) {
  testing::TempDir dir;
  testing::makeDirs(dir / "a");
  testing::makeDirs(dir / "b");
  testing::writeFile(dir / "b/velgate", "#!/bin/sh\n");
  // Only the copy in b is made executable. Directory a stands first in the path and has a file of
  // the same name, so a lookup that asked merely whether the file exists would stop there.
  chmod((dir / "b/velgate").c_str(), 0755);
  testing::writeFile(dir / "a/velgate", "not executable");
  std::string path = (dir / "a") + ":" + (dir / "b");
  EXPECT_EQ(programPathOf("velgate", path.c_str()), dir / "b/velgate");
  // A name with a slash in it comes back as given, relative or absolute, although b/velgate would
  // match its last part.
  EXPECT_EQ(programPathOf("./velgate", path.c_str()), "./velgate");
  EXPECT_EQ(programPathOf("/srv/velgate", path.c_str()), "/srv/velgate");
  // When nothing matches, or there is no path at all (null), the bare name itself is the answer,
  // not an empty string.
  EXPECT_EQ(programPathOf("missing", path.c_str()), "missing");
  EXPECT_EQ(programPathOf("velgate", nullptr), "velgate");
}

}  // namespace
}  // namespace velgate

namespace velgate {
namespace {

// Every way a program ends, as runGuarded hands it on: the foreseen end with its
// message and code, a file failure with the report line, and a fault of the
// program itself with the report line instead of an abort.
TEST(ProgramEnd, EveryEndGivesItsLineAndCode) {
  struct Case {
    const char* what;
    ProgramEntry entry;
    int code;
    std::string line;  // row 1 of the screen
  };
  // RunError is itself a std::runtime_error, so the "file" row also shows that it is told apart
  // from the "other" row: 101, not 217. In "position", substr(5) on two characters throws
  // std::out_of_range. The expected lines for 201 and 203 stop after "at " because the rest is the
  // standard library's own wording.
  const Case cases[] = {
      {"foreseen", [](System&, std::vector<std::string>) -> int { throw ProgramExit{4, "No config"}; }, 4,
       "No config"},
      {"silent", [](System&, std::vector<std::string>) -> int { throw ProgramExit{200, "", false}; }, 200, ""},
      {"file", [](System&, std::vector<std::string>) -> int { throw RunError(101, "DOORS.BBS"); }, 101,
       "Runtime error 101 at DOORS.BBS."},
      {"position", [](System&, std::vector<std::string>) -> int { return std::string("ab").substr(5).empty(); },
       201, "Runtime error 201 at "},
      {"memory", [](System&, std::vector<std::string>) -> int { throw std::bad_alloc(); }, 203,
       "Runtime error 203 at "},
      {"other", [](System&, std::vector<std::string>) -> int { throw std::runtime_error("odd"); }, 217,
       "Runtime error 217 at odd."},
      {"normal", [](System&, std::vector<std::string>) -> int { return 0; }, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestSystem ts;
    EXPECT_EQ(runGuarded(ts.system, {"prog"}, c.entry), c.code);
    // Compares only as many characters as the row expects, so "Runtime error 201 at " checks the
    // first 21 and leaves the rest open.
    EXPECT_EQ(ts.screenRow(1).substr(0, c.line.size()), c.line);
    // An empty expectation would pass the prefix check above whatever the screen held, so these
    // rows ask for a blank row 1 outright.
    if (c.line.empty()) {
      EXPECT_EQ(ts.screenRow(1), "");
    }
  }
}

}  // namespace
}  // namespace velgate

namespace velgate {
namespace {

// The run's line as every way of ending leaves it in the log: the outcome, the
// exit code and, for a failure, what failed and where.
TEST(ProgramEnd, EveryEndLeavesItsLogLine) {
  struct Case {
    const char* what;
    ProgramEntry entry;
    std::string line;  // after "2026-12-20 10:00:00 test[4711] "
  };
  const Case cases[] = {
      {"foreseen",
       [](System&, std::vector<std::string>) -> int {
         // Both an errno and the DOS number 2 are given; the errno's text is the one logged, and
         // the 2 appears nowhere in the expected line.
         throw ProgramExit{4, "No config", true, FailureDetail{"/srv/Velgate.cfg", ENOENT, 2, "beside the program"}};
       },
       "outcome=failed exit=4 message=\"No config\" path=/srv/Velgate.cfg error=\"No such file or directory\" "
       "note=\"beside the program\""},
      {"silent", [](System&, std::vector<std::string>) -> int { throw ProgramExit{200, "", false}; },
       "outcome=failed exit=200"},
      {"file", [](System&, std::vector<std::string>) -> int { throw RunError(101, "/srv/DOORS.BBS", ENOSPC); },
       "outcome=failed exit=101 message=\"Runtime error 101 at /srv/DOORS.BBS.\" path=/srv/DOORS.BBS "
       "error=\"No space left on device\""},
      {"other", [](System&, std::vector<std::string>) -> int { throw std::runtime_error("odd"); },
       "outcome=failed exit=217 message=\"Runtime error 217 at odd.\""},
      {"refused",
       [](System& s, std::vector<std::string>) -> int {
         // A nonzero return is not a failure by itself: the entry names its own outcome, and the
         // line says "refused" with exit=1 rather than "failed".
         s.log().outcome("refused");
         return 1;
       },
       "outcome=refused exit=1"},
      {"normal", [](System&, std::vector<std::string>) -> int { return 0; }, "outcome=done exit=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestSystem ts;
    runGuarded(ts.system, {"prog"}, c.entry);
    // An ASSERT, since the next line reads logLines[0]. The count also shows that an ending writes
    // its line once, even where an exception was turned into an exit code.
    ASSERT_EQ(ts.logLines.size(), 1u);
    EXPECT_EQ(ts.logLines[0], "2026-12-20 10:00:00 test[4711] " + c.line);
  }
}

// A DOS path that the file system failed to open is logged as the host path it tried.
TEST(ProgramEnd, AFileTheFileSystemFailedOnIsLoggedByItsHostPath) {
  testing::TestSystem ts;
  ProgramEntry entry = [](System& s, std::vector<std::string>) -> int {
    s.files.open("C:\\NOWHERE\\DOORS.LCK", OpenMode::Read);
    return 0;
  };
  // The directory is missing as well as the file, so the code is 3 (path not found) and not 2,
  // although the errno text in the log is the one for ENOENT.
  EXPECT_EQ(runGuarded(ts.system, {"prog"}, entry), 3);
  ASSERT_EQ(ts.logLines.size(), 1u);
  // The blank before path= and the error field right behind it pin down the whole value, so a DOS
  // path or a quoted one would not match.
  EXPECT_NE(ts.logLines[0].find(" path=" + ts.host("c/NOWHERE/DOORS.LCK") + " error=\"No such file or directory\""),
            std::string::npos)
      << ts.logLines[0];
}

TEST(ProgramInfoText, HelpAndVersionAnswerOnlyAsTheOneArgument) {
  ProgramInfo info{"velrank", "OUTFILENAME", "Writes the door statistics bulletin.", "More words.\n"};
  const std::string version = infoRequestText(info, {"velrank", "--version"});
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  EXPECT_EQ(version.rfind("velrank (Velgate) " + std::string(velgateVersion()) + "\n", 0), 0u) << version;
  EXPECT_NE(version.find("MIT licence"), std::string::npos) << version;
  std::string help = infoRequestText(info, {"velrank", "--help"});
  EXPECT_EQ(help.rfind("Usage: velrank OUTFILENAME\n       velrank --help | --version\n"
                       "Writes the door statistics bulletin.\n\nMore words.\n",
                       0),
            0u)
      << help;
  EXPECT_NE(help.find("  --version  show the version and exit\n"), std::string::npos);
  // None of these counts as a request: a further argument, a short form, other letter case, or no
  // argument at all.
  for (std::vector<std::string> args : {std::vector<std::string>{"velrank", "--help", "x"},
                                        std::vector<std::string>{"velrank", "-h"},
                                        std::vector<std::string>{"velrank", "--HELP"},
                                        std::vector<std::string>{"velrank"}})
    EXPECT_FALSE(isInfoRequest(args)) << args.size();
}

}  // namespace
}  // namespace velgate
