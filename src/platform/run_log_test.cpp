#include "platform/run_log.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/line_backends.h"
#include "platform/run_error.h"
#include "testkit/testkit.h"

namespace velgate {
namespace {

// A log whose sink stores its lines in the same object. The sink holds `this` and the log a
// pointer to the clock, so a Recorded must stay where it was made. The clock and the lines are
// declared before the log because members are built in that order.
struct Recorded {
  FixedClock clock{DateTime{2026, 12, 20, 9, 5, 7, 0}};
  std::vector<std::string> lines;
  RunLog log{"velgate", clock, [this](std::string_view l) { lines.emplace_back(l); }, 4711};
};

TEST(RunLogValue, BareWhenPlainQuotedAndEscapedOtherwise) {
  struct Case {
    std::string text;
    bool host;
    std::string written;
  };
  // In the literals with \x81 and \xBC the hex escape ends at the "l", which is no hex digit; a
  // letter from a to f there would be read as part of the number.
  const Case cases[] = {
      {"GWAR23", false, "GWAR23"},
      {"/srv/bbs/c/MAX/lastuser.bbs", true, "/srv/bbs/c/MAX/lastuser.bbs"},
      {"John Doe", false, "\"John Doe\""},
      {"", false, "\"\""},
      {"a=b", false, "\"a=b\""},
      {"say \"hi\" \\o/", false, "\"say \\\"hi\\\" \\\\o/\""},
      // a line end or another control byte never breaks the line
      {"two\r\nlines\x1b", false, "\"two\\x0D\\x0Alines\\x1B\""},
      // code page 437 text is shown as it looks; host bytes stay as they are
      {"M\x81ller", false, "\"M\xC3\xBCller\""},
      {"/srv/M\xC3\xBCller", true, "\"/srv/M\xC3\xBCller\""},
  };
  for (const Case& c : cases) EXPECT_EQ(logValue(c.text, c.host), c.written) << c.text;
}

TEST(RunLog, TheRunsLineCarriesItsFieldsOutcomeAndExitCode) {
  Recorded r;
  r.log.set("node", 1);
  r.log.set("door", "GWAR23");
  r.log.set("caller", "John Doe");
  r.log.outcome("granted");
  // Set after the outcome but printed before it: the fields all come first, and the outcome is
  // added only when end() writes the line.
  r.log.set("minutes", 15);
  r.log.set("door", "TW2002");  // replaced in place
  r.log.end(0);
  r.log.end(0);  // once only
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0],
            "2026-12-20 09:05:07 velgate[4711] node=1 door=TW2002 caller=\"John Doe\" minutes=15 outcome=granted "
            "exit=0\n");
}

TEST(RunLog, AFailureNamesTheHostPathAndTheSystemsError) {
  Recorded r;
  r.log.set("node", 2);
  r.log.outcome("granted");  // a failure afterwards still makes it a failed run
  // ENOENT and DOS number 2 are both given, and the expected line shows just the errno's text. The
  // note comes last.
  r.log.failure("Lastuser.bbs file not found",
                FailureDetail{"/srv/bbs/c/MAX/lastuser.bbs", ENOENT, 2, "the Maximus directory"});
  r.log.failure("a second failure", {});  // the first one counts
  r.log.end(2);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0],
            "2026-12-20 09:05:07 velgate[4711] node=2 outcome=failed exit=2 message=\"Lastuser.bbs file not found\" "
            "path=/srv/bbs/c/MAX/lastuser.bbs error=\"No such file or directory\" note=\"the Maximus directory\"\n");
}

TEST(RunLog, WithoutAnErrnoTheDosNumberIsToldInWords) {
  EXPECT_EQ(failureErrorText(FailureDetail{"x", 0, dos::kAccessDenied, {}}), "DOS error 5, access denied");
  // A number without words in the table is told alone, with no comma after it.
  EXPECT_EQ(failureErrorText(FailureDetail{"x", 0, 162, {}}), "DOS error 162");
  EXPECT_EQ(failureErrorText(FailureDetail{"x", 0, 0, {}}), "");
  EXPECT_EQ(failureErrorText(FailureDetail{"x", EACCES, dos::kAccessDenied, {}}), "Permission denied");
}

