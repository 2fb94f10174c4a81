/*
 * Checks the framed banner of a DOS shell, its translation into a POSIX prompt, and the
 * environment handed to the child process. The early tests pin shellBanner and posixPrompt against
 * literal bytes, so the later ones can build their expected entries from the same functions
 * through kBanner and kPrompt. The last tests call dosShell itself, first with a runner that
 * records the call, then with a real script that dumps its environment to a file.
 */
#include "screenkit/dos_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace velgate {
namespace {

using testing::TestSystem;
using Entries = std::vector<std::string>;

const std::string kBanner = shellBanner("ab");
// In PROMPT codes $_ starts a new line, $p is the current directory and $g the > sign, so the
// prompt stands on its own line below the banner.
const std::string kPrompt = "PROMPT=$m" + kBanner + "$_$p$g";

TEST(ShellBanner, BoxBytes) {
  EXPECT_EQ(shellBanner("ab"),
            "\xDA\xC4\xC4\xC4\xC4\xBF"
            "$_"
            "\xB3 ab \xB3"
            "$_"
            "\xC0\xC4\xC4\xC4\xC4\xD9");
}

TEST(ShellBanner, ProgramTextsAndWidths) {
  EXPECT_EQ(kVelconfShellText, "Velconf Dos Shell, enter \"EXIT\" to return to Velconf");
  EXPECT_EQ(kVelhookShellText, "Velhook Dos Shell, Use \"EXIT\" to return to Velhook");
  for (std::string_view text : {kVelconfShellText, kVelhookShellText}) {
    const std::string banner = shellBanner(text);
    const std::size_t width = text.size() + 4;
    // Three rows of width bytes plus two "$_" breaks of two bytes each; for "ab" that is 3 * 6 + 4
    // = 22. The breaks therefore start at width and at 2 * width + 2.
    ASSERT_EQ(banner.size(), 3 * width + 4);
    EXPECT_EQ(banner.substr(width, 2), "$_");
    EXPECT_EQ(banner.substr(2 * width + 2, 2), "$_");
    EXPECT_EQ(banner.substr(width + 2, width), "\xB3 " + std::string(text) + " \xB3");
    EXPECT_LE(banner.size(), kShellBannerMax);
  }
}

TEST(PosixPrompt, BannerLinesInUtf8AboveTheDirectory) {
  EXPECT_EQ(posixPrompt(kBanner),
            "\u250C\u2500\u2500\u2500\u2500\u2510\n"
            "\u2502 ab \u2502\n"
            "\u2514\u2500\u2500\u2500\u2500\u2518\n"
            "$PWD> ");
  // A POSIX shell would expand $, the backtick and the backslash inside PS1, so these are dropped,
  // while the quotes stay.
  EXPECT_EQ(posixPrompt("a$b`c\\d\"e\""), "abcd\"e\"\n$PWD> ");
  EXPECT_EQ(posixPrompt("\x82"), "\u00E9\n$PWD> ");
}

TEST(ShellEnvironment, PromptReplacedAndLast) {
  struct Case {
    const char* name;
    Entries parent, child;
  };
  const std::string ps1 = "PS1=" + posixPrompt(kBanner);
  // MYPROMPT and PROMPTX must survive: only an entry whose whole name is PROMPT or PS1 is
  // replaced. The others keep their order.
  const Case cases[] = {
      {"prompt first",
       {"PROMPT=$p$g", "PATH=C:\\DOS", "MYPROMPT=x", "COMSPEC=/bin/sh"},
       {"PATH=C:\\DOS", "MYPROMPT=x", "COMSPEC=/bin/sh", ps1, kPrompt}},
      {"prompt in the middle",
       {"PATH=/bin", "PROMPT=$p$g", "TEMP=/tmp"},
       {"PATH=/bin", "TEMP=/tmp", ps1, kPrompt}},
      {"no prompt", {"PATH=/bin", "MYPROMPT=x"}, {"PATH=/bin", "MYPROMPT=x", ps1, kPrompt}},
      {"old PS1 replaced", {"PS1=$ ", "HOME=/h", "PROMPTX=1"}, {"HOME=/h", "PROMPTX=1", ps1, kPrompt}},
      {"empty environment", {}, {ps1, kPrompt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shellEnvironment(c.parent, kBanner), c.child);
  }
}

TEST(ShellEnvironment, LongBannerIsCut) {
  const std::string banner(300, 'x');
  const Entries env = shellEnvironment({}, banner);
  // The cut falls inside the banner, so the closing codes remain: 9 + 238 + 6 = 253 bytes for the
  // whole entry.
  EXPECT_EQ(env.back(), "PROMPT=$m" + std::string(238, 'x') + "$_$p$g");
}

TEST(DosShell, RunsComspecWithTheNewEnvironment) {
  TestSystem ts;
  ts.environment = FixedEnvironment({"PATH=/usr/bin", "PROMPT=$p$g", "MYPROMPT=x", "COMSPEC=/bin/bash"});
  dosShell(ts.system, kBanner);
  ASSERT_EQ(ts.processes.runs.size(), 1u);
  const ChildRun& run = ts.processes.runs[0];
  EXPECT_EQ(run.program, "/bin/bash");
  EXPECT_TRUE(run.arguments.empty());
  EXPECT_TRUE(run.workingDirectory.empty());
  const Entries expected = {"PATH=/usr/bin", "MYPROMPT=x", "COMSPEC=/bin/bash", "PS1=" + posixPrompt(kBanner),
                            kPrompt};
  EXPECT_EQ(run.environment, expected);
  EXPECT_EQ(ts.console.suspends(), 1);  // the terminal was handed to the child
}

TEST(DosShell, NothingRunsWithoutComspec) {
  // A missing and an empty COMSPEC count the same, and the terminal is not given up for either.
  for (const Entries& env : {Entries{"PATH=/bin"}, Entries{"PATH=/bin", "COMSPEC="}}) {
    TestSystem ts;
    ts.environment = FixedEnvironment(env);
    dosShell(ts.system, kBanner);
    EXPECT_TRUE(ts.processes.runs.empty());
    EXPECT_EQ(ts.console.suspends(), 0);
  }
}

TEST(DosShell, RealChildSeesTheNewPrompt) {
  TestSystem ts;
  const std::string script = ts.host("shell.sh"), out = ts.host("env.txt");
  testing::writeFile(script, "#!/bin/sh\nenv > '" + out + "'\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  ts.environment = FixedEnvironment({"PROMPT=$p$g", "KEEP=1", "COMSPEC=" + script});
  RecordingProcessRunner runner(true);
  System system{ts.clock, ts.environment, ts.files, runner, ts.console, ts.line};
  dosShell(system, kBanner);
  ASSERT_EQ(runner.runs.size(), 1u);
  const std::string env = testing::readFile(out);
  // kPrompt holds "$_" as plain text and so fits on one line of the dump. PS1 contains real line
  // breaks, which is why only its beginning is looked for below.
  EXPECT_NE(env.find(kPrompt + "\n"), std::string::npos) << env;
  // The new entry also ends in $p$g but has $m right after the equals sign, so this search can
  // match the old entry only.
  EXPECT_EQ(env.find("PROMPT=$p$g"), std::string::npos);
  EXPECT_NE(env.find("KEEP=1\n"), std::string::npos);
  EXPECT_NE(env.find("PS1=\u250C\u2500"), std::string::npos);
}

}  // namespace
}  // namespace velgate
