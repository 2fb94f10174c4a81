// velconf, the door setup editor, as the sysop runs it: the built program in a
// temporary directory holding the door database, driven by key scripts on the
// headless console (its snapshots read back as cells), next to runners that
// count entries meanwhile, and inside a detached 80 x 25 tmux pane.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testkit/editor_harness.h"
#include "shared/door_record.h"
#include "testkit/program_run.h"
#include "testkit/testkit.h"
#include "tmux_support.h"

namespace {

using velgate::DoorRecord;
using velgate::DropFileKind;
using velgate::editor_testing::Shot;
using namespace velgate::tmux_testing;
namespace vt = velgate::testing;

// Attributes written out by hand: background << 4 | foreground.
constexpr std::uint8_t kLightCyanOnRed = 0x4B, kLightCyanOnBlack = 0x0B, kYellowOnBlack = 0x0E,
                       kWhiteOnBlack = 0x0F, kGreyOnBlack = 0x07;
constexpr std::string_view kHint = "         Use Arrow to move Highlight.  Press Return to see Door setting";

std::string program(const char* name) {
  const char* bin = std::getenv("VELGATE_BIN");
  return std::string(bin ? bin : ".") + "/" + name;
}

DoorRecord door(std::string_view name, std::int16_t plays = 3, DropFileKind mode = DropFileKind::Pcb12) {
  DoorRecord d;
  d.name = name;
  d.playsPerDay = plays;
  d.doorMode = static_cast<std::uint8_t>(mode);
  d.outputFile = "C:\\DOORS\\PCBOARD.SYS";
  d.statisticsName = std::string(name) + " door";
  return d;
}

// Doors D1, D2, ... with D1's Times Per Day 1, D2's 2 and so on.
std::vector<DoorRecord> numbered(int n) {
  std::vector<DoorRecord> doors;
  for (int i = 1; i <= n; ++i) doors.push_back(door("D" + std::to_string(i), static_cast<std::int16_t>(i)));
  return doors;
}

std::string bytesOf(const std::vector<DoorRecord>& doors) {
  std::string bytes;
  for (const DoorRecord& d : doors) {
    const auto raw = d.encode();
    bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  return bytes;
}

// The name cell of a list row as it shows a door.
std::string nameCell(std::string_view name) {
  std::string s = "  " + std::string(name);
  s.resize(12, ' ');
  return s;
}

// Row r of the list (1..10) is screen row 9 + r.
std::string listName(const Shot& s, int r) { return s.text(8, 9 + r, 12); }

// The rows the list shows, "" for an empty row, and which one is highlighted
// (0 for none); the other rows are checked to be wholly plain.
struct Page {
  std::vector<std::string> names;
  int highlight;
};

void expectPage(const Shot& s, const Page& page) {
  for (int r = 1; r <= 10; ++r) {
    SCOPED_TRACE("list row " + std::to_string(r));
    const std::string want = static_cast<std::size_t>(r) <= page.names.size() ? page.names[r - 1] : "";
    EXPECT_EQ(listName(s, r), nameCell(want));
    const std::uint8_t colour = r == page.highlight ? kLightCyanOnRed : kLightCyanOnBlack;
    for (int x : {8, 10, 19, 21, 35, 37, 49, 51, 60, 62, 73}) EXPECT_EQ(s.attrAt(x, 9 + r), colour) << x;
    EXPECT_EQ(s.charAt(20, 9 + r), 179);
  }
}

struct VelconfRun {
  int exitCode = -1;
  std::vector<Shot> shots;
  Shot last;
  std::string output;
};

class VelconfTest : public ::testing::Test {
 protected:
  VelconfTest() {
    vt::makeDirs(bbs());
    vt::makeDirs(dir / "out");
  }
  std::string bbs() const { return dir / "bbs"; }
  std::string at(std::string_view name) const { return bbs() + "/" + std::string(name); }
  void writeDoors(const std::vector<DoorRecord>& doors, std::string_view name = "DOORS.LCK") const {
    vt::writeFile(at(name), bytesOf(doors));
  }
  std::string file(std::string_view name = "DOORS.LCK") const { return vt::readFile(at(name)); }
  // A COMSPEC for the DOS shell: a script of the lines given, run in the database's directory.
  std::string shellScript(const std::string& lines) const {
    const std::string path = dir / "out/shell.sh";
    vt::writeFile(path, "#!/bin/sh\n" + lines + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }

  VelconfRun run(const std::string& keys, const std::string& comspec = "") {
    const std::string out = dir / "out";
    vt::writeFile(out + "/keys.txt", keys + "\n");
    for (const std::string& f : vt::listDir(out))
      if (f.starts_with("screen.txt")) std::remove((out + "/" + f).c_str());
    const vt::ProgramRun p = vt::runProgram("velconf", {},
                                            {.directory = bbs(),
                                             .env = {{"VELGATE_LINE", std::nullopt},
                                                     {"VELGATE_DRIVES", std::nullopt},
                                                     {"COMSPEC", comspec.empty() ? std::nullopt : std::optional(comspec)},
                                                     {"VELGATE_CONSOLE", "headless"},
                                                     {"VELGATE_KEYS", out + "/keys.txt"},
                                                     {"VELGATE_SCREEN", out + "/screen.txt"}},
                                             .err = vt::Output::IntoOut});
    VelconfRun r;
    r.output = p.out;
    r.exitCode = p.exitCode;
    for (int n = 1; vt::fileExists(out + "/screen.txt." + std::to_string(n)); ++n)
      r.shots.push_back(Shot::fromDump(vt::readFile(out + "/screen.txt." + std::to_string(n))));
    r.last = Shot::fromDump(vt::readFile(out + "/screen.txt"));
    return r;
  }

  vt::TempDir dir;
};

TEST_F(VelconfTest, WithoutADatabaseTheSampleDoorIsCreatedAndBackedUp) {
  VelconfRun r = run("Snapshot F10");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const auto sample = velgate::sampleDoor().encode();
  EXPECT_EQ(file(), std::string(sample.begin(), sample.end()));
  EXPECT_EQ(file().substr(0, 7), "\x06Gwar23");
  EXPECT_EQ(file("DOORS.BAK"), file());
  EXPECT_EQ(vt::listDir(bbs()), (std::vector<std::string>{"DOORS.BAK", "DOORS.LCK"}));

  ASSERT_EQ(r.shots.size(), 1u);
  const Shot& s = r.shots[0];
  EXPECT_EQ(s.text(8, 10, 12), "  Gwar23    ");
  EXPECT_EQ(s.text(21, 10, 15), "       3       ");
  EXPECT_EQ(s.text(37, 10, 13), "     15      ");
  EXPECT_EQ(s.text(51, 10, 10), "    45    ");
  EXPECT_EQ(s.text(62, 10, 12), "  PCB 12    ");
  for (int x : {8, 19, 21, 35, 37, 49, 51, 60, 62, 73}) EXPECT_EQ(s.attrAt(x, 10), kLightCyanOnRed) << x;
  expectPage(s, {{"Gwar23"}, 1});
  EXPECT_EQ(s.text(9, 8, 10), "Door Names");
  EXPECT_EQ(s.text(1, 24, 71), kHint);
  EXPECT_EQ(s.attrAt(1, 24), kYellowOnBlack);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_EQ(s.cursorRow, 1);
  // Leaving clears the screen in light grey on black.
  EXPECT_EQ(r.last.text(1, 10, 80), std::string(80, ' '));
  EXPECT_EQ(r.last.attrAt(40, 12), kGreyOnBlack);
  EXPECT_EQ(r.last.cursorColumn, 1);
  EXPECT_EQ(r.last.cursorRow, 1);
}

// Edits, a new door and deletions, then Esc: the database is back byte for
// byte, under the name it had, and the backup stays.
TEST_F(VelconfTest, EscPutsTheDatabaseBackAsItWas) {
  writeDoors(numbered(12), "doors.lck");
  const std::string before = file("doors.lck");
  VelconfRun r = run("F2 \"x\" F10 Down F4 \"y\" F3 \"abc\" F10 PgDn F4 \"y\" Snapshot Esc");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.shots.size(), 1u);
  // The run did change the database before Esc.
  expectPage(r.shots[0], {{"XD1", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10", "D11"}, 1});
  EXPECT_EQ(file("doors.lck"), before);
  EXPECT_EQ(file("DOORS.BAK"), before);
  EXPECT_EQ(vt::listDir(bbs()), (std::vector<std::string>{"DOORS.BAK", "doors.lck"}));
}

TEST_F(VelconfTest, F10KeepsEveryChange) {
  writeDoors(numbered(3));
  const std::string before = file();
  VelconfRun r = run("F2 \"x\" F10 Down F4 \"y\" F3 F10 F10");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  DoorRecord edited = door("D1", 1);
  edited.name = "XD1";
  DoorRecord added = velgate::DoorRecord{};
  added.name = "NEW";
  added.minWait = 45;
  added.playLength = 15;
  added.playsPerDay = 3;
  added.directExec = 0;
  added.doorMode = 1;
  added.outputFile = "c:\\doors\\dorinfo1.def";
  EXPECT_EQ(vt::hex(file()), vt::hex(bytesOf({edited, door("D3", 3), added})));
  EXPECT_EQ(file("DOORS.BAK"), before);
  EXPECT_FALSE(vt::fileExists(at("Doors.$$$")));
}

TEST_F(VelconfTest, TheLastDoorIsNeverDeleted) {
  writeDoors({door("ONLY")});
  VelconfRun r = run("F4 Snapshot \"y\" Snapshot F10");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.shots.size(), 2u);
  for (const Shot& s : r.shots) {
    EXPECT_NE(s.text(14, 11, 8), "You have");
    expectPage(s, {{"ONLY"}, 1});
  }
  EXPECT_EQ(file(), bytesOf({door("ONLY")}));
}

// "y" or "Y" deletes; any other key keeps the door. An extended key's second
// code is left for the list, which acts on it.
TEST_F(VelconfTest, TheConfirmationDeletesOnYAlone) {
  struct Case {
    const char* answer;
    bool deletes;
    Page after;
  };
  const Case cases[] = {
      {"\"y\"", true, {{"D1", "D3"}, 1}},      {"\"Y\"", true, {{"D1", "D3"}, 1}},
      {"\"N\"", false, {{"D1", "D2", "D3"}, 2}}, {"Return", false, {{"D1", "D2", "D3"}, 2}},
      {"Esc", false, {{"D1", "D2", "D3"}, 2}},   {"Down", false, {{"D1", "D2", "D3"}, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    writeDoors(numbered(3));
    VelconfRun r = run(std::string("Down F4 Snapshot ") + c.answer + " Snapshot F10");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(r.shots.size(), 2u);
    const Shot& ask = r.shots[0];
    EXPECT_EQ(ask.text(14, 11, 53), "You have selected to delete the following Door setup.");
    EXPECT_EQ(ask.text(8, 12, 66), std::string(31, ' ') + "D2" + std::string(33, ' '));
    EXPECT_EQ(ask.attrAt(39, 12), kLightCyanOnRed);
    EXPECT_EQ(ask.attrAt(40, 12), kLightCyanOnRed);
    EXPECT_EQ(ask.cursorColumn, 65);
    EXPECT_EQ(ask.cursorRow, 13);
    expectPage(r.shots[1], c.after);
    EXPECT_EQ(r.shots[1].text(1, 24, 71), kHint);
    std::vector<DoorRecord> left = numbered(3);
    if (c.deletes) left.erase(left.begin() + 1);
    EXPECT_EQ(file(), bytesOf(left));
  }
}

// After a deletion the list starts again at the first door; after F3 it shows
// the new door alone, however many doors come before it.
TEST_F(VelconfTest, TheListAfterADeletionAndAfterANewDoor) {
  writeDoors(numbered(25));
  VelconfRun r = run("PgDn Down Down F4 \"y\" Snapshot F3 F10 Snapshot Up Snapshot F10");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.shots.size(), 3u);
  expectPage(r.shots[0], {{"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10"}, 1});
  expectPage(r.shots[1], {{"NEW"}, 1});
  // Up from there scrolls back onto the door before it.
  expectPage(r.shots[2], {{"D25", "NEW"}, 1});
  std::vector<DoorRecord> doors = numbered(25);
  doors.erase(doors.begin() + 12);
  EXPECT_EQ(file().substr(0, 24 * DoorRecord::kSize), bytesOf(doors));
  EXPECT_EQ(file().size(), 25 * DoorRecord::kSize);
}

TEST_F(VelconfTest, DownAndUpStopAtTheEndsAndScrollByOne) {
  writeDoors(numbered(12));
  std::string nineDowns;
  for (int i = 0; i < 9; ++i) nineDowns += "Down ";
  std::string nineUps;
  for (int i = 0; i < 9; ++i) nineUps += "Up ";
  VelconfRun r = run("Up Snapshot " + nineDowns + "Snapshot Down Snapshot Down Down Snapshot " + nineUps +
                     "Snapshot Up Snapshot Up Up Snapshot F10");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.shots.size(), 7u);
  const std::vector<std::string> first{"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10"};
  const std::vector<std::string> second{"D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10", "D11"};
  const std::vector<std::string> third{"D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10", "D11", "D12"};
  const Page pages[] = {
      {first, 1},    // Up on the first door changes nothing
      {first, 10},   // down to row 10
      {second, 10},  // Down on row 10 scrolls by one
      {third, 10},   // Down on the last door changes nothing
      {third, 1},    // up to row 1
      {second, 1},   // Up on row 1 scrolls back by one
      {first, 1},    // and stops at the first door
  };
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    SCOPED_TRACE("snapshot " + std::to_string(i + 1));
    expectPage(r.shots[i], pages[i]);
  }
}

TEST_F(VelconfTest, PgDnAndPgUpPutTheHighlightedDoorOnRowOne) {
  writeDoors(numbered(25));
  std::string nineDowns;
  for (int i = 0; i < 9; ++i) nineDowns += "Down ";
  VelconfRun r = run("PgDn " + nineDowns + "Snapshot PgDn Snapshot PgUp PgUp PgUp Down Down Down Down Snapshot PgUp Snapshot F10");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.shots.size(), 4u);
  expectPage(r.shots[0], {{"D11", "D12", "D13", "D14", "D15", "D16", "D17", "D18", "D19", "D20"}, 10});
  // From door 20: door 25 on row 1, the rows below it empty.
  expectPage(r.shots[1], {{"D25"}, 1});
  expectPage(r.shots[2], {{"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10"}, 5});
  // From door 5: door 1.
  expectPage(r.shots[3], {{"D1", "D2", "D3", "D4", "D5", "D6", "D7", "D8", "D9", "D10"}, 1});
}

TEST_F(VelconfTest, TypedDLeavesLikeF10AndEqualsAddsADoorLikeF3) {
  writeDoors({door("ONLY")});
  VelconfRun r = run("\"=\" Snapshot F10 Snapshot \"D\"");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.shots.size(), 2u);
  EXPECT_EQ(r.shots[0].text(10, 9, 9), "Door Name");  // the form of the new door
  expectPage(r.shots[1], {{"NEW"}, 1});
  ASSERT_EQ(file().size(), 2 * DoorRecord::kSize);
  EXPECT_EQ(file().substr(0, DoorRecord::kSize), bytesOf({door("ONLY")}));
  EXPECT_EQ(file().substr(DoorRecord::kSize, 4), "\x03NEW");
}

TEST_F(VelconfTest, AfterTheDosShellTheListComesBackWithoutItsHint) {
  writeDoors(numbered(3));
  const std::string ran = dir / "out/ran";
  VelconfRun r = run("Down F5 Snapshot Return Return Return Snapshot F10", shellScript("pwd > " + shellQuote(ran)));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(vt::readFile(ran), bbs() + "\n");
  ASSERT_EQ(r.shots.size(), 2u);
  expectPage(r.shots[0], {{"D1", "D2", "D3"}, 2});
  EXPECT_EQ(r.shots[0].text(1, 24, 80), std::string(80, ' '));
  EXPECT_EQ(r.shots[0].attrAt(10, 24), kWhiteOnBlack);
  // An action that redraws the list writes it again: here the door view's Return.
  expectPage(r.shots[1], {{"D1", "D2", "D3"}, 2});
  EXPECT_EQ(r.shots[1].text(1, 24, 71), kHint);
}

// An empty database shows no rows; Return, F2 and F4 do nothing, F3 adds a door.
TEST_F(VelconfTest, AnEmptyDatabase) {
  vt::writeFile(at("DOORS.LCK"), "");
  VelconfRun r = run("Snapshot Return F2 F4 Down Up PgDn PgUp Snapshot F3 F10 Snapshot F10");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.shots.size(), 3u);
  expectPage(r.shots[0], {{}, 0});
  EXPECT_EQ(velgate::editor_testing::differences(r.shots[0], r.shots[1]), "");
  expectPage(r.shots[2], {{"NEW"}, 1});
  EXPECT_EQ(file().size(), DoorRecord::kSize);
  EXPECT_EQ(file("DOORS.BAK"), "");
}

