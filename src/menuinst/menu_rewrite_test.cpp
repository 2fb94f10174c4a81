// The end of the run: the menu written back, SILT, the closing messages, and
// files that stay whole whatever stops the run.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menuinst/velhook_screen.h"
#include "testkit/velhook_harness.h"
#include "platform/run_error.h"
#include "shared/door_database.h"
#include "testkit/crash_file_system.h"
#include "testkit/file_doubles.h"

namespace velgate {
namespace {

using testing::crlf;
using velhook_testing::Shot;
using velhook_testing::VelhookHarness;

constexpr std::string_view kClosing[] = {
    "Velhook.exe has now completed, test all doors before going online.  Remember",
    "there is a backup of your control file(s) in the Velgate directory, in case",
    "any problems or difficulties arise.",
    "",
    "Thank you for using Velgate.",
    "",
    "For more details, see the velgate.doc file or contact author.",
    "",
    "Velgate, Velconf, Velhook, Velrank are all part of the Velgate package",
};

// The compiler's question as the rewrite leaves the screen: in its dialogue.
struct CompilerHarness : VelhookHarness {
  CompilerHarness() {
    run.maximusDirectory = "C:\\MAX\\";
    showDialogBox(ts.system);
    ts.console.screen().setTextAttr(0x1B);
    run.rewriteColours = 0x07;
  }
  void expectClosingFrom(int firstRow) const {
    const Shot s = screenNow();
    for (std::size_t i = 0; i < std::size(kClosing); ++i) {
      const int row = firstRow + static_cast<int>(i);
      EXPECT_EQ(s.rowText(row), kClosing[i]) << row;
      EXPECT_EQ(s.attrAt(1, row), 0x07) << row;
    }
    // The notice line, then an empty one and the cursor below it.
    EXPECT_NE(s.rowText(firstRow + 9), "");
    EXPECT_EQ(s.rowText(firstRow + 10), "");
    EXPECT_EQ(s.cursorRow, firstRow + 11);
    EXPECT_EQ(s.cursorColumn, 1);
  }
};

TEST(MenuCompiler, TheQuestionThenSiltInTheMaximusDirectory) {
  CompilerHarness h;
  h.ts.environment.set("COMSPEC", "/bin/sh");
  h.ts.environment.set("PATH", "/bin");
  h.type("Snapshot Return");
  runMenuCompiler(h.run);
  ASSERT_EQ(h.shots.size(), 1u);
  const Shot& s = h.shots[0];
  EXPECT_EQ(s.rowText(4, 12, 58), "");
  EXPECT_EQ(s.rowText(5, 12, 58), "");
  EXPECT_EQ(s.text(14, 6, 54), "Velhook.exe will now run Silt to recompile your menus.");
  EXPECT_EQ(s.attrAt(13, 6), 0x1B);
  EXPECT_EQ(s.attrAt(14, 6), 0x1B);
  EXPECT_EQ(s.text(17, 8, 48), "Press \"A\" to abort, or any other key to continue");
  EXPECT_EQ(s.cursorRow, 10);
  EXPECT_EQ(s.charAt(11, 3), 201);

  ASSERT_EQ(h.ts.processes.runs.size(), 1u);
  const ChildRun& child = h.ts.processes.runs[0];
  EXPECT_EQ(child.program, "/bin/sh");
  EXPECT_EQ(child.arguments, (std::vector<std::string>{"/C", "SILT", "MAX", "-M"}));
  EXPECT_EQ(child.workingDirectory, h.ts.files.resolve("C:\\MAX\\"));
  EXPECT_EQ(child.environment, h.ts.environment.entries());
  // The whole screen again, cleared in the rewrite's colours, the messages from the top.
  EXPECT_EQ(h.ts.console.screen().windowLeft(), 1);
  EXPECT_EQ(h.ts.console.screen().windowBottom(), 25);
  h.expectClosingFrom(1);
  EXPECT_EQ(h.screenNow().attrAt(80, 25), 0x07);
}

TEST(MenuCompiler, AorAPassesTheCompilerOver) {
  for (const char* key : {"\"a\"", "\"A\""}) {
    CompilerHarness h;
    h.ts.environment.set("COMSPEC", "/usr/bin/comspec");
    // Nothing is looked at without the compiler: not even the Maximus directory.
    h.run.maximusDirectory = "C:\\NOWHERE\\";
    h.type(key);
    runMenuCompiler(h.run);
    EXPECT_TRUE(h.ts.processes.runs.empty()) << key;
    h.expectClosingFrom(1);
  }
}

TEST(MenuCompiler, WithoutComspecTheSysopIsToldWhatToRun) {
  CompilerHarness h;
  h.type("Return");
  runMenuCompiler(h.run);
  EXPECT_TRUE(h.ts.processes.runs.empty());
  EXPECT_EQ(h.ts.screenRow(1), "COMSPEC is not set, so the menus were not recompiled: run SILT MAX -M in");
  EXPECT_EQ(h.ts.screenRow(2), "C:\\MAX\\ to do so.");
  EXPECT_EQ(h.ts.screenRow(3), "");
  h.expectClosingFrom(4);
}

TEST(MenuCompiler, AMaximusDirectoryThatIsNotThereEndsTheRun) {
  CompilerHarness h;
  h.ts.environment.set("COMSPEC", "/usr/bin/comspec");
  h.run.maximusDirectory = "C:\\NOWHERE\\";
  h.type("Return");
  try {
    runMenuCompiler(h.run);
    FAIL() << "ran in a directory that is not there";
  } catch (const RunError& e) {
    EXPECT_EQ(e.code(), 3);
  }
  EXPECT_TRUE(h.ts.processes.runs.empty());
}

// A small installation whose run changes the menu, the BBS batch file and the
// door database.
struct RunHarness : VelhookHarness {
  RunHarness() {
    writeConfig();
    control("max.ctl", kMenu);
    control("BBS.BAT", kBatch);
    testing::makeDirs(ts.host("c/DOORS"));
    testing::writeFile(ts.host("c/DOORS/GAME.BAT"), crlf({"cd \\doors", "game"}));
    testing::writeFile(ts.host("c/MAX/VELGATE/DOORS.LCK"), "");
    type(kKeys);
  }
  static constexpr std::string_view kMenu =
      "Menu GAME\r\n  NoCls Xtern_Dos C:\\DOORS\\GAME.BAT Normal \"Game\"\r\n  Xtern_Erlvl 99 Normal \"Trade\"\r\nEnd Menu\r\n";
  static constexpr std::string_view kBatch = ":LOOP\r\nMAX\r\nIF ERRORLEVEL 99 GOTO TW\r\n:TW\r\nTW\r\nGOTO LOOP\r\n";
  static constexpr std::string_view kKeys = "Return F10 \"c:\\\\max\\\\bbs.bat\" Return F10 Return \"a\"";
  static constexpr std::string_view kNewMenu =
      "Menu GAME\r\n  NoCls Xtern_Dos \\max\\velgate\\velgate.exe_%k_%b_%P_%u_GAME Normal \"Game\"\r\n"
      "  Xtern_Erlvl 99_\\max\\velgate\\velgate.exe_%k_%b_%P_%u_99 Normal \"Trade\"\r\nEnd Menu\r\n";
  static constexpr std::string_view kNewBatch = ":LOOP\r\nMAX\r\nIF ERRORLEVEL 99 GOTO TW\r\n:TW\r\nCALL ERRORLVL.BAT\r\nGOTO LOOP\r\n";