TEST(RunLog, WarningsAreLinesOfTheirOwnAndARunWithoutOutcomeIsDone) {
  Recorded r;
  r.log.warning("VELGATE_LINE=telnet is none of /dev/DEVICE, fd:N, stdio or none");
  // Set between two warnings, so the first line lacks the field and the two later ones carry it.
  r.log.set("file", "BULL.BBS");
  // Only the note is filled, so neither path= nor error= appears in the line.
  r.log.warning("COMSPEC is not set", FailureDetail{{}, 0, 0, "3 commands not run"});
  r.log.end(0);
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[0],
            "2026-12-20 09:05:07 velgate[4711] warning=\"VELGATE_LINE=telnet is none of /dev/DEVICE, fd:N, stdio or "
            "none\"\n");
  EXPECT_EQ(r.lines[1],
            "2026-12-20 09:05:07 velgate[4711] file=BULL.BBS warning=\"COMSPEC is not set\" note=\"3 commands not "
            "run\"\n");
  EXPECT_EQ(r.lines[2], "2026-12-20 09:05:07 velgate[4711] file=BULL.BBS outcome=done exit=0\n");
}

TEST(RunLog, ALogWithoutSinkKeepsNothing) {
  // This log has no clock either, so each call has to return before a line is begun: head() would
  // read the time through a null pointer.
  RunLog none;
  EXPECT_FALSE(none.active());
  none.set("node", 1);
  none.warning("x");
  none.end(0);  // nothing to write to, nothing kept
}

TEST(RunLogFile, LinesAreAppendedToTheFileCreatedWhenMissing) {
  testing::TempDir dir;
  auto sink = appendingLogSink(dir / "velgate.log");
  sink("one\n");
  sink("two\n");
  EXPECT_EQ(testing::readFile(dir / "velgate.log"), "one\ntwo\n");
  // It names callers: nobody outside the group reads it, whatever the umask.
  const mode_t saved = ::umask(0);
  auto open = appendingLogSink(dir / "open.log");
  open("x\n");
  ::umask(saved);
  struct stat st{};
  ASSERT_EQ(::stat((dir / "open.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A log on a full disk: the reason given is the write's, never a stale errno.
TEST(RunLogFile, AFullDiskIsToldAsTheReason) {
  std::vector<std::string> fallback;
  auto sink = appendingLogSink("/dev/full", [&](std::string_view l) { fallback.emplace_back(l); });
  sink("one\n");
  ASSERT_EQ(fallback.size(), 2u);
  EXPECT_NE(fallback[0].find("No space left on device"), std::string::npos) << fallback[0];
}

TEST(RunLogFile, ALogThatCannotBeWrittenSendsItsLinesToTheFallbackSayingWhyOnce) {
  testing::TempDir dir;
  std::vector<std::string> fallback;
  // Opening creates a missing file but no missing directories, so each line fails with ENOENT and
  // goes to the fallback.
  auto sink = appendingLogSink(dir / "no/such/dir/velgate.log", [&](std::string_view l) { fallback.emplace_back(l); });
  sink("one\n");
  sink("two\n");
  // Two lines plus one reason: the reason comes before the first line and is not repeated for the
  // second.
  ASSERT_EQ(fallback.size(), 3u);
  EXPECT_EQ(fallback[0], "velgate: cannot append to VELGATE_LOG " + dir.path() +
                             "/no/such/dir/velgate.log: No such file or directory\n");
  EXPECT_EQ(fallback[1], "one\n");
  EXPECT_EQ(fallback[2], "two\n");
}

// Runners of several nodes share one log: each line is one write with
// O_APPEND, so none is lost or torn however the writes meet.
TEST(RunLogFile, SeveralProcessesAppendingLoseNoLineAndTearNone) {
  // 8 processes with 250 lines each make 2000 lines, the number expected at the end.
  constexpr int kProcesses = 8, kLines = 250;
  testing::TempDir dir;
  const std::string path = dir / "shared.log";
  // Long lines, so that a write torn at a page or buffer boundary would show.
  const std::string filler(300, 'x');
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      testing::closeInheritedFiles();
      FixedClock clock;
      // The loop number serves as process id, so that each line tells which child wrote it and the
      // lines of different children can be told apart.
      RunLog log("velgate", clock, appendingLogSink(path), p);
      for (int i = 0; i < kLines; ++i) log.warning("line " + std::to_string(i) + " " + filler);
      // Leaves without the exit handlers and stream flushing that belong to the parent's test run.
      _exit(0);
    }
    children.push_back(pid);
  }
  // The file is read only after all children have ended; before that, lines could still be on
  // their way.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(testing::readFile(path));
  std::set<std::string> seen;
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    // "1980-01-01 00:00:00 velgate[P] warning="line I xxx...x""
    const std::string prefix = "1980-01-01 00:00:00 velgate[";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line.substr(0, 80);
    std::size_t close = line.find("] warning=\"line ");
    ASSERT_NE(close, std::string::npos) << line.substr(0, 80);
    std::string who = line.substr(prefix.size(), close - prefix.size());
    // The text searched for, from "]" to the blank after "line", is 16 characters long, so this is
    // where the line's number begins.
    std::size_t number = close + 16;
    std::size_t blank = line.find(' ', number);
    ASSERT_NE(blank, std::string::npos);
    // All 300 filler characters and the closing quote must be there with nothing after them; a
    // line cut short or mixed with another fails here.
    EXPECT_EQ(line.substr(blank + 1), filler + "\"");
    seen.insert(who + "/" + line.substr(number, blank - number));
  }
  EXPECT_EQ(count, kProcesses * kLines);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcesses * kLines));
}