// A database whose size is no whole number of records is refused with the
// run-time error of a failed read, before anything is written.
// What a program killed part way through an append leaves: the torn last
// record goes, every whole record stays, and the editor starts.
TEST_F(VelconfTest, ATornLastRecordIsCutBackAndTheEditorStarts) {
  const std::string whole = bytesOf(numbered(2));
  vt::writeFile(at("DOORS.LCK"), whole + std::string(100, 'x'));
  vt::writeFile(at("DOORS.BAK"), "the backup of an earlier run");
  VelconfRun r = run("F10");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(file(), whole);
  EXPECT_EQ(file("DOORS.BAK"), whole);
}

// Esc with DOORS.BAK removed or cut short from the DOS shell: the run-time
// error, and the database as the run left it.
TEST_F(VelconfTest, ABackupThatCannotBeReadAtEscLeavesTheDatabase) {
  struct Case {
    const char* shell;
    int code;
  };
  const Case cases[] = {{"rm DOORS.BAK", 2}, {"printf x >> DOORS.BAK", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell);
    writeDoors(numbered(3));
    VelconfRun r = run("Down F4 \"y\" F5 Esc", shellScript(c.shell));
    EXPECT_EQ(r.exitCode, c.code) << r.output;
    EXPECT_NE(r.last.text(1, 1, 80).find("Runtime error " + std::to_string(c.code) + " at "), std::string::npos)
        << r.last.text(1, 1, 80);
    EXPECT_EQ(file(), bytesOf({door("D1", 1), door("D3", 3)}));
    EXPECT_FALSE(vt::fileExists(at("Doors.$$$")));
  }
}