  std::string menu() const { return testing::readFile(ts.host("c/MAX/max.ctl")); }
  std::string batch() const { return testing::readFile(ts.host("c/MAX/BBS.BAT")); }
  std::vector<std::string> maximusFiles() const { return testing::listDir(ts.host("c/MAX")); }
};

TEST(MenuRewrite, TheMenuKeepsItsPermissions) {
  RunHarness h;
  chmod(h.ts.host("c/MAX/max.ctl").c_str(), 0640);
  chmod(h.ts.host("c/MAX/BBS.BAT").c_str(), 0750);
  EXPECT_EQ(h.velhook({"game"}), 0);
  EXPECT_EQ(h.menu(), RunHarness::kNewMenu);
  EXPECT_EQ(h.batch(), RunHarness::kNewBatch);
  struct stat st{};
  ASSERT_EQ(stat(h.ts.host("c/MAX/max.ctl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat(h.ts.host("c/MAX/BBS.BAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

// A failure while the new text is written or put in place leaves the old file,
// whole, and no temporary file beside it.
TEST(MenuRewrite, AFailureLeavesTheOldFileWhole) {
  const struct {
    std::string_view name;
    void (*arrange)(testing::FaultyFileSystem&);
    int exitCode;
    bool batchChanged;
  } cases[] = {
      {"the menu's rename refused", [](testing::FaultyFileSystem& f) { f.refuseRename("menus.$$$"); }, 5, true},
      {"the disk full under the menu's new text",
       [](testing::FaultyFileSystem& f) { f.diskFullAfter(10, "menus.$$$"); }, 101, true},
      {"the batch file's rename refused", [](testing::FaultyFileSystem& f) { f.refuseRename("batch.$$$"); }, 5, false},
      {"the disk full under the batch file's new text",
       [](testing::FaultyFileSystem& f) { f.diskFullAfter(5, "batch.$$$"); }, 101, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunHarness h;
    testing::FaultyFileSystem faulty(h.ts.files);
    c.arrange(faulty);
    System system = h.ts.withFiles(faulty);
    EXPECT_EQ(runGuarded(system, {"velhook", "game"}, velhookMain), c.exitCode);
    EXPECT_EQ(h.menu(), RunHarness::kMenu);
    EXPECT_EQ(h.batch(), c.batchChanged ? RunHarness::kNewBatch : RunHarness::kBatch);
    EXPECT_EQ(h.maximusFiles(), (std::vector<std::string>{"BBS.BAT", "VELGATE", "max.ctl"}));
  }
}

// Ends the process at once, as a kill or a power cut would, before the nth
// change it asks of the files (a create, a write, a flush to the disk, a
// rename, a removal).
class KillingFileSystem final : public FileSystemWrapper {
 public:
  KillingFileSystem(FileSystem& target, int killAt) : FileSystemWrapper(target), killAt_(killAt) {}
  void step() {
    if (++steps_ == killAt_) raise(SIGKILL);
  }
  int remove(std::string_view dosPath) override {
    step();
    return FileSystemWrapper::remove(dosPath);
  }
  int rename(std::string_view from, std::string_view to) override {
    step();
    return FileSystemWrapper::rename(from, to);
  }

 protected:
  std::optional<File> openFile(std::string_view dosPath, OpenMode mode, int* dosError) override {
    auto file = FileSystemWrapper::openFile(dosPath, mode, dosError);
    return file ? std::optional<File>(wrap(std::move(*file))) : std::nullopt;
  }
  std::optional<File> createFile(std::string_view dosPath, const CreateOptions& options, int* dosError) override {
    step();
    auto file = FileSystemWrapper::createFile(dosPath, options, dosError);
    return file ? std::optional<File>(wrap(std::move(*file))) : std::nullopt;
  }

 private:
  class Handle final : public FileHandleWrapper {
   public:
    Handle(KillingFileSystem& owner, std::shared_ptr<FileHandle> target)
        : FileHandleWrapper(std::move(target)), owner_(owner) {}
    void writeAt(std::int64_t offset, ConstBytes data) override {
      owner_.step();
      FileHandleWrapper::writeAt(offset, data);
    }
    void sync() override {
      owner_.step();
      FileHandleWrapper::sync();
    }
    void truncate(std::int64_t length) override {
      owner_.step();
      FileHandleWrapper::truncate(length);
    }

   private:
    KillingFileSystem& owner_;
  };
  File wrap(File file) { return File(std::make_shared<Handle>(*this, file.handle())); }
  int killAt_;
  int steps_ = 0;
};

// The run killed before each of its changes in turn, from the first until one
// that runs to its end: the menu and the batch file are at every moment either
// the old file or the new one, whole, and the door database holds whole records.
TEST(MenuRewrite, AKillAtAnyStepLeavesTheMenuAndTheBatchFileWhole) {
  int killed = 0;
  for (int killAt = 1;; ++killAt) {
    RunHarness h;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      KillingFileSystem killing(h.ts.files, killAt);
      System system = h.ts.withFiles(killing);
      _exit(runGuarded(system, {"velhook", "game"}, velhookMain));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    SCOPED_TRACE("killed before change " + std::to_string(killAt));
    const std::string menu = h.menu(), batch = h.batch();
    EXPECT_TRUE(menu == RunHarness::kMenu || menu == RunHarness::kNewMenu) << menu;
    EXPECT_TRUE(batch == RunHarness::kBatch || batch == RunHarness::kNewBatch) << batch;
    EXPECT_EQ(testing::readFile(h.ts.host("c/MAX/VELGATE/DOORS.LCK")).size() % 1365, 0u);
    if (WIFEXITED(status)) {
      // The run got past every change: the new files are there.
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(menu, RunHarness::kNewMenu);
      EXPECT_EQ(batch, RunHarness::kNewBatch);
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    ++killed;
    ASSERT_LT(killAt, 1000) << "the run never ended";
  }
  EXPECT_GT(killed, 10);
}

// A power cut at any change of a whole run (whatever was not synced is lost,
// names not made durable come undone): the menu and the BBS batch file are the
// old or the new ones, whole; their backups are missing or the old files byte
// for byte; the database holds whole records only, once a program has opened it.
TEST(MenuRewrite, APowerCutAtAnyChangeLeavesEveryFileWhole) {
  testing::TempDir stash;
  std::unique_ptr<RunHarness> h;
  const int changes = testing::dieAtEveryChange(
      stash.path(), true,
      [&]() -> FileSystem& {
        h = std::make_unique<RunHarness>();
        return h->ts.files;
      },
      [&](FileSystem& f) {
        System system = h->ts.withFiles(f);
        velhookMain(system, {"velhook", "game"});
      },
      [&](int n) {
        SCOPED_TRACE("power cut at change " + std::to_string(n));
        const std::string menu = h->menu(), batch = h->batch();
        EXPECT_TRUE(menu == RunHarness::kMenu || menu == RunHarness::kNewMenu) << menu;
        EXPECT_TRUE(batch == RunHarness::kBatch || batch == RunHarness::kNewBatch) << batch;
        for (const auto& [copy, original] : {std::pair{"c/MAX/VELGATE/max.ctl", RunHarness::kMenu},
                                             std::pair{"c/MAX/VELGATE/BBS.BAT", RunHarness::kBatch}}) {
          if (testing::fileExists(h->ts.host(copy))) {
            EXPECT_EQ(testing::readFile(h->ts.host(copy)), original) << copy;
          }
        }
        auto database = DoorDatabase::open(h->ts.files, "C:\\MAX\\VELGATE\\DOORS.LCK", OpenMode::ReadWrite);
        ASSERT_TRUE(database);
        database->repairTornTail();
        database->close();
        EXPECT_EQ(testing::readFile(h->ts.host("c/MAX/VELGATE/DOORS.LCK")).size() % DoorRecord::kSize, 0u);
      });
  EXPECT_GT(changes, 20);
}

}  // namespace
}  // namespace velgate