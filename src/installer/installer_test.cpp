// Whole runs of the installer in process: the commands it hands a command
// interpreter, and the copies that fail on the way.
#include "installer/installer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/key_script.h"
#include "platform/program_main.h"
#include "testkit/crash_file_system.h"
#include "testkit/file_doubles.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TestSystem;
namespace vt = velgate::testing;
using Words = std::vector<std::string>;

// Every answer taken as it stands, and "c:\doors" for the Velgate directory.
constexpr const char* kDoorsRun =
    "Return  CtrlY \"c:\\\\doors\" Return Return  Return Return  Return Return  Return Return  Return Return  "
    "Return";
// Answers "Installation Completed", a prompt reached only when all four copies were made; the runs
// that fail leave it out.
constexpr const char* kCompletedReturn = " Return";

// A command interpreter that does what MD and copy ask (but leaves the programs
// named in `refuse` uncopied) and keeps every command line.
class FakeInterpreter final : public ProcessRunner {
 public:
  // An empty refuse matches no program name, so every copy is made.
  FakeInterpreter(TestSystem& ts, std::string refuse = {}) : ts_(ts), refuse_(std::move(refuse)) {}
  // The result is 0 even for a copy that was left out, so the installer has to notice a missing
  // program without help from the exit status.
  int run(const ChildRun& child) override {
    commands.push_back(child.arguments);
    const Words& a = child.arguments;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (a.size() == 3 && a[1] == "MD") fs::create_directory(ts_.files.resolve(a[2]), ec);
    // The redirection arrives as two words of its own, hence six in all. For velconf the target is
    // a[3] + "\\" + a[2], C:\DOORS\velconf.
    if (a.size() == 6 && a[1] == "copy" && a[2] != refuse_)
      fs::copy_file(ts_.files.resolve(a[2]), ts_.files.resolve(a[3] + "\\" + a[2]), ec);
    return 0;
  }
  std::vector<Words> commands;

 private:
  TestSystem& ts_;
  std::string refuse_;
};

class InstallerRunTest : public ::testing::Test {
 protected:
  // Each program's content is its own name, so reading a copy tells which program it came from.
  // Drive C gets its root only: C:\DOORS is left for the run to make.
  void SetUp() override {
    // The distribution directory is the current one.
    for (const char* name : {"velconf", "velhook", "velgate", "velrank"}) vt::writeFile(ts.host(name), name);
    vt::makeDirs(ts.host("c"));
  }
  int run(System& system, const std::string& script) {
    // The keys are queued first, since nothing can type while the run holds this thread.
    ts.console.keys().append(parseKeyScript(script));
    return runGuarded(system, {ts.host("velinstall")}, velinstallMain);
  }
  std::string config() { return vt::readFile(ts.host("c/DOORS/velgate.cfg")); }

  TestSystem ts;
};

TEST_F(InstallerRunTest, AnInterpreterGetsTheCommandsOfEveryStepInOrder) {
  ts.environment.set("COMSPEC", "/bin/command");
  FakeInterpreter interpreter(ts);
  // Everything but the process runner comes from ts, so the screen and file checks through ts see
  // this run too.
  System system{ts.clock, ts.environment, ts.files, interpreter, ts.console, ts.line};
  EXPECT_EQ(run(system, std::string(kDoorsRun) + kCompletedReturn), 0) << ts.allScreenText();
  const std::vector<Words> expected = {
      {"/c", "MD", "C:\\DOORS"},
      {"/c", "copy", "velconf", "C:\\DOORS", ">>", "nul"},
      {"/c", "copy", "velhook", "C:\\DOORS", ">>", "nul"},
      {"/c", "copy", "velgate", "C:\\DOORS", ">>", "nul"},
      {"/c", "copy", "velrank", "C:\\DOORS", ">>", "nul"},
      {"/c", "cd", "C:\\DOORS"},
      {"/c", "C:"},
  };
  EXPECT_EQ(interpreter.commands, expected);
  EXPECT_EQ(ts.screenRow(1), "Run Velhook.exe to install the Velgate control system");
  EXPECT_EQ(ts.screenRow(2), "") << "the interpreter changed the directory";
  EXPECT_EQ(vt::readFile(ts.host("c/DOORS/velgate")), "velgate");
}

TEST_F(InstallerRunTest, AnInterpreterThatMakesNoDirectoryEndsTheRunWithExit1) {
  ts.environment.set("COMSPEC", "/bin/command");  // ts.processes starts nothing
  EXPECT_EQ(run(ts.system, kDoorsRun), 1);
  // A single command: with C:\DOORS still absent after MD, no copy is tried.
  ASSERT_EQ(ts.processes.runs.size(), 1u);
  EXPECT_EQ(ts.processes.runs[0].arguments, (Words{"/c", "MD", "C:\\DOORS"}));
  EXPECT_EQ(ts.screenRow(1), "");
  EXPECT_EQ(ts.screenRow(2), "");
  EXPECT_EQ(ts.screenRow(3), "Unable to create directory C:\\DOORS");
  EXPECT_FALSE(vt::fileExists(ts.host("c/DOORS")));
}