// ---------------------------------------------------------------------------
// Runners on several nodes enter a door while the sysop deletes the doors
// before it: every entry is counted in the database that stands at the end.

TEST_F(VelconfTest, RunnersLoseNoCountWhileDoorsAreDeleted) {
  constexpr int kFillers = 300, kDeletions = 40, kNodes = 4;
  // An installation: C:\MAX\lastuser.bbs, C:\MAX\VELGATE (runner, Velgate.cfg, doors.lck).
  const std::string c = dir / "c", velgateDir = c + "/MAX/VELGATE";
  ASSERT_TRUE(vt::makeRunnerInstallation(c));

  std::vector<DoorRecord> doors;
  for (int i = 0; i < kFillers; ++i) doors.push_back(door("F" + std::to_string(i)));
  DoorRecord crowd = door("CROWD", 32767, DropFileKind::Dorinfo);
  crowd.minWait = 0;
  crowd.directExec = 0;
  crowd.outputFile = "C:\\DOORS\\";
  crowd.timesOpened = 1000;
  doors.push_back(crowd);
  vt::writeFile(velgateDir + "/doors.lck", bytesOf(doors));

  std::atomic<bool> editing{true};
  std::atomic<int> grants{0}, refusals{0}, duringEdit{0};
  std::vector<std::thread> runners;
  for (int node = 1; node <= kNodes; ++node)
    runners.emplace_back([&, node] {
      const vt::Launch launch{.directory = dir.path(),
                              .env = {{"COMSPEC", std::nullopt},
                                      {"VELGATE_DRIVES", "C=" + c},
                                      {"VELGATE_LINE", "none"},
                                      {"VELGATE_CONSOLE", "headless"}},
                              .input = "",
                              .out = vt::Output::Discarded,
                              .err = vt::Output::Discarded};
      for (int runs = 0; editing || runs < 5; ++runs) {
        const bool during = editing;
        const int rc = vt::runProgram(velgateDir + "/velgate", {std::to_string(node), "0", "1", "1", "CROWD"}, launch).exitCode;
        (rc == 0 ? grants : refusals)++;
        if (during) duringEdit++;
      }
    });

  std::string keys;
  for (int i = 0; i < kDeletions; ++i) keys += "F4 \"y\" ";
  vt::writeFile(dir / "out/keys.txt", keys + "F10\n");
  const vt::ProgramRun edit = vt::runProgram("velconf", {},
                                             {.directory = velgateDir,
                                              .env = {{"VELGATE_LINE", std::nullopt},
                                                      {"COMSPEC", std::nullopt},
                                                      {"VELGATE_CONSOLE", "headless"},
                                                      {"VELGATE_KEYS", dir / "out/keys.txt"}},
                                              .err = vt::Output::IntoOut});
  editing = false;
  for (std::thread& t : runners) t.join();
  EXPECT_EQ(edit.exitCode, 0) << edit.out;
  EXPECT_EQ(refusals, 0);
  EXPECT_GT(duringEdit, 0);

  const std::string after = vt::readFile(velgateDir + "/doors.lck");
  ASSERT_EQ(after.size(), (kFillers + 1 - kDeletions) * DoorRecord::kSize);
  DoorRecord::Bytes1365 raw{};
  std::copy_n(after.end() - DoorRecord::kSize, raw.size(), raw.begin());
  const DoorRecord counted = DoorRecord::decode(raw);
  EXPECT_EQ(counted.name.text(), "CROWD");
  EXPECT_EQ(counted.timesOpened, 1000 + grants);
  std::copy_n(after.begin(), raw.size(), raw.begin());
  EXPECT_EQ(DoorRecord::decode(raw).name.text(), "F" + std::to_string(kDeletions));
}

