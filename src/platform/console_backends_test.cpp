/*
 * Checks how the environment and the standard descriptors decide the console. chooseConsole runs
 * as a table with made-up terminal flags, while makeConsole asks the real descriptors, so its
 * tests force a kind by a setting or skip when run from a terminal. Key scripts and screen dumps
 * live in a temporary directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "platform/backends.h"
#include "platform/console_choice.h"
#include "platform/headless_console.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

struct ChoiceCase {
  const char* console;  // VELGATE_CONSOLE, nullptr for unset
  const char* line;     // VELGATE_LINE
  bool stdinTty, stdoutTty;
  ConsoleKind kind;
};

class ChooseConsoleTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseConsoleTest, Picks) {
  const ChoiceCase& c = GetParam();
  FixedEnvironment env;
  if (c.console) env.set("VELGATE_CONSOLE", c.console);
  if (c.line) env.set("VELGATE_LINE", c.line);
  EXPECT_EQ(chooseConsole(env, c.stdinTty, c.stdoutTty), c.kind)
      << (c.console ? c.console : "-") << " " << (c.line ? c.line : "-") << " " << c.stdinTty << c.stdoutTty;
}

// The last two rows show that VELGATE_LINE matters only as the exact value stdio: with "none" or
// "fd:5" the two terminal flags decide again.
INSTANTIATE_TEST_SUITE_P(
    Settings, ChooseConsoleTest,
    ::testing::Values(ChoiceCase{nullptr, nullptr, true, true, ConsoleKind::terminal},
                      ChoiceCase{nullptr, nullptr, true, false, ConsoleKind::stream},
                      ChoiceCase{nullptr, nullptr, false, true, ConsoleKind::stream},
                      ChoiceCase{nullptr, nullptr, false, false, ConsoleKind::stream},
                      ChoiceCase{"headless", nullptr, true, true, ConsoleKind::headless},
                      ChoiceCase{"terminal", nullptr, false, false, ConsoleKind::terminal},
                      ChoiceCase{"stream", nullptr, true, true, ConsoleKind::stream},
                      // the caller is on stdin/stdout: never the terminal, never stdout
                      ChoiceCase{nullptr, "stdio", true, true, ConsoleKind::headless},
                      ChoiceCase{"terminal", "stdio", true, true, ConsoleKind::headless},
                      ChoiceCase{"stream", "stdio", false, false, ConsoleKind::headless},
                      ChoiceCase{nullptr, "none", true, true, ConsoleKind::terminal},
                      ChoiceCase{nullptr, "fd:5", false, false, ConsoleKind::stream}));

TEST(ChooseConsoleTest, RejectsAnUnknownSetting) {
  FixedEnvironment env;
  env.set("VELGATE_CONSOLE", "curses");
  try {
    // Both flags are true, so an ignored setting would give the terminal instead of the exception,
    // and ADD_FAILURE marks that path.
    chooseConsole(env, true, true);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("curses"), std::string::npos);
  }
}

TEST(MakeConsoleTest, HeadlessTakesItsKeysFromTheScriptAndDumpsAtTheEnd) {
  testing::TempDir dir;
  testing::writeFile(dir / "keys.txt", "F1 \"ab\" Return\n");
  FixedEnvironment env;
  env.set("VELGATE_CONSOLE", "headless");
  env.set("VELGATE_KEYS", dir / "keys.txt");
  env.set("VELGATE_SCREEN", dir / "screen.txt");
  auto console = makeConsole(env);
  ASSERT_NE(dynamic_cast<HeadlessConsole*>(console.get()), nullptr);
  Keyboard& keys = console->keyboard();
  std::string got;
  // Five reads for three script items: F1 gives two bytes, 0 and then 3Bh, "ab" gives two, and
  // Return gives one, 0Dh.
  for (int i = 0; i < 5; ++i) got.push_back(static_cast<char>(keys.readKey()));
  // The explicit length keeps the leading zero byte from ending the string, and the literal is
  // split after \x3B because the hex escape would otherwise take the a and b as digits.
  EXPECT_EQ(got, std::string("\0\x3B" "ab\r", 5));
  // A used-up script throws instead of waiting for a key that cannot come.
  EXPECT_THROW(keys.readKey(), KeyScriptExhausted);
  console->screen().write("done");
  console->finish();
  EXPECT_EQ(testing::readFile(dir / "screen.txt").substr(0, 4), "done");
}

TEST(MakeConsoleTest, CallerOnStandardIoGivesAHeadlessConsole) {
  FixedEnvironment env;
  env.set("VELGATE_LINE", "stdio");
  env.set("VELGATE_CONSOLE", "terminal");
  auto console = makeConsole(env);
  EXPECT_NE(dynamic_cast<HeadlessConsole*>(console.get()), nullptr);
  EXPECT_FALSE(console->keyboard().keyPressed());
}

TEST(MakeConsoleTest, ABadKeyScriptStopsTheStart) {
  testing::TempDir dir;
  testing::writeFile(dir / "keys.txt", "F1 Hyperspace");
  FixedEnvironment env;
  env.set("VELGATE_CONSOLE", "headless");
  env.set("VELGATE_KEYS", dir / "keys.txt");
  try {
    // The script is parsed while the console is built, so the bad word is reported here and not at
    // the first key read.
    makeConsole(env);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Hyperspace"), std::string::npos) << e.what();
  }
  env.set("VELGATE_KEYS", dir / "missing.txt");
  EXPECT_THROW(makeConsole(env), std::runtime_error);
}

// Without a terminal (as under ctest), a full-screen program gets no stream
// console unless a setting asks for one; other programs get the stream.
TEST(MakeConsoleTest, AFullScreenProgramWithoutATerminalNeedsAConsoleAskedFor) {
  // makeConsole asks isatty itself, and with both descriptors on a terminal it would try to open
  // that terminal instead of reaching the refusal.
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) GTEST_SKIP() << "run from a terminal";
  testing::TempDir dir;
  testing::writeFile(dir / "keys.txt", "F10\n");
  const ConsoleNeeds fullScreen{24, true, "velconf"};
  FixedEnvironment env;
  try {
    makeConsole(env, fullScreen);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), noTerminalMessage("velconf"));
  }
  EXPECT_NE(makeConsole(env, ConsoleNeeds{24, false, "velgate"}), nullptr);  // the stream

  struct Asked {
    const char* name;
    const char* value;
  };
  // Two of these give the headless console, which is not refused to a full-screen program; the
  // stream passes only because it was named.
  for (const Asked& a : {Asked{"VELGATE_CONSOLE", "headless"}, Asked{"VELGATE_CONSOLE", "stream"},
                         Asked{"VELGATE_LINE", "stdio"}}) {
    SCOPED_TRACE(std::string(a.name) + "=" + a.value);
    FixedEnvironment asked;
    asked.set(a.name, a.value);
    EXPECT_NE(makeConsole(asked, fullScreen), nullptr);
  }
  FixedEnvironment scripted;
  // The kind is still the stream here; the script alone counts as asking for it.
  scripted.set("VELGATE_KEYS", dir / "keys.txt");
  auto console = makeConsole(scripted, fullScreen);
  ASSERT_NE(console, nullptr);
  // F10 is an extended key like F1, so its first byte is 0.
  EXPECT_EQ(console->keyboard().readKey(), 0);
}

}  // namespace
}  // namespace velgate
