// velconf's door commands as scripts run them: the built program in a
// temporary directory, its output and exit codes, in a real terminal (where it
// must print and leave the screen alone), and next to runners on eight nodes
// that count entries while doors are changed, deleted and imported.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "shared/door_record.h"
#include "testkit/program_run.h"
#include "testkit/testkit.h"
#include "tmux_support.h"

namespace {

using velgate::DoorRecord;
using namespace velgate::tmux_testing;
namespace vt = velgate::testing;

std::string program(const char* name) { return vt::binDir() + "/" + name; }

struct Result {
  int code = -1;
  std::string out, err;
};

class VelconfCommandsTest : public ::testing::Test {
 protected:
  std::string at(std::string_view name) const { return dir / name; }
  Result velconf(const std::string& arguments, const std::string& where = "") const {
    Result r;
    int status = -1;
    const std::string errFile = dir / "stderr.txt";
    r.out = runCommand("cd " + shellQuote(where.empty() ? dir.path() : where) +
                           " && env -u VELGATE_LOG -u VELGATE_DRIVES -u VELGATE_CONSOLE " +
                           shellQuote(program("velconf")) + " " + arguments + " 2>" + shellQuote(errFile) +
                           " </dev/null",
                       &status);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = vt::readFile(errFile);
    return r;
  }
  vt::TempDir dir;
};

// A script's session: doors added and changed, a bad value refused with its
// exit code and nothing written, an export, and the database made again
// from it byte for byte.
TEST_F(VelconfCommandsTest, AScriptSetsUpDoors) {
  Result r = velconf("list");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "velconf: there is no door database DOORS.LCK in this directory\n");
  EXPECT_EQ(r.out, "");

  ASSERT_EQ(velconf("add lord --plays 2 --stats 'Légende' --exec yes --dropfile DORINFO --output 'N:\\' "
                    "--command 'cd /srv/doors/Lord' --command './lord \"$NODE\"'")
                .code,
            0);
  ASSERT_EQ(velconf("add TW2002 --dropfile CHAIN").code, 0);
  const std::string before = vt::readFile(at("DOORS.LCK"));
  ASSERT_EQ(before.size(), 2 * DoorRecord::kSize);
  // The name as the record table lays it out, and the é of the code page.
  EXPECT_EQ(before.substr(0, 5), "\x04LORD");
  EXPECT_EQ(before.substr(17, 8), "\x07L\x82gende");

  r = velconf("set LORD plays=100");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "velconf: door LORD: plays: 100 is not a number from 1 to 99; nothing was written\n");
  EXPECT_EQ(vt::readFile(at("DOORS.LCK")), before);

  r = velconf("list");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "NAME     PLAYS WAIT MINUTES OPENED DROPFILE EXEC OUTPUT\n"
            "LORD         2   45      15      0 DORINFO  yes  N:\\\n"
            "TW2002       3   45      15      0 CHAIN    no   c:\\doors\\CHAIN.TXT\n");
  EXPECT_EQ(r.err, "");

  ASSERT_EQ(velconf("export doors.json").code, 0);
  r = velconf("export");
  EXPECT_EQ(r.out, vt::readFile(at("doors.json")));
  EXPECT_NE(r.out.find("\"statisticsName\": \"Légende\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"./lord \\\"$NODE\\\"\""), std::string::npos) << r.out;

  vt::makeDirs(dir / "other");
  ASSERT_EQ(velconf("import ../doors.json", dir / "other").code, 0);
  EXPECT_EQ(vt::hex(vt::readFile(dir / "other/DOORS.LCK")), vt::hex(before));

  ASSERT_EQ(velconf("delete tw2002").code, 0);
  EXPECT_EQ(vt::readFile(at("DOORS.LCK")), before.substr(0, DoorRecord::kSize));
  EXPECT_EQ(vt::listDir(dir.path()), (std::vector<std::string>{"DOORS.LCK", "doors.json", "other", "stderr.txt"}));
}

