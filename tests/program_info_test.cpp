// --help and --version of every program the build makes (the build hands the
// list over as VELGATE_PROGRAMS), and its man page. Only as the one argument:
// every other command line keeps the program's own meaning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/program_run.h"
#include "testkit/testkit.h"

namespace {

namespace vt = velgate::testing;

std::vector<std::string> builtPrograms() {
  std::vector<std::string> out;
  std::istringstream in(VELGATE_PROGRAMS);
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty()) out.push_back(name);
  return out;
}

// A built program in `dir` with nothing of the test's environment that would
// choose a console or a log for it.
vt::ProgramRun runIn(const std::string& dir, const std::string& program, const std::vector<std::string>& args) {
  vt::EnvChanges quiet;
  for (const char* v : {"VELGATE_LOG", "VELGATE_CONSOLE", "VELGATE_LINE", "VELGATE_SCREEN", "VELGATE_KEYS"})
    quiet[v] = std::nullopt;
  return vt::runProgram(program, args, {.directory = dir, .env = quiet});
}

TEST(ProgramInfo, TheBuildNamesItsPrograms) {
  std::vector<std::string> programs = builtPrograms();
  ASSERT_FALSE(programs.empty());
  for (const char* known : {"velgate", "velrank"})
    EXPECT_NE(std::find(programs.begin(), programs.end(), known), programs.end()) << known;
}

TEST(ProgramInfo, EveryProgramAnswersHelpAndVersionBeforeAnythingElse) {
  for (const std::string& program : builtPrograms()) {
    SCOPED_TRACE(program);
    vt::TempDir dir;
    vt::ProgramRun help = runIn(dir.path(), program, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: " + program, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("       " + program + " --help | --version\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("  --version  show the version and exit\n"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    vt::ProgramRun version = runIn(dir.path(), program, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, program + " (Velgate) 1.0\nCopyright (c) 2026 the Velgate developers.\n"
                                     "MIT licence: free to use, copy, change and pass on; there is NO WARRANTY.\n");
    EXPECT_EQ(version.err, "");
    // Nothing read or written: no screen, no file, no log line.
    EXPECT_TRUE(vt::listDir(dir.path()).empty()) << vt::listDir(dir.path()).front();
  }
}

TEST(ProgramInfo, EveryProgramHasItsManPage) {
  const char* source = std::getenv("VELGATE_SOURCE");
  ASSERT_NE(source, nullptr) << "VELGATE_SOURCE is not set";
  for (const std::string& program : builtPrograms()) {
    const std::string page = std::string(source) + "/man/" + program + ".1";
    EXPECT_TRUE(vt::fileExists(page)) << program << " has no man page " << page;
    EXPECT_EQ(vt::readFile(page).rfind(".TH ", 0), 0u) << page;
  }
  EXPECT_TRUE(vt::fileExists(std::string(source) + "/man/velgate.5")) << "the files' page";
}

// Only the one argument is taken for a question: the runner's short forms and
// extra words keep their old meaning.
TEST(ProgramInfo, OtherArgumentsKeepTheirMeaning) {
  vt::TempDir dir;
  for (std::vector<std::string> args : {std::vector<std::string>{"-h"}, std::vector<std::string>{"--help", "x"}}) {
    vt::ProgramRun r = runIn(dir.path(), "velgate", args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Error in the Xtern_Dos command line "), std::string::npos) << r.out;
  }
}

}  // namespace