TEST(RunLogDestination, StandardErrorThatIsTheCallersLineIsNeverUsed) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int copy = dup(pair[0]);
  EXPECT_TRUE(sameFileOrDevice(pair[0], copy));
  // The two ends of one connection are still different sockets.
  EXPECT_FALSE(sameFileOrDevice(pair[0], pair[1]));
  int devNull = open("/dev/null", O_WRONLY);
  int devNullAgain = open("/dev/null", O_WRONLY);
  // Opened separately, yet the same device: character devices are compared by device number, not
  // by descriptor.
  EXPECT_TRUE(sameFileOrDevice(devNull, devNullAgain));
  EXPECT_FALSE(sameFileOrDevice(devNull, pair[0]));
  // No descriptor 9999 is expected to be open, so fstat fails and the answer is no.
  EXPECT_FALSE(sameFileOrDevice(devNull, 9999));
  for (int fd : {pair[0], pair[1], copy, devNull, devNullAgain}) close(fd);
}

// A BBS that runs its doors on a socket or pty often hands the same one over
// as standard error: a log line there would go to the caller.
TEST(RunLogDestination, ABbsConnectionOnStandardErrorTooGetsNoLogLines) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(pair[0], fd);
    LineSetting stdio;
    stdio.kind = LineSetting::Kind::stdio;
    LineSetting socket;
    socket.kind = LineSetting::Kind::inheritedFd;
    socket.fd = pair[0];
    LineSetting none;
    none.kind = LineSetting::Kind::none;
    // Nor the detail after a terminal's run: the caller would get it.
    bool right = !chooseLogSink("", false, stdio) && !chooseLogSink("", false, socket) &&
                 chooseLogSink("", false, none) && !wantsTerminalAfterword("", true, stdio) &&
                 !wantsTerminalAfterword("", true, socket);
    _exit(right ? 0 : 1);
  }
  close(pair[0]);
  close(pair[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RunLogDestination, AFileWinsAndATerminalKeepsStandardErrorOutOfIt) {
  LineSetting none;
  none.kind = LineSetting::Kind::none;
  EXPECT_FALSE(chooseLogSink("", true, none));   // the terminal shows the messages
  EXPECT_TRUE(chooseLogSink("", false, none));   // headless or stream: standard error
  EXPECT_TRUE(chooseLogSink("/tmp/x.log", true, none));
  // The terminal's sysop gets the log's detail once the program has ended,
  // unless a file keeps it.
  EXPECT_TRUE(wantsTerminalAfterword("", true, none));
  EXPECT_FALSE(wantsTerminalAfterword("", false, none));
  EXPECT_FALSE(wantsTerminalAfterword("/tmp/x.log", true, none));
}

}  // namespace
}  // namespace velgate