// The editor stays the editor: --help tells of both, --version is unchanged.
TEST_F(VelconfCommandsTest, HelpNamesTheCommandsAndTheirExitCodes) {
  Result r = velconf("--help");
  EXPECT_EQ(r.code, 0);
  for (const char* part : {"Usage: velconf [COMMAND [ARGUMENTS]]", "list [--json]", "show NAME [--json]",
                           "add NAME [--FIELD VALUE]", "set NAME FIELD=VALUE", "delete NAME", "export [--json] [FILE]",
                           "import FILE [--replace|--merge]", "times-opened", "2 for a\nbad command line or value"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  EXPECT_TRUE(velconf("--version").out.starts_with("velconf (Velgate) "));
  r = velconf("--frobnicate");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("velconf: unknown command --frobnicate"), std::string::npos) << r.err;
}

// In a terminal a door command prints its lines and ends; it does not take
// the screen over as the editor does.
TEST_F(VelconfCommandsTest, InATerminalACommandPrintsAndLeavesTheScreenAlone) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_EQ(velconf("add LORD --stats 'Légende ░'").code, 0);
  Tmux t;
  ASSERT_TRUE(t.startCommand("cd " + shellQuote(dir.path()) + " && echo one && echo two && env TERM=xterm-256color LC_ALL=C.UTF-8 " +
                                 shellQuote(program("velconf")) + " show LORD",
                             80, 25));
  ASSERT_TRUE(t.ended(0)) << t.screen();
  const std::string screen = t.screen();
  // What stood on the screen before it stays (tmux may drop the very first line).
  EXPECT_NE(screen.find("two\nname           LORD\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("statisticsName Légende ░\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Door Names"), std::string::npos) << screen;
  // Plain text in the terminal's own colours: no cell was painted.
  const Cells cells = t.cells();
  ASSERT_FALSE(cells.empty());
  for (const auto& row : cells)
    for (const Cell& c : row) EXPECT_FALSE(c.bg != -1 && c.bg != 0) << screen;
}

// ---------------------------------------------------------------------------
// Runners on eight nodes enter doors while `set`, `delete` and
// `import --merge` change the database: every granted entry is counted.

void putText(std::string& b, std::size_t at, std::string_view s) { b.replace(at, s.size(), s); }
void putU16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
int getI16(const std::string& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

TEST_F(VelconfCommandsTest, RunnersOnEightNodesLoseNoCountWhileDoorsChange) {
  constexpr int kNodes = 8, kFillers = 200, kRounds = 40;
  const std::string c = dir / "c", velgateDir = c + "/MAX/VELGATE";
  ASSERT_TRUE(vt::makeRunnerInstallation(c));

  // Fillers before the two counted doors, so that deletions move them. The
  // counted doors let the one caller in again and again (no wait, plays per
  // day 32767, values only a record written by other means holds), and what
  // the commands change of them leaves those two fields alone.
  std::string database;
  auto addDoor = [&](const std::string& name, int plays, int wait, int count) {
    std::string r(DoorRecord::kSize, '\0');
    r[0] = static_cast<char>(name.size());
    putText(r, 1, name);
    putU16(r, 9, static_cast<unsigned>(wait));
    putU16(r, 11, 15);
    putU16(r, 13, static_cast<unsigned>(plays));
    putU16(r, 15, static_cast<unsigned>(count));
    r[41] = 2;  // Dorinfo
    r[42] = 9;
    putText(r, 43, "C:\\DOORS\\");
    database += r;
  };
  for (int i = 0; i < kFillers; ++i) addDoor("F" + std::to_string(i), 3, 45, 0);
  addDoor("CROWD", 32767, 0, 1000);
  addDoor("MOB", 32767, 0, 2000);
  vt::writeFile(velgateDir + "/doors.lck", database);
  // A merge that changes the counted doors, leaving their counts out.
  vt::writeFile(dir / "change.json",
                R"([{"name": "CROWD", "playLength": 20, "statisticsName": "Crowd"},
                    {"name": "MOB", "playLength": 30}, {"name": "NEWONE"}])");

  std::atomic<bool> changing{true};
  std::atomic<int> grants[2] = {0, 0}, refusals{0}, duringChanges{0};
  std::vector<std::thread> runners;
  for (int node = 1; node <= kNodes; ++node)
    runners.emplace_back([&, node] {
      for (int runs = 0; changing || runs < 3; ++runs) {
        const int door = (node + runs) % 2;
        const bool during = changing;
        const int rc = vt::runProgram(velgateDir + "/velgate",
                                      {std::to_string(node), "0", "1", "1", door == 0 ? "CROWD" : "MOB"},
                                      {.directory = dir.path(),
                                       .env = {{"COMSPEC", std::nullopt},
                                               {"VELGATE_DRIVES", "C=" + c},
                                               {"VELGATE_LINE", "none"},
                                               {"VELGATE_CONSOLE", "headless"}},
                                       .input = "",
                                       .out = vt::Output::Discarded,
                                       .err = vt::Output::Discarded})
                           .exitCode;
        if (rc == 0)
          grants[door]++;
        else
          refusals++;
        if (during) duringChanges++;
      }
    });

  std::vector<std::string> failures;
  for (int round = 0; round < kRounds; ++round) {
    for (const std::string& command :
         {"set CROWD stats=Round" + std::to_string(round) + " exec=no",
          "set MOB command1=echo" + std::to_string(round) + " minutes=" + std::to_string(10 + round),
          "delete F" + std::to_string(round), "import --merge " + shellQuote(dir / "change.json")}) {
      Result r = velconf(command, velgateDir);
      if (r.code != 0) failures.push_back(command + ": " + std::to_string(r.code) + " " + r.err);
    }
  }
  changing = false;
  for (std::thread& t : runners) t.join();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_GT(duringChanges, kNodes);

  const std::string after = vt::readFile(velgateDir + "/doors.lck");
  ASSERT_EQ(after.size(), (kFillers - kRounds + 3) * DoorRecord::kSize);
  EXPECT_EQ(after.substr(0, 4), "\x03" "F40");
  // The counted doors after the fillers that are left, then the new door.
  const std::size_t crowd = (kFillers - kRounds) * DoorRecord::kSize, mob = crowd + DoorRecord::kSize;
  EXPECT_EQ(after.substr(crowd, 6), "\x05" "CROWD");
  EXPECT_EQ(after.substr(mob, 4), "\x03" "MOB");
  EXPECT_EQ(after.substr(mob + DoorRecord::kSize, 7), "\x06" "NEWONE");
  EXPECT_EQ(refusals, 0);
  EXPECT_EQ(getI16(after, crowd + 15), 1000 + grants[0]);
  EXPECT_EQ(getI16(after, mob + 15), 2000 + grants[1]);
  // And the changes of the commands themselves.
  EXPECT_EQ(getI16(after, crowd + 11), 20);
  EXPECT_EQ(after.substr(crowd + 17, 6), "\x05" "Crowd");
  EXPECT_EQ(getI16(after, mob + 11), 30);
  EXPECT_EQ(after.substr(mob + 85, 7), "\x06" "echo39");
  EXPECT_EQ(getI16(after, mob + 9), 0);
  EXPECT_EQ(getI16(after, mob + 13), 32767);
}

}  // namespace