TEST_F(InstallerRunTest, ACopyTheInterpreterDidNotMakeIsReportedByName) {
  ts.environment.set("COMSPEC", "/bin/command");
  FakeInterpreter interpreter(ts, "velhook");
  System system{ts.clock, ts.environment, ts.files, interpreter, ts.console, ts.line};
  // No Return for "Installation Completed": the run must not get there.
  EXPECT_EQ(run(system, kDoorsRun), 1) << ts.allScreenText();
  EXPECT_EQ(ts.screenRow(3), "Unable to copy velhook to C:\\DOORS");
  EXPECT_EQ(ts.screenRow(4), "Installation not completed");
  // Five is MD and the four copies: a missing velhook does not keep velgate and velrank from being
  // copied, but the closing cd and C: are held back.
  EXPECT_EQ(interpreter.commands.size(), 5u) << "no change of directory";
}

TEST_F(InstallerRunTest, AFailedCopyIsReportedAndTheOtherProgramsAreStillCopied) {
  vt::FaultyFileSystem faulty(ts.files);
  faulty.refuseCreate("velhook.$$$");
  System system = ts.withFiles(faulty);
  EXPECT_EQ(run(system, kDoorsRun), 1) << ts.allScreenText();
  EXPECT_EQ(ts.screenRow(3), "Unable to copy velhook to C:\\DOORS");
  EXPECT_EQ(ts.screenRow(4), "Installation not completed");
  EXPECT_EQ(vt::listDir(ts.host("c/DOORS")), (Words{"velconf", "velgate", "velgate.cfg", "velgate.doc", "velrank"}));
  EXPECT_EQ(config(), "HARBOUR LIGHT BBS\r\nROBIN\r\nASHFORD\r\nC:\\MAX\r\nC:\\DOORS\\\r\n");
  EXPECT_TRUE(ts.console.screen().cursorVisible());
}

// A reinstallation over an earlier one, killed or cut off at any change to the
// disk: Velgate.cfg and every program are the old file or the new one, whole
// (a runner starting meanwhile reads one configuration or the other), a link
// planted at Velgate.cfg is replaced, and the next run completes.
TEST(InstallerCrash, AtEveryChangeEveryFileIsTheOldOrTheNewOneWhole) {
  const std::string newConfig = "HARBOUR LIGHT BBS\r\nROBIN\r\nASHFORD\r\nC:\\MAX\r\nC:\\DOORS\\\r\n";
  const char* programs[] = {"velconf", "velhook", "velgate", "velrank"};
  for (bool powerCut : {false, true}) {
    SCOPED_TRACE(powerCut ? "power cut" : "kill");
    vt::TempDir stash, elsewhere;
    std::unique_ptr<TestSystem> ts;
    auto install = [&](FileSystem& files) {
      ts->console.keys().append(parseKeyScript(std::string(kDoorsRun) + kCompletedReturn));
      System system = ts->withFiles(files);
      return velinstallMain(system, {ts->host("velinstall")});
    };
    const int changes = vt::dieAtEveryChange(
        stash.path(), powerCut,
        [&]() -> FileSystem& {
          ts = std::make_unique<TestSystem>();
          vt::makeDirs(ts->host("c/DOORS"));
          for (const char* name : programs) {
            vt::writeFile(ts->host(name), std::string(name) + " new");
            vt::writeFile(ts->host(std::string("c/DOORS/") + name), std::string(name) + " old");
          }
          vt::writeFile(elsewhere / "victim", "not velgate's");
          ::symlink((elsewhere / "victim").c_str(), ts->host("c/DOORS/velgate.cfg").c_str());
          return ts->files;
        },
        [&](FileSystem& f) { install(f); },
        [&](int n) {
          SCOPED_TRACE("died at change " + std::to_string(n));
          EXPECT_EQ(vt::readFile(elsewhere / "victim"), "not velgate's");
          const std::string config = vt::readFile(ts->host("c/DOORS/velgate.cfg"));
          EXPECT_TRUE(config == "not velgate's" || config == newConfig) << config;
          for (const char* name : programs) {
            const std::string now = vt::readFile(ts->host(std::string("c/DOORS/") + name));
            EXPECT_TRUE(now == std::string(name) + " old" || now == std::string(name) + " new") << name << ": " << now;
          }
          while (ts->console.keys().pending() > 0) ts->console.keys().readKey();
          EXPECT_EQ(install(ts->files), 0);
          EXPECT_EQ(vt::readFile(ts->host("c/DOORS/velgate.cfg")), newConfig);
          EXPECT_EQ(vt::listDir(ts->host("c/DOORS")),
                    (Words{"velconf", "velgate", "velgate.cfg", "velgate.doc", "velhook", "velrank"}));
        });
    EXPECT_GT(changes, 20);
  }
}

// velgate.doc is part of the installation: one that cannot be written is
// reported like a program, and nothing is left under its temporary name.
TEST_F(InstallerRunTest, AGuideThatCannotBeWrittenIsReported) {
  vt::FaultyFileSystem faulty(ts.files);
  faulty.refuseCreate("velgate.do$");
  System system = ts.withFiles(faulty);
  EXPECT_EQ(run(system, kDoorsRun), 1) << ts.allScreenText();
  EXPECT_EQ(ts.screenRow(3), "Unable to write velgate.doc to C:\\DOORS");
  EXPECT_EQ(ts.screenRow(4), "Installation not completed");
  EXPECT_EQ(vt::listDir(ts.host("c/DOORS")), (Words{"velconf", "velgate", "velgate.cfg", "velhook", "velrank"}));
}

}  // namespace
}  // namespace velgate
