#include "platform/program_main.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/program_exit.h"
#include "platform/run_error.h"
#include "testkit/testkit.h"

#include <new>
#include <stdexcept>

namespace velgate {
namespace {

TEST(ProgramPath, ABareNameIsFoundAlongThePath) {
  testing::TempDir dir;
  testing::makeDirs(dir / "a");
  testing::makeDirs(dir / "b");
  testing::writeFile(dir / "b/velgate", "#!/bin/sh\n");
  chmod((dir / "b/velgate").c_str(), 0755);
  testing::writeFile(dir / "a/velgate", "not executable");
  std::string path = (dir / "a") + ":" + (dir / "b");
  EXPECT_EQ(programPathOf("velgate", path.c_str()), dir / "b/velgate");
  EXPECT_EQ(programPathOf("./velgate", path.c_str()), "./velgate");
  EXPECT_EQ(programPathOf("/srv/velgate", path.c_str()), "/srv/velgate");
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
    EXPECT_EQ(ts.screenRow(1).substr(0, c.line.size()), c.line);
    if (c.line.empty()) {
      EXPECT_EQ(ts.screenRow(1), "");
    }
  }
}

}  // namespace
}  // namespace velgate
