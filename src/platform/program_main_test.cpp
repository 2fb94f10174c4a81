#include "platform/program_main.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testkit/testkit.h"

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
