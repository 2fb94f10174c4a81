// velrank as the sysop runs it: the built program in a directory of its own,
// its console either echoed to standard output (stream) or kept headless and
// dumped to a file at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shared/door_record.h"
#include "testkit/program_run.h"
#include "testkit/testkit.h"

namespace {

using velgate::DoorRecord;
namespace vt = velgate::testing;

struct VelrankRun {
  int exitCode = -1;
  std::string out;     // standard output
  std::string screen;  // the screen dump
};

struct VelrankProgram : ::testing::Test {
  vt::TempDir dir;

  // Standard input and error stay the test's; the screen is dumped to a file.
  VelrankRun run(const std::vector<std::string>& args, const char* console = "headless") {
    if (!std::getenv("VELGATE_BIN")) ADD_FAILURE() << "VELGATE_BIN is not set";
    const std::string screenPath = dir / "screen.txt";
    const vt::ProgramRun p = vt::runProgram(
        "velrank", args,
        {.directory = dir.path(),
         .env = {{"VELGATE_CONSOLE", console}, {"VELGATE_SCREEN", screenPath}, {"VELGATE_DRIVES", std::nullopt}},
         .input = "",
         .err = vt::Output::Inherited});
    VelrankRun r{p.exitCode, p.out, vt::readFile(screenPath)};
    std::remove(screenPath.c_str());
    return r;
  }

  void writeDatabase(const std::vector<std::pair<std::int16_t, std::string>>& doors) {
    std::string bytes;
    int i = 0;
    for (const auto& [count, description] : doors) {
      DoorRecord r;
      r.name = "DOOR" + std::to_string(i++);
      r.timesOpened = count;
      r.statisticsName = description;
      auto encoded = r.encode();
      bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    }
    vt::writeFile(dir / "doors.lck", bytes);
  }
};

std::string colour(int n) { return std::string("\x16\x01\x10", 3) + static_cast<char>(0x80 + n); }
std::string repeat(char ch, int k) { return std::string("\x19") + ch + static_cast<char>(k); }

TEST_F(VelrankProgram, WritesTheBulletin) {
  writeDatabase({{5, "Global War"}, {9, "Red Dragon"}, {5, "Trade Wars 2002"}});
  VelrankRun r = run({"bull"}, "stream");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Processing Doors statistics\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("File BULL.BBS created, exiting"), std::string::npos) << r.out;

  std::string bulletin = vt::readFile(dir / "BULL.BBS");
  // Opens with grey, clear screen, the indent and the green frame corner.
  EXPECT_EQ(bulletin.substr(0, 13), colour(7) + "\x0C" + repeat(' ', 12) + colour(10) + "\xD6");
  // The first ranking row is the door opened 9 times, in light blue.
  const std::string first = repeat(' ', 12) + "\xBA" + repeat(' ', 5) + colour(9) + "1" + repeat(' ', 4) + colour(10) +
                            "\xB3" + repeat(' ', 6) + colour(9) + "Red Dragon          " + repeat(' ', 6) + colour(10) +
                            "\xB3" + "   " + colour(9) + "   9" + "   " + colour(10) + "\xBA\r\n";
  EXPECT_NE(bulletin.find(first), std::string::npos);
  EXPECT_LT(bulletin.find("Global War"), bulletin.find("Trade Wars 2002"));
  // 22 lines, the last one closed by the end-of-file code and CR LF.
  std::size_t lines = 0;
  for (std::size_t at = bulletin.find("\r\n"); at != std::string::npos; at = bulletin.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 22u);
  EXPECT_EQ(bulletin.substr(bulletin.size() - 4), "\x0F\x4E\r\n");
}

TEST_F(VelrankProgram, NoArgument) {
  writeDatabase({{1, "Global War"}});
  VelrankRun r = run({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.screen.find("Command line error."), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Syntax : velrank <outfilename>"), std::string::npos) << r.screen;
  EXPECT_EQ(vt::listDir(dir.path()), (std::vector<std::string>{"doors.lck"}));
}

TEST_F(VelrankProgram, NoDatabase) {
  VelrankRun r = run({"bull"});
  EXPECT_EQ(r.exitCode, 1);
  const std::string message = "The file Doors.lck was not found, Aborting";
  // The screen was cleared for the message: it stands alone at the top.
  EXPECT_EQ(r.screen.substr(0, message.size()), message) << r.screen;
  EXPECT_FALSE(vt::fileExists(dir / "BULL.BBS"));
}

}  // namespace

namespace {

// A first argument that starts with a dash is still the bulletin's name;
// only --help and --version alone are questions.
TEST_F(VelrankProgram, ADashArgumentIsStillTheBulletinsName) {
  writeDatabase({{3, "Global War"}});
  VelrankRun r = run({"-x"});
  EXPECT_EQ(r.exitCode, 0) << r.screen;
  EXPECT_TRUE(vt::fileExists(dir / "-X.BBS"));
  r = run({"--help", "extra"});
  EXPECT_EQ(r.exitCode, 0) << r.screen;
  EXPECT_TRUE(vt::fileExists(dir / "--HELP.BBS"));
}

}  // namespace