// ---------------------------------------------------------------------------
// In a real terminal: start, move, edit a door, save with F10.

class VelconfTerminalTest : public VelconfTest {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
  Tmux t;
};

TEST_F(VelconfTerminalTest, MoveEditAndSave) {
  writeDoors(numbered(3));
  // velconf leaves a cleared screen, which tmux may blank once the pane is
  // dead: the exit code goes to a file.
  const std::string exitFile = dir / "out/exit";
  ASSERT_TRUE(t.startCommand("cd " + shellQuote(bbs()) +
                                 " && env -u COMSPEC TERM=xterm-256color LC_ALL=C.UTF-8 VELGATE_CONSOLE=terminal " +
                                 shellQuote(program("velconf")) + "; echo $? > " + shellQuote(exitFile),
                             80, 25));
  ASSERT_TRUE(t.screenHas("Door Names")) << t.screen();
  Cells cells = t.cells();
  // Door 1 highlighted in light cyan on red, door 2 plain.
  EXPECT_EQ(cells.at(9)[9].glyph, "D");
  EXPECT_EQ(cells.at(9)[9].fg, ansiColour(11));
  EXPECT_EQ(cells.at(9)[9].bg, ansiColour(4));
  EXPECT_EQ(cells.at(10)[9].glyph, "D");
  EXPECT_EQ(cells.at(10)[9].bg, ansiColour(0));
  EXPECT_EQ(cells.at(9)[19].glyph, "\u2502");

  t.keys("Down");
  ASSERT_TRUE(waitUntil([&] { return t.cells().at(10)[9].bg == ansiColour(4); })) << t.screen();
  EXPECT_EQ(t.cells().at(9)[9].bg, ansiColour(0));

  t.keys("F2");
  ASSERT_TRUE(t.screenHas("Door Name       :")) << t.screen();
  t.keys("x y");
  ASSERT_TRUE(t.screenHas("XYD2")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(t.screenHas("Door Names")) << t.screen();
  ASSERT_TRUE(t.screenHas("XYD2")) << t.screen();
  t.keys("F10");
  ASSERT_TRUE(waitUntil([&] { return t.format("#{pane_dead}") == "1"; })) << t.screen();
  EXPECT_EQ(vt::readFile(exitFile), "0\n");

  std::vector<DoorRecord> doors = numbered(3);
  doors[1].name = "XYD2";
  EXPECT_EQ(file(), bytesOf(doors));
  EXPECT_EQ(file("DOORS.BAK"), bytesOf(numbered(3)));
}

}  // namespace
