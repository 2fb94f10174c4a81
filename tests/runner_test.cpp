// The door runner as Maximus runs it: the built velgate started through a file
// named "velgate" in its program directory (Velgate.cfg is read from there),
// drive C: mapped into a temporary installation, the headless console dumping
// its last screen to a file, and the caller's line either absent or a socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "shared/door_database.h"
#include "shared/door_record.h"
#include "testkit/installation_files.h"
#include "testkit/program_run.h"
#include "testkit/screen_shot.h"
#include "testkit/testkit.h"

extern char** environ;

namespace {

using velgate::DoorRecord;
using velgate::DropFileKind;
namespace vt = velgate::testing;

// The limit holds for each single run, counted from its start: run() kills a runner that goes
// beyond it and records a failure, so a hang shows up as a failed test and not as a stalled suite.
// The waits inside tests have to stay below it.
constexpr auto kRunTimeLimit = std::chrono::seconds(20);
// Where a caller line handed to the runner lands in it; one digit, so that a
// door's shell can redirect to it.
constexpr int kLineFdInRunner = 7;

// ---------------------------------------------------------------------------
// The screen file of a run: 25 rows of 80 glyphs in UTF-8, then the attributes.

struct ScreenDump {
  // Decoded to one char32_t per cell, so that a column number is an index. The frame's line
  // characters take three bytes each in UTF-8 and would shift every offset behind them.
  std::vector<std::u32string> rows;
  // Two hex digits per cell with nothing between them: the attribute of column 25 is at offsets 48
  // and 49.
  std::vector<std::string> attrs;

  static ScreenDump parse(const std::string& text) {
    ScreenDump d;
    std::istringstream in(text);
    std::string line;
    bool inAttrs = false;
    while (std::getline(in, line)) {
      if (line == "--- attributes ---") {
        inAttrs = true;
      } else if (line.starts_with("--- cursor")) {
        break;
      } else if (inAttrs) {
        d.attrs.push_back(line);
      } else {
        d.rows.push_back(vt::decodeUtf8(line));
      }
    }
    return d;
  }

  // Only the number of rows is checked, not their width. Tests ask this before they trust a
  // screen, because a runner that wrote no complete dump would otherwise fail in less telling
  // ways.
  bool valid() const { return rows.size() == 25 && attrs.size() == 25; }

  // Columns and rows count from 1. Outside the dump the result is NUL, which matches no expected
  // text. A glyph beyond ASCII becomes 0x7F, so each cell stays one char and positions in the
  // joined text still match the columns.
  char cell(int column, int row) const {
    if (row < 1 || row > static_cast<int>(rows.size())) return '\0';
    const std::u32string& r = rows[static_cast<std::size_t>(row - 1)];
    if (column < 1 || column > static_cast<int>(r.size())) return '\0';
    char32_t c = r[static_cast<std::size_t>(column - 1)];
    return c < 0x80 ? static_cast<char>(c) : '\x7F';
  }

  // The result has exactly n characters whatever the dump holds, since cells beyond an edge come
  // back as NUL. A comparison on a short row therefore fails instead of throwing.
  std::string cells(int column, int row, std::size_t n) const {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(cell(column + static_cast<int>(i), row));
    return s;
  }

  // Reads the cell's two hex digits as base 16: "1E" gives 0x1E, foreground 14 on background 1. An
  // incomplete dump gives -1, which equals no attribute. Only the dump as a whole is checked, so
  // column and row must lie on the screen.
  int attr(int column, int row) const {
    if (!valid()) return -1;
    const std::string& r = attrs[static_cast<std::size_t>(row - 1)];
    return std::stoi(r.substr(static_cast<std::size_t>((column - 1) * 2), 2), nullptr, 16);
  }

  // The rows are put end to end with no separator, 80 cells each, so a message that runs over the
  // right edge is still one piece of text. The message for a missing doors.lck is 83 characters
  // long and could not be found row by row.
  std::string joined() const {
    std::string s;
    for (int row = 1; row <= static_cast<int>(rows.size()); ++row) s += cells(1, row, 80);
    return s;
  }
  bool contains(std::string_view text) const { return joined().find(text) != std::string::npos; }
  // A row missing from the dump does not count as blank: its cells are NUL, not spaces.
  bool rowBlank(int row) const { return cells(1, row, 80) == std::string(80, ' '); }

  std::string describe() const {
    std::string s;
    for (int row = 1; row <= static_cast<int>(rows.size()); ++row) {
      std::string r = cells(1, row, 80);
      // On a row of blanks find_last_not_of() gives npos, and npos + 1 wraps to 0, so the whole
      // row is erased.
      r.erase(r.find_last_not_of(' ') + 1);
      s += std::to_string(row) + ": " + r + "\n";
    }
    return s;
  }
};

// ---------------------------------------------------------------------------
// Binary fixtures, by the field offsets of the file layouts.

void putU16(std::string& b, std::size_t at, int v) {
  // Low byte first: 300, which is 0x012C, becomes 2C 01. The string must already reach to at + 1,
  // as nothing here lengthens it.
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Overwrites in place and keeps the length, so the fields behind stay at their offsets. No NUL is
// added; the records start out zero-filled and supply it. The text has to fit its field: a name of
// more than 36 characters would run into the city.
void putText(std::string& b, std::size_t at, std::string_view s) { b.replace(at, s.size(), s); }
// The casts come first because a plain char above 0x7F may be negative and would spread its sign
// over the high byte. The result is 0 to 65535; where a field is signed, the caller narrows it to
// int16_t.
int u16At(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// One 180-byte record of lastuser.bbs.
struct Caller {
  // The caller log files its entry under this name, so it is also the key that tests look for in
  // parseLog()'s result.
  std::string name = "Test Caller";
  std::string city = "Springfield";
  std::string password = "SECRET";
  // In minutes, and more than the 30 of openDoor(), so a drop file that shows 30 proves that the
  // door's limit was applied.
  int timeRemaining = 60;
  int flags = 0;  // 0x20: the caller has ANSI graphics
  int privilege = 10;
};

std::string callerRecordBytes(const Caller& c) {
  return vt::callerRecordBytes({.name = c.name,
                                .city = c.city,
                                .phone = "555-1234",
                                .timeRemaining = c.timeRemaining,
                                .password = c.password,
                                .timesCalled = 7,
                                .flags = c.flags,
                                .privilege = c.privilege});
}

// One 50-byte entry of a door's caller log.
using LogEntry = vt::CallerLogEntry;
std::string logEntryBytes(const LogEntry& e) { return vt::callerLogEntryBytes(e); }
std::vector<LogEntry> parseLog(const std::string& bytes) { return vt::parseCallerLog(bytes); }

// Tests that depend on "today" take one of these before the run and compare it afterwards. If
// midnight came between, plays already used would belong to yesterday and a refusal would become a
// grant, so they skip.
struct Today {
  int month, day, hour, minute;
  bool sameDay(const Today& o) const { return month == o.month && day == o.day; }
};

Today today() {
  time_t t = time(nullptr);
  struct tm tm {};
  localtime_r(&t, &tm);
  // tm_mon counts from 0, so January needs the 1 added; tm_mday counts from 1 already. The time is
  // local, like the dates in the caller log it is compared with.
  return {tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

// A door that lets every caller in at once and writes DORINFOn.DEF into C:\DOORS.
DoorRecord openDoor(std::string_view name) {
  DoorRecord d;
  d.name = name;
  // In minutes since the caller's last entry; 0 lets the same caller in again at once, which the
  // tests with many runs per node need.
  d.minWait = 0;
  d.playLength = 30;
  // The largest signed 16-bit number, far above the 50 plays a caller reaches in the busiest test,
  // so the daily limit refuses nobody until a test lowers it.
  d.playsPerDay = 32767;
  d.timesOpened = 0;
  d.statisticsName = "A test door";
  // Off, so no run batch is written or started unless a test turns it on.
  d.directExec = 0;
  d.doorMode = static_cast<std::uint8_t>(DropFileKind::Dorinfo);
  // With the closing backslash this names a directory, and the runner picks the DORINFO name in it
  // by node. For CALLINFO the tests give a full file name instead.
  d.outputFile = "C:\\DOORS\\";
  return d;
}

// ---------------------------------------------------------------------------
// One installation: C:\MAX (lastuser.bbs), C:\MAX\VELGATE (program, Velgate.cfg,
// doors.lck, caller logs, run batches), C:\DOORS (drop files).

using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct RunOptions {
  EnvChanges env;                // a value sets a variable, nullopt removes it
  int lineFd = -1;               // handed to the runner as VELGATE_LINE=fd:N, closed here once started
  std::string programDirectory;  // host path; the Velgate dir when empty
  std::string programName = "velgate";
  std::string workingDirectory;  // host path; the installation's root when empty
  std::string errorPath;         // host file for standard error; with standard output when empty
  std::string inputPath;         // host file for standard input; /dev/null when empty
  std::function<void(pid_t)> started;  // called with the runner's process once it runs
  std::chrono::seconds timeLimit = kRunTimeLimit;
};

// Gives the descriptor away: run() closes it after the attempt to start the runner, whether that
// worked or not, so the test must neither use nor close it again.
RunOptions onLine(int fd) {
  RunOptions o;
  o.lineFd = fd;
  return o;
}
RunOptions withEnv(EnvChanges env) {
  RunOptions o;
  o.env = std::move(env);
  return o;
}
RunOptions fromDirectory(std::string dir) {
  RunOptions o;
  o.programDirectory = std::move(dir);
  return o;
}

// exitCode stays -1 when the runner could not be started, was ended by a signal or ran out of
// time, so such a run never passes for one of the expected codes.
struct RunResult {
  int exitCode = -1;
  bool timedOut = false;
  ScreenDump screen;
  std::string output;  // standard output and error, for failure messages
};

class Installation {
 public:
  Installation() {
    // The Velgate directory lies below C:\MAX, so this also makes the directory into which
    // writeCaller() puts lastuser.bbs.
    vt::makeDirs(velgateDir());
    vt::makeDirs(doorsDir());
    vt::makeDirs(recordDir());
    vt::makeDirs(host("out"));
    linkProgram(velgateDir());
    // As the installer writes it: line 4 as typed, line 5 with its closing backslash.
    writeConfig(velgateDir(), "c:\\max", "C:\\MAX\\VELGATE\\");
    writeCaller(Caller{});
    // The default COMSPEC does not execute the batch. It adds a line with its two arguments and
    // the batch's type and permission letters to rec/calls and keeps a copy as rec/last.bat. Both
    // have to happen while it runs, because the runner deletes the batch afterwards.
    vt::writeFile(recordingComspec(),
                  "#!/bin/sh\n"
                  "rec='" + recordDir() + "'\n"
                  "printf '%s|%s|%s\\n' \"$1\" \"$2\" \"$(ls -ln \"$2\" | cut -c1-10)\" >> \"$rec/calls\"\n"
                  "cp \"$2\" \"$rec/last.bat\"\n");
    // The runner starts COMSPEC as a program, so the script needs its execute bits; without them
    // the start fails with "Permission denied".
    chmod(recordingComspec().c_str(), 0755);
  }

  // Turns a path below the temporary directory into a host path. Drive C: is c in there, so
  // C:\DOORS is host("c/DOORS").
  std::string host(std::string_view rel) const { return dir_ / rel; }
  const std::string& root() const { return dir_.path(); }
  std::string velgateDir() const { return host("c/MAX/VELGATE"); }
  std::string maximusDir() const { return host("c/MAX"); }
  std::string doorsDir() const { return host("c/DOORS"); }
  std::string recordDir() const { return host("rec"); }
  std::string database() const { return velgateDir() + "/doors.lck"; }
  std::string recordingComspec() const { return host("comspec.sh"); }

  // The source tree, for contrib/velgate-comspec; this file's own place when
  // the environment does not say.
  static std::string sourceDir() {
    // A variable that is set but empty counts as not set.
    if (const char* source = std::getenv("VELGATE_SOURCE"); source && *source) return source;
    std::string self = __FILE__;
    // /src/tests/runner_test.cpp gives /src. Without "/tests/" in the name the result is empty,
    // and contribComspec() then names a path at the root of the file system; several tests
    // therefore check first that the script exists.
    std::size_t cut = self.rfind("/tests/");
    return cut == std::string::npos ? std::string() : self.substr(0, cut);
  }
  static std::string contribComspec() { return sourceDir() + "/contrib/velgate-comspec"; }

  void linkProgram(const std::string& programDir, const std::string& name = "velgate") const {
    std::string link = programDir + "/" + name;
    if (symlink((vt::binDir() + "/velgate").c_str(), link.c_str()) != 0) ADD_FAILURE() << "cannot link " << link;
  }

  void writeConfig(const std::string& programDir, std::string_view maximusDos, std::string_view velgateDos) const {
    vt::writeFile(programDir + "/Velgate.cfg", vt::velgateConfigText("Test BBS", "Sam", "Sysop", maximusDos, velgateDos));
  }

  // The constructor has already put a default caller into C:\MAX, which a later call replaces.
  // addNode() names the node's own directory instead.
  void writeCaller(const Caller& caller, const std::string& maximusHostDir = {}) const {
    const std::string dir = maximusHostDir.empty() ? maximusDir() : maximusHostDir;
    vt::writeFile(dir + "/lastuser.bbs", callerRecordBytes(caller));
  }

  void writeDoors(const std::vector<DoorRecord>& doors) const { vt::writeFile(database(), vt::doorBytes(doors)); }

  // A node with a program directory of its own (C:\NODEn): its velgate link and a
  // Velgate.cfg whose Maximus directory is that node's, holding its caller, and
  // whose Velgate directory is the shared one.
  std::string addNode(int node, const Caller& caller) const {
    std::string dir = host("c/NODE" + std::to_string(node));
    vt::makeDirs(dir);
    linkProgram(dir);
    // No closing backslash on the Velgate directory here, unlike in the constructor's file, so
    // both spellings are put to use.
    writeConfig(dir, "C:\\NODE" + std::to_string(node), "C:\\MAX\\VELGATE");
    writeCaller(caller, dir);
    return dir;
  }

  // Reads the count from the raw bytes and not through DoorDatabase. A file that ends before the
  // record's count gives -1, which no test expects as a count.
  std::int16_t timesOpened(int record = 0) const {
    std::string db = vt::readFile(database());
    std::size_t at = static_cast<std::size_t>(record) * DoorRecord::kSize + DoorRecord::kTimesOpened;
    if (db.size() < at + 2) return -1;
    return static_cast<std::int16_t>(u16At(db, at));
  }

  // Matches any node's batch, so an empty result shows that the runner removed its own whatever
  // number it carried.
  std::vector<std::string> batchesLeft() const {
    std::vector<std::string> out;
    for (const std::string& n : vt::listDir(velgateDir()))
      if (n.size() > 4 && n.starts_with("dr") && n.ends_with(".bat")) out.push_back(n);
    return out;
  }

  // One element for each start of the recording interpreter, none if it never ran. It tells
  // nothing about a run for which the test set another COMSPEC.
  std::vector<std::string> comspecCalls() const {
    std::vector<std::string> out;
    std::istringstream in(vt::readFile(recordDir() + "/calls"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) const {
    const int id = counter_++;
    const std::string screenPath = host("out/screen" + std::to_string(id) + ".txt");
    const std::string outPath = host("out/output" + std::to_string(id) + ".txt");
    const std::string program =
        (options.programDirectory.empty() ? velgateDir() : options.programDirectory) + "/" + options.programName;

    vt::EnvChanges env;
    const char* path = std::getenv("PATH");
    env["PATH"] = path && *path ? path : "/usr/bin:/bin";
    env["VELGATE_DRIVES"] = "C=" + host("c");
    env["VELGATE_LINE"] = options.lineFd >= 0 ? "fd:" + std::to_string(kLineFdInRunner) : "none";
    env["VELGATE_CONSOLE"] = "headless";
    env["VELGATE_SCREEN"] = screenPath;
    env["COMSPEC"] = recordingComspec();
    // The refusal's pause for the caller to read is checked once, on its own.
    env["VELGATE_PAUSES"] = "off";
    for (const auto& [k, v] : options.env) env[k] = v;

    vt::Launch launch{.directory = options.workingDirectory.empty() ? root() : options.workingDirectory,
                      .env = env,
                      .cleanEnvironment = true,
                      .input = options.inputPath.empty() ? "/dev/null" : options.inputPath,
                      .out = vt::Output::File,
                      .err = options.errorPath.empty() ? vt::Output::IntoOut : vt::Output::File,
                      .outFile = outPath,
                      .errFile = options.errorPath,
                      .started = options.started,
                      .timeLimit = options.timeLimit};
    if (options.lineFd >= 0) launch.descriptors.emplace_back(options.lineFd, kLineFdInRunner);
    const vt::ProgramRun run = vt::runProgram(program, args, launch);
    RunResult r;
    if (!run.started) {
      ADD_FAILURE() << "cannot start " << program << ": " << run.startError;
      return r;
    }
    r.timedOut = run.timedOut;
    if (r.timedOut) ADD_FAILURE() << "velgate did not end within " << options.timeLimit.count() << " s";
    r.exitCode = run.exitCode;
    r.screen = ScreenDump::parse(vt::readFile(screenPath));
    r.output = vt::readFile(outPath);
    std::remove(screenPath.c_str());
    std::remove(outPath.c_str());
    return r;
  }

 private:
  vt::TempDir dir_;
  // Mutable because run() is const, atomic because the threads of several nodes share one
  // installation: each gets a number of its own, and so file names of its own.
  mutable std::atomic<int> counter_{0};
};

// Node 1, rate 0, port 1, user 1 and the door: the entry of a local caller, in the order NODE BAUD
// PORT USER DOORNAME.
const std::vector<std::string> kEnter = {"1", "0", "1", "1", "TESTDOOR"};

std::string describe(const RunResult& r) {
  return "exit " + std::to_string(r.exitCode) + "\n" + r.screen.describe() + r.output;
}

// The panel's value cells (column 25 and 62 of rows 8 to 11) in yellow on blue.
void expectStatusScreen(const ScreenDump& s, std::string_view status, std::string_view callerName,
                        std::string_view doorName, std::string_view timesOpened) {
  // ASSERT_TRUE leaves this function only, not the test that called it; it keeps the checks below
  // from working on a dump without rows.
  ASSERT_TRUE(s.valid());
  EXPECT_EQ(s.cells(8, 3, 12), "Velgate v1.0");
  EXPECT_EQ(s.cells(25, 9, status.size()), status);
  EXPECT_EQ(s.attr(25, 9), 0x1E);
  // Together with the check of the first cell this shows that the colour reaches to the end of the
  // value.
  EXPECT_EQ(s.attr(25 + static_cast<int>(status.size()) - 1, 9), 0x1E);
  EXPECT_EQ(s.cells(25, 8, callerName.size()), callerName);
  EXPECT_EQ(s.attr(25, 8), 0x1E);
  EXPECT_EQ(s.cells(62, 8, doorName.size()), doorName);
  // The blank behind the number keeps a longer one from passing: without it an expected "1" would
  // also match "17".
  EXPECT_EQ(s.cells(62, 11, timesOpened.size() + 1), std::string(timesOpened) + " ");
  EXPECT_EQ(s.attr(62, 11), 0x1E);
}

// The upper-case name of the default dialect. The compatible dialect writes names like
// dorinfoC.def, which its test reads directly.
std::string dorinfo(const Installation& inst, int node = 1) {
  return vt::readFile(inst.doorsDir() + "/DORINFO" + std::to_string(node) + ".DEF");
}

// A connected caller: the runner gets one end of a socket pair, the test reads
// the other as it comes, as a caller's terminal would. The runner writes one
// byte per send, so a reader that waited for its end would block it.
class CallerConnection {
 public:
  CallerConnection() {
    // fds_[0] stays here and fds_[1] is for the runner. With SOCK_CLOEXEC a runner does not
    // inherit the descriptors as they stand; otherwise it would hold copies of both ends besides
    // the one it is given, and its stray copies would keep the line open.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) ADD_FAILURE() << "socketpair failed";
    // The thread appends to received_ without a lock, which works because nobody reads the string
    // before the thread has been joined.
    reader_ = std::thread([this] {
      char buf[4096];
      for (;;) {
        ssize_t n = recv(fds_[0], buf, sizeof buf, 0);
        if (n > 0) received_.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // the runner's end is closed: it has ended
      }
    });
  }
  ~CallerConnection() {
    // The order matters. Closing an end that was never handed over lets recv() return 0, so the
    // join can finish, and fds_[0] is closed last, when the thread no longer uses it.
    if (fds_[1] >= 0) close(fds_[1]);
    if (reader_.joinable()) reader_.join();
    close(fds_[0]);
  }
  CallerConnection(const CallerConnection&) = delete;
  CallerConnection& operator=(const CallerConnection&) = delete;

  // The end for the runner; the run closes the test's copy once the runner has it.
  int handOver() {
    int fd = fds_[1];
    // Marks the end as given away. run() closes it, and the destructor must not close the same
    // number a second time, since it may belong to another file by then.
    fds_[1] = -1;
    return fd;
  }
  // Everything the caller received, once the runner has ended.
  std::string received() {
    // The join waits for the runner's end of the line to be closed everywhere, so this belongs
    // after run(). A second call finds no thread to join and returns the same text.
    if (reader_.joinable()) reader_.join();
    return received_;
  }

 private:
  int fds_[2] = {-1, -1};
  std::thread reader_;
  std::string received_;
};

// ===========================================================================
// Every way the runner ends, with its exit code and its message on the local
// screen. `opened` is the door's count afterwards: a failure before the door
// starts counts nothing, even after the grant (the play is given back).

struct ExitCase {
  const char* what;
  // A plain function pointer is enough, as the lambdas in the table capture nothing. It runs on a
  // new installation before the runner starts.
  void (*setup)(Installation&);
  std::vector<std::string> args;
  int code;
  std::string message;  // empty: the screen carries none below the panel
  int opened;           // -1: no database to look at
};

void standardDoor(Installation& inst) { inst.writeDoors({openDoor("TESTDOOR")}); }

const ExitCase kExitCases[] = {
    {"granted", standardDoor, kEnter, 0, "", 1},
    {"four arguments", standardDoor, {"1", "0", "1", "1"}, 1, "Error in the Xtern_Dos command line ", 0},
    {"no doors.lck", [](Installation&) {}, kEnter, 1,
     "An I/O error has occured trying to read/write the file :Doors.lck Run Velconf first", -1},
    {"door not configured", standardDoor, {"1", "0", "1", "1", "nosuchdoor"}, 1,
     "Door NOSUCHDO is not configured, Run Velconf", 0},
    {"run batch name taken by a directory",
     [](Installation& inst) {
       DoorRecord d = openDoor("TESTDOOR");
       d.directExec = 1;
       d.commands[0] = "echo hello";
       inst.writeDoors({d});
       // unlink() never removes a directory, whoever runs the test.
       vt::makeDirs(inst.velgateDir() + "/dr00001$.bat/inside");
     },
     kEnter, 1, "Error Creating Run Batch file", 0},
    {"no lastuser.bbs",
     [](Installation& inst) {
       standardDoor(inst);
       std::remove((inst.maximusDir() + "/lastuser.bbs").c_str());
     },
     kEnter, 2, "Lastuser.bbs file not found", 0},
    {"text drop file cannot be created",
     [](Installation& inst) {
       DoorRecord d = openDoor("TESTDOOR");
       d.doorMode = static_cast<std::uint8_t>(DropFileKind::Callinfo);
       d.outputFile = "C:\\NOWHERE\\CALLINFO.BBS";
       inst.writeDoors({d});
     },
     kEnter, 3, "An I/O error has occured trying to read/write the file :C:\\NOWHERE\\CALLINFO.BBS", 0},
    {"no Velgate.cfg",
     [](Installation& inst) {
       standardDoor(inst);
       std::remove((inst.velgateDir() + "/Velgate.cfg").c_str());
     },
     kEnter, 4, "An I/O error has occured trying to read/write the file :Velgate.cfg", 0},
    {"door mode 7",
     [](Installation& inst) {
       DoorRecord d = openDoor("TESTDOOR");
       d.doorMode = 7;
       inst.writeDoors({d});
     },
     kEnter, 200, "", 0},
    {"CALLINFO at 4800 baud",
     [](Installation& inst) {
       DoorRecord d = openDoor("TESTDOOR");
       d.doorMode = static_cast<std::uint8_t>(DropFileKind::Callinfo);
       d.outputFile = "C:\\DOORS\\CALLINFO.BBS";
       inst.writeDoors({d});
     },
     {"1", "4800", "1", "1", "TESTDOOR"}, 200, "Speed Error 200, 4800 Bauds", 0},
    {"lastuser.bbs shorter than one record",
     [](Installation& inst) {
       standardDoor(inst);
       vt::writeFile(inst.maximusDir() + "/lastuser.bbs", callerRecordBytes(Caller{}).substr(0, 100));
     },
     kEnter, 100, "Runtime error 100 at ", 0},
};

TEST(RunnerExitCodes, EveryOutcomeEndsWithItsCodeAndMessage) {
  ASSERT_NE(std::getenv("VELGATE_BIN"), nullptr) << "VELGATE_BIN is not set";
  for (const ExitCase& c : kExitCases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    c.setup(inst);
    RunResult r = inst.run(c.args);
    ASSERT_TRUE(r.screen.valid()) << describe(r);
    EXPECT_EQ(r.exitCode, c.code) << describe(r);
    if (c.message.empty()) {
      // The status panel fills rows 1-14; nothing is written under it.
      for (int row = 15; row <= 25; ++row) EXPECT_TRUE(r.screen.rowBlank(row)) << "row " << row << "\n" << describe(r);
    } else {
      EXPECT_TRUE(r.screen.contains(c.message)) << "wanted \"" << c.message << "\"\n" << describe(r);
    }
    if (c.opened >= 0) {
      EXPECT_EQ(inst.timesOpened(), c.opened);
    }
  }
}

// The message carries the path of the short file, which changes with the temporary directory, so
// only its beginning and its last character are compared. The search goes over the joined rows
// because a long path may run over the right edge.
TEST(RunnerExitCodes, RuntimeErrorLineEndsWithAFullStop) {
  Installation inst;
  standardDoor(inst);
  vt::writeFile(inst.maximusDir() + "/lastuser.bbs", std::string(100, 'x'));
  RunResult r = inst.run(kEnter);
  EXPECT_EQ(r.exitCode, 100);
  std::string text = r.screen.joined();
  std::size_t at = text.find("Runtime error 100 at ");
  ASSERT_NE(at, std::string::npos) << describe(r);
  std::string rest = text.substr(at);
  rest.erase(rest.find_last_not_of(' ') + 1);
  EXPECT_TRUE(rest.ends_with(".")) << rest;
}

// The name is written before the rate is looked up, and 4800 has no code in CALLINFO.BBS. The run
// therefore ends with 200 and leaves a file of exactly one line, which is not taken back.
TEST(RunnerExitCodes, CallinfoWithoutABaudCodeLeavesItsFirstLineOnDisk) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.doorMode = static_cast<std::uint8_t>(DropFileKind::Callinfo);
  d.outputFile = "C:\\DOORS\\CALLINFO.BBS";
  inst.writeDoors({d});
  RunResult r = inst.run({"1", "4800", "1", "1", "TESTDOOR"});
  EXPECT_EQ(r.exitCode, 200);
  EXPECT_EQ(vt::readFile(inst.doorsDir() + "/CALLINFO.BBS"), "Test Caller\r\n");
}

// The door has direct execution on, yet nothing is started: an unknown drop-file kind ends the run
// after the play was counted and the panel drawn, but before any file or batch is written.
TEST(RunnerExitCodes, DoorModeSevenWritesNoDropFile) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.doorMode = 7;
  d.directExec = 1;
  d.commands[0] = "echo never";
  inst.writeDoors({d});
  RunResult r = inst.run(kEnter);
  EXPECT_EQ(r.exitCode, 200);
  expectStatusScreen(r.screen, "Opened", "Test Caller", "TESTDOOR", "1");
  EXPECT_TRUE(vt::listDir(inst.doorsDir()).empty());
  EXPECT_TRUE(inst.comspecCalls().empty());
  EXPECT_TRUE(inst.batchesLeft().empty());
}

// The program directory is what argument 0 holds before the program's own
// name, in any letter case; under another name Velgate.cfg is read from the
// current directory.
TEST(RunnerStartup, FindsVelgateCfgBesideItselfOrInTheCurrentDirectory) {
  Installation inst;
  inst.writeDoors({openDoor("TESTDOOR")});
  for (const char* name : {"VELGATE.EXE", "velgate.exe", "VelGate"}) {
    SCOPED_TRACE(name);
    inst.linkProgram(inst.velgateDir(), name);
    RunOptions o;
    o.programName = name;
    RunResult r = inst.run(kEnter, o);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
  }
  inst.linkProgram(inst.velgateDir(), "doorgate");
  RunOptions o;
  o.programName = "doorgate";
  RunResult r = inst.run(kEnter, o);
  EXPECT_EQ(r.exitCode, 4) << describe(r);
  EXPECT_TRUE(r.screen.contains("An I/O error has occured trying to read/write the file :Velgate.cfg")) << describe(r);
  // Stored under an upper-case name in the runner's working directory and still found as
  // Velgate.cfg, so the letter case of the file does not matter.
  vt::writeFile(inst.root() + "/VELGATE.CFG", vt::readFile(inst.velgateDir() + "/Velgate.cfg"));
  r = inst.run(kEnter, o);
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  // Three runs under names that count as velgate and the last one under doorgate. The run in
  // between ended with 4 before it could count.
  EXPECT_EQ(inst.timesOpened(), 4);
}

// ===========================================================================
// A granted local caller, a refused caller, the run batch.

TEST(RunnerEntry, LocalCallerOfADoorWithoutDirectExecGetsTheDropFileOnly) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.commands[0] = "echo not run";  // directExec 0: never run
  d.timesOpened = 41;
  inst.writeDoors({d});
  RunResult r = inst.run(kEnter);
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  expectStatusScreen(r.screen, "Opened", "Test Caller", "TESTDOOR", "42");
  EXPECT_EQ(inst.timesOpened(), 42);
  auto lines = vt::splitLines(dorinfo(inst));
  ASSERT_EQ(lines.size(), 13u) << vt::hex(dorinfo(inst));
  EXPECT_EQ(lines[0], "Test BBS");
  EXPECT_EQ(lines[11], "30");  // the door's 30 minutes; the caller has 60
  EXPECT_TRUE(inst.comspecCalls().empty());
  EXPECT_TRUE(inst.batchesLeft().empty());

  const Today now = today();
  auto log = parseLog(vt::readFile(inst.velgateDir() + "/TESTDOOR.lck"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].key, "Test Caller");
  EXPECT_EQ(log[0].totalPlays, 1);
  EXPECT_EQ(log[0].playsToday, 1);
  EXPECT_EQ(log[0].lastMonth, now.month);
  EXPECT_EQ(log[0].lastDay, now.day);
}

// A run cut off before its end (its machine dropped off, the runner was killed)
// leaves its node's batch; the node's next run removes it whether or not it
// starts a door, and never touches another node's.
TEST(RunnerBatch, ALeftoverBatchGoesWithTheNodesNextRunOfAnyOutcome) {
  struct Case {
    const char* what;
    bool playedOutToday;
    std::uint8_t directExec;
    int exitCode;
  };
  for (const Case& c : {Case{"refused", true, 1, 1}, Case{"granted without commands", false, 0, 0}}) {
    SCOPED_TRACE(c.what);
    Installation inst;
    DoorRecord d = openDoor("TESTDOOR");
    d.playsPerDay = 3;
    d.directExec = c.directExec;
    d.commands[0] = "echo never";
    inst.writeDoors({d});
    const Today now = today();
    if (c.playedOutToday)
      vt::writeFile(inst.velgateDir() + "/TESTDOOR.lck",
                    logEntryBytes({"Test Caller", now.month, now.day, now.hour, now.minute, 3, 3}));
    vt::writeFile(inst.velgateDir() + "/dr00001$.bat", "echo stale\r\n");
    vt::writeFile(inst.velgateDir() + "/dr00002$.bat", "echo node 2\r\n");
    RunResult r = inst.run(kEnter);
    if (!today().sameDay(now)) GTEST_SKIP() << "midnight passed during the run";
    EXPECT_EQ(r.exitCode, c.exitCode) << describe(r);
    EXPECT_FALSE(vt::fileExists(inst.velgateDir() + "/dr00001$.bat"));
    EXPECT_EQ(vt::readFile(inst.velgateDir() + "/dr00002$.bat"), "echo node 2\r\n");
    EXPECT_TRUE(inst.comspecCalls().empty());
  }
}

TEST(RunnerEntry, RefusedCallerChangesNothingAndGetsNoMinutes) {
  Installation inst;
  const Today before = today();
  DoorRecord d = openDoor("TESTDOOR");
  d.playsPerDay = 3;
  d.timesOpened = 17;
  d.directExec = 1;
  d.commands[0] = "echo never";
  inst.writeDoors({d});
  const std::string logPath = inst.velgateDir() + "/TESTDOOR.lck";
  vt::writeFile(logPath,
                logEntryBytes({"Someone Else", 1, 1, 0, 0, 9, 1}) +
                    logEntryBytes({"Test Caller", before.month, before.day, before.hour, before.minute, 12, 3}));
  const std::string dbBefore = vt::readFile(inst.database());
  const std::string logBefore = vt::readFile(logPath);

  RunResult r = inst.run(kEnter);
  if (!today().sameDay(before)) GTEST_SKIP() << "midnight passed during the run";
  EXPECT_EQ(r.exitCode, 1) << describe(r);
  expectStatusScreen(r.screen, "** Locked **", "Test Caller", "TESTDOOR", "17");
  EXPECT_EQ(vt::hex(vt::readFile(inst.database())), vt::hex(dbBefore));
  EXPECT_EQ(vt::hex(vt::readFile(logPath)), vt::hex(logBefore));
  auto lines = vt::splitLines(dorinfo(inst));
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[11], "0");
  EXPECT_TRUE(inst.comspecCalls().empty());
  EXPECT_TRUE(inst.batchesLeft().empty());
}

TEST(RunnerEntry, ARefusalPausesTwoSecondsForTheCallerToRead) {
  Installation inst;
  const Today before = today();
  DoorRecord d = openDoor("TESTDOOR");
  d.playsPerDay = 3;
  inst.writeDoors({d});
  vt::writeFile(inst.velgateDir() + "/TESTDOOR.lck",
                logEntryBytes({"Test Caller", before.month, before.day, before.hour, before.minute, 12, 3}));
  const auto start = std::chrono::steady_clock::now();
  RunResult r = inst.run(kEnter, withEnv({{"VELGATE_PAUSES", std::nullopt}}));
  const auto took = std::chrono::steady_clock::now() - start;
  if (!today().sameDay(before)) GTEST_SKIP() << "midnight passed during the run";
  EXPECT_EQ(r.exitCode, 1) << describe(r);
  EXPECT_GE(took, std::chrono::milliseconds(2000));
}

struct BatchCase {
  const char* what;
  std::vector<std::pair<int, std::string>> commands;  // slot (1..10), text
  std::string node;
  std::string batchName;
  std::string batch;  // what the interpreter found in the batch
};

// The batch is named after the node in five digits, so node 12 gives dr00012$.bat. The last row
// fills slot 10 with 127 characters, the length the concurrent batch test also keeps its command
// within.
const BatchCase kBatchCases[] = {
    {"all ten commands empty", {}, "1", "dr00001$.bat", ""},
    {"commands 1, 3 and 10", {{1, "echo one"}, {3, "echo three"}, {10, "echo ten"}}, "3", "dr00003$.bat",
     "echo one\r\necho three\r\necho ten\r\n"},
    {"node 0 is node 1", {{2, "echo two"}}, "0", "dr00001$.bat", "echo two\r\n"},
    {"every command", {{1, "c1"}, {2, "c2"}, {3, "c3"}, {4, "c4"}, {5, "c5"}, {6, "c6"}, {7, "c7"}, {8, "c8"},
                       {9, "c9"}, {10, std::string(127, 'x')}}, "12", "dr00012$.bat",
     "c1\r\nc2\r\nc3\r\nc4\r\nc5\r\nc6\r\nc7\r\nc8\r\nc9\r\n" + std::string(127, 'x') + "\r\n"},
};

// Empty slots leave no line behind: commands 1, 3 and 10 become three lines in slot order. With
// all ten empty the interpreter is still started once, on an empty batch.
TEST(RunnerBatch, HoldsTheNonEmptyCommandsAndIsRunOnceThenDeleted) {
  for (const BatchCase& c : kBatchCases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    DoorRecord d = openDoor("TESTDOOR");
    d.directExec = 1;
    for (const auto& [slot, text] : c.commands) d.commands[static_cast<std::size_t>(slot - 1)] = text;
    inst.writeDoors({d});
    RunResult r = inst.run({c.node, "0", "1", "1", "TESTDOOR"});
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    auto calls = inst.comspecCalls();
    ASSERT_EQ(calls.size(), 1u);
    // "/c", the batch's host path, and its mode while it ran: the owner's only.
    EXPECT_EQ(calls[0], "/c|" + inst.velgateDir() + "/" + c.batchName + "|-rw-------");
    EXPECT_EQ(vt::hex(vt::readFile(inst.recordDir() + "/last.bat")), vt::hex(c.batch));
    EXPECT_TRUE(inst.batchesLeft().empty());
  }
}

TEST(RunnerBatch, WithoutComspecNothingStartsAndTheBatchIsStillDeleted) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.directExec = 1;
  d.commands[0] = "echo hello";
  inst.writeDoors({d});
  RunResult r = inst.run(kEnter, withEnv({{"COMSPEC", std::nullopt}}));
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  EXPECT_TRUE(inst.comspecCalls().empty());
  EXPECT_TRUE(inst.batchesLeft().empty());
  EXPECT_EQ(inst.timesOpened(), 0);  // the door never started: given back
}

// A batch left behind by a run that never ended is replaced; a link in its
// place is removed, never written through.
TEST(RunnerBatch, LeftoverBatchOrLinkIsReplacedNotFollowed) {
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "leftover file");
    Installation inst;
    DoorRecord d = openDoor("TESTDOOR");
    d.directExec = 1;
    d.commands[0] = "echo fresh";
    inst.writeDoors({d});
    const std::string batch = inst.velgateDir() + "/dr00001$.bat";
    // The target for the link, outside the Velgate directory. Writing through the link would
    // replace its text. In the turn with the leftover file nothing points at it, and its check has
    // nothing to catch.
    const std::string victim = inst.host("victim.txt");
    vt::writeFile(victim, "keep me\r\n");
    if (link) {
      ASSERT_EQ(symlink(victim.c_str(), batch.c_str()), 0);
    } else {
      vt::writeFile(batch, "echo stale\r\n");
    }
    RunResult r = inst.run(kEnter);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(vt::readFile(inst.recordDir() + "/last.bat"), "echo fresh\r\n");
    EXPECT_EQ(vt::readFile(victim), "keep me\r\n");
    EXPECT_TRUE(inst.batchesLeft().empty());
  }
}

// The door named DOORS would share its caller log's name with doors.lck.
TEST(RunnerEntry, DoorNamedDoorsKeepsItsCallersApartFromTheDatabase) {
  Installation inst;
  inst.writeDoors({openDoor("DOORS"), openDoor("OTHER")});
  RunResult r = inst.run({"1", "0", "1", "1", "doors"});
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  std::string db = vt::readFile(inst.database());
  // A caller entry written into doors.lck would change its size or its records. The second record
  // is therefore compared as a whole below, besides the count of the first.
  EXPECT_EQ(db.size(), 2 * DoorRecord::kSize);
  EXPECT_EQ(inst.timesOpened(0), 1);
  EXPECT_EQ(DoorRecord::decode(DoorRecord::View(reinterpret_cast<const std::uint8_t*>(db.data()) + DoorRecord::kSize,
                                                DoorRecord::kSize)),
            openDoor("OTHER"));
  // This door's log ends in CLK, while the logs of the other doors in these tests end in lck.
  auto log = parseLog(vt::readFile(inst.velgateDir() + "/DOORS.CLK"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].key, "Test Caller");
}

// ===========================================================================
// Drop files for today's doors: the compatible dialect, and DOOR.SYS and
// DOOR32.SYS beside the door's own file.

// A telnet BBS hands the caller's socket over and passes its DTE rate; the door
// finds its socket in DOOR32.SYS and talks to the caller on it.
TEST(RunnerDropFiles, TelnetCallerGetsCompatibleFilesAndTheDoorItsSocketFromDoor32Sys) {
  Installation inst;
  ASSERT_TRUE(vt::fileExists(Installation::contribComspec())) << Installation::contribComspec();
  DoorRecord d = openDoor("TESTDOOR");  // DORINFO into the directory C:\DOORS
  d.directExec = 1;
  d.commands[0] = "h=$(sed -n 2p c/DOORS/door32.sys | tr -d '\\r')";
  d.commands[1] = "eval \"echo door on $h >&$h\"";
  inst.writeDoors({d});
  CallerConnection line;
  RunOptions o = onLine(line.handOver());
  o.env = {{"COMSPEC", Installation::contribComspec()},
           {"VELGATE_DROPFILES", "compatible"},
           {"VELGATE_EXTRA_DROPFILES", "DOOR32.SYS,DOOR.SYS"}};
  RunResult r = inst.run({"12", "38400", "0", "5", "TESTDOOR"}, o);
  std::string got = line.received();
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  EXPECT_TRUE(got.ends_with("door on 7\n")) << vt::hex(got.substr(got.size() > 40 ? got.size() - 40 : 0));
  EXPECT_EQ(vt::listDir(inst.doorsDir()), (std::vector<std::string>{"door.sys", "door32.sys", "dorinfoC.def"}));
  EXPECT_EQ(vt::splitLines(vt::readFile(inst.doorsDir() + "/dorinfoC.def")),
            (std::vector<std::string>{"Test BBS", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0", "Test", "Caller",
                                      "Springfield", "0", "100", "30", "-1"}));
  EXPECT_EQ(vt::splitLines(vt::readFile(inst.doorsDir() + "/door32.sys")),
            (std::vector<std::string>{"2", "7", "38400", "Velgate 1.0", "5", "Test Caller", "Test Caller", "100",
                                      "30", "0", "12"}));
  auto doorSys = vt::splitLines(vt::readFile(inst.doorsDir() + "/door.sys"));
  ASSERT_EQ(doorSys.size(), 52u);
  EXPECT_EQ(doorSys[0], "COM1:");
  EXPECT_EQ(doorSys[1], "38400");
  EXPECT_EQ(doorSys[3], "12");
  EXPECT_EQ(doorSys[4], "38400");
  EXPECT_EQ(doorSys[9], "Test Caller");
  EXPECT_EQ(doorSys[18], "30");
}

TEST(RunnerDropFiles, LocalCallerGetsTheStoredFileWithDoorSysBesideIt) {
  Installation inst;
  inst.writeDoors({openDoor("TESTDOOR")});
  RunResult r = inst.run(kEnter, withEnv({{"VELGATE_EXTRA_DROPFILES", "DOOR.SYS DOOR32.SYS"}}));
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  EXPECT_EQ(vt::listDir(inst.doorsDir()), (std::vector<std::string>{"DORINFO1.DEF", "door.sys", "door32.sys"}));
  auto stored = vt::splitLines(dorinfo(inst));
  ASSERT_EQ(stored.size(), 13u);
  EXPECT_EQ(stored[12], "1");
  EXPECT_EQ(vt::splitLines(vt::readFile(inst.doorsDir() + "/door32.sys")),
            (std::vector<std::string>{"0", "0", "0", "Velgate 1.0", "1", "Test Caller", "Test Caller", "100", "30",
                                      "0", "1"}));
  auto doorSys = vt::splitLines(vt::readFile(inst.doorsDir() + "/door.sys"));
  ASSERT_EQ(doorSys.size(), 52u);
  EXPECT_EQ(doorSys[0], "COM0:");
  EXPECT_EQ(doorSys[1], "0");
  EXPECT_EQ(doorSys[4], "0");
  struct stat st {};
  ASSERT_EQ(stat((inst.doorsDir() + "/door.sys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// ===========================================================================
// Maximus 3's user record as each Maximus writes it: packed on DOS (460
// bytes), and as the Unix port's compiler lays it out on x86-64 (468 bytes,
// every field from offset 131 on moved), read through to the drop files.

struct UserField {
  const char* name;
  std::size_t packed;  // offset in the DOS record
  std::size_t unix64;  // offset in the Unix port's record
};
// The fields of Maximus 3's user record that reach a drop file.
constexpr UserField kName{"name", 0, 0}, kCity{"city", 36, 36}, kPhone{"phone", 93, 93},
    kTimeRemaining{"timeremaining", 110, 110}, kPassword{"pwd", 112, 112}, kTimes{"times", 128, 128},
    kHelp{"help", 130, 130}, kVideo{"video", 133, 134}, kBits{"bits", 135, 136}, kBits2{"bits2", 138, 140},
    kMax2Priv{"max2priv", 140, 142}, kRsvd3{"rsvd3", 142, 144}, kStructLen{"struct_len", 161, 163}, kTime{"time", 162, 164},
    kDelflag{"delflag", 164, 166}, kRsvd4{"rsvd4", 166, 168}, kWidth{"width", 174, 176}, kLen{"len", 175, 177};

struct Maximus3Caller {
  bool unixLayout = false;
  int video = 1;        // ANSI
  int bits2 = 0x00d8;   // as real ANSI callers had it: no graphics bit
  bool encrypted = false;
  std::string password = "SECRET";
};

// 19 raw bytes, the NUL included, as CALLINFO.BBS line 18 carries them.
const std::string kLastCall = std::string("12-31-26 10:00:00") + '\0' + 'x';
const std::string kDigest = "\x9a\x01\xfe\x33\x00\x7f\xc4\x10\x88\x21\xde\xad\xbe\xef\x0d\x0a";

std::string maximus3RecordBytes(const Maximus3Caller& c) {
  std::string b(c.unixLayout ? 468 : 460, '\0');
  auto at = [&](const UserField& f) { return c.unixLayout ? f.unix64 : f.packed; };
  putText(b, at(kName), "Max Caller");
  putText(b, at(kCity), "Duluth");
  putText(b, at(kPhone), "218-555-0100");
  putU16(b, at(kTimeRemaining), 50);
  putText(b, at(kPassword), c.encrypted ? kDigest : c.password);
  putU16(b, at(kTimes), 12);
  b[at(kHelp)] = 2;  // expert
  // The Unix port's byte after the help level is padding, whatever it holds.
  if (c.unixLayout) b[131] = 0x55;
  b[at(kVideo)] = static_cast<char>(c.video);
  b[at(kBits)] = static_cast<char>(c.encrypted ? 0x40 : 0x00);
  putU16(b, at(kBits2), c.bits2);
  putU16(b, at(kMax2Priv), 10);  // sysop
  putText(b, at(kRsvd3), kLastCall);
  b[at(kStructLen)] = static_cast<char>(460 / 20);
  putU16(b, at(kTime), 25);  // minutes on line today
  putU16(b, at(kDelflag), 38400);
  putU16(b, at(kRsvd4), 0x1111);
  putU16(b, at(kRsvd4) + 2, 0x2222);
  b[at(kWidth)] = 80;
  b[at(kLen)] = 24;
  return b;
}

struct DropKind {
  DropFileKind kind;
  const char* file;
};
constexpr DropKind kDropKinds[] = {{DropFileKind::Dorinfo, "DORINFO1.DEF"},
                                   {DropFileKind::Callinfo, "CALLINFO.BBS"},
                                   {DropFileKind::Wwiv, "CHAIN.TXT"},
                                   {DropFileKind::Pcb14, "PCBOARD.SYS"}};

// The door's drop file of `kind` for the caller in `record`.
std::string dropFileFor(const std::string& record, const DropKind& kind, const EnvChanges& env = {}) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.doorMode = static_cast<std::uint8_t>(kind.kind);
  d.outputFile = std::string("C:\\DOORS\\") + kind.file;
  inst.writeDoors({d});
  vt::writeFile(inst.maximusDir() + "/lastuser.bbs", record);
  RunResult r = inst.run(kEnter, withEnv(env));
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  return vt::readFile(inst.doorsDir() + "/" + kind.file);
}

TEST(RunnerMaximus3, BothLayoutsReachTheDropFilesWithGraphicsPrivilegeScreenAndMinutes) {
  for (bool unixLayout : {false, true}) {
    SCOPED_TRACE(unixLayout ? "Unix port, 468 bytes" : "DOS, 460 bytes");
    const std::string record = maximus3RecordBytes(Maximus3Caller{unixLayout});

    auto dorinfoLines = vt::splitLines(dropFileFor(record, kDropKinds[0]));
    ASSERT_EQ(dorinfoLines.size(), 13u);
    EXPECT_EQ(dorinfoLines[6], "Max");
    EXPECT_EQ(dorinfoLines[8], "Duluth");
    EXPECT_EQ(dorinfoLines[9], "1");     // graphics, from the video mode
    EXPECT_EQ(dorinfoLines[10], "100");  // sysop
    EXPECT_EQ(dorinfoLines[11], "30");   // the door's 30 minutes, under the caller's 50

    auto callinfo = vt::splitLines(dropFileFor(record, kDropKinds[1]));
    ASSERT_GE(callinfo.size(), 26u);
    EXPECT_EQ(callinfo[3], "100");
    EXPECT_EQ(callinfo[5], "COLOR");
    EXPECT_EQ(callinfo[6], "SECRET");
    EXPECT_EQ(callinfo[16], "218-555-0100");
    EXPECT_EQ(vt::hex(callinfo[17]), vt::hex(kLastCall));
    EXPECT_EQ(callinfo[18], "EXPERT");
    EXPECT_EQ(callinfo[21], "12");
    EXPECT_EQ(callinfo[22], "24");
    EXPECT_EQ(callinfo[24], "4369");
    EXPECT_EQ(callinfo[25], "8738");

    auto chain = vt::splitLines(dropFileFor(record, kDropKinds[2]));
    ASSERT_GE(chain.size(), 14u);
    EXPECT_EQ(chain[8], "80");
    EXPECT_EQ(chain[9], "24");
    EXPECT_EQ(chain[10], "255");
    EXPECT_EQ(chain[11], "1");
    EXPECT_EQ(chain[13], "1");  // ANSI

    const std::string pcb = dropFileFor(record, kDropKinds[3]);
    ASSERT_EQ(pcb.size(), 128u);
    EXPECT_EQ(pcb[11], 'Y');
    EXPECT_EQ(pcb.substr(40, 12), "SECRET      ");
    EXPECT_EQ(static_cast<std::int16_t>(u16At(pcb, 54)), -25);  // minus the minutes on line today
    EXPECT_EQ(u16At(pcb, 61), 30 + 25 + 3);
  }
}

// Graphics from the video mode count for Maximus 3 records only, and the
// flag bit still counts where a record sets it.
TEST(RunnerMaximus3, GraphicsComeFromTheVideoModeOrTheFlagBit) {
  struct Case {
    const char* what;
    std::string record;
    const char* graphics;  // DORINFO line 10
  };
  Maximus3Caller plain;
  plain.video = 0;
  Maximus3Caller avatar;
  avatar.video = 2;
  avatar.unixLayout = true;
  Maximus3Caller bit;
  bit.video = 0;
  bit.bits2 = 0x20;
  Caller maximus2;  // a 180-byte record: offset 133 is no video mode there
  std::string maximus2Record = callerRecordBytes(maximus2);
  maximus2Record[133] = 1;
  const Case cases[] = {
      {"plain text", maximus3RecordBytes(plain), "0"},
      {"AVATAR, Unix port", maximus3RecordBytes(avatar), "1"},
      {"flag bit, plain video", maximus3RecordBytes(bit), "1"},
      {"Maximus 2 record", maximus2Record, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto lines = vt::splitLines(dropFileFor(c.record, kDropKinds[0]));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[9], c.graphics);
  }
}

// The caller on line gets the banner in colour when Maximus 3 says ANSI in its
// video mode alone, as the drop files do.
TEST(RunnerMaximus3, AnAnsiCallerGetsTheBannerInColour) {
  for (int video : {0, 1}) {
    SCOPED_TRACE(video);
    Installation inst;
    inst.writeDoors({openDoor("TESTDOOR")});
    Maximus3Caller c;
    c.unixLayout = true;
    c.video = video;
    vt::writeFile(inst.maximusDir() + "/lastuser.bbs", maximus3RecordBytes(c));
    CallerConnection line;
    RunResult r = inst.run({"1", "2400", "1", "1", "TESTDOOR"}, onLine(line.handOver()));
    const std::string got = line.received();
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_NE(got.find("Max Caller"), std::string::npos);
    EXPECT_EQ(got.find("\x1b[") != std::string::npos, video == 1) << vt::hex(got.substr(0, 80));
  }
}

// An encrypted password is a binary digest: no drop file, of any kind or
// dialect, carries it, nor anything in its place.
TEST(RunnerMaximus3, AnEncryptedPasswordIsInNoDropFile) {
  for (bool unixLayout : {false, true}) {
    SCOPED_TRACE(unixLayout ? "Unix port" : "DOS");
    Maximus3Caller c;
    c.unixLayout = unixLayout;
    c.encrypted = true;
    const std::string record = maximus3RecordBytes(c);
    for (const DropKind& kind : kDropKinds) {
      SCOPED_TRACE(kind.file);
      for (const char* dialect : {"stored", "compatible"}) {
        SCOPED_TRACE(dialect);
        Installation inst;
        DoorRecord d = openDoor("TESTDOOR");
        d.doorMode = static_cast<std::uint8_t>(kind.kind);
        d.outputFile = std::string("C:\\DOORS\\") + kind.file;
        inst.writeDoors({d});
        vt::writeFile(inst.maximusDir() + "/lastuser.bbs", record);
        RunResult r = inst.run(kEnter, withEnv({{"VELGATE_DROPFILES", dialect},
                                                {"VELGATE_EXTRA_DROPFILES", "DOOR.SYS DOOR32.SYS"}}));
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        const std::vector<std::string> files = vt::listDir(inst.doorsDir());
        EXPECT_EQ(files.size(), 3u);
        for (const std::string& name : files) {
          const std::string bytes = vt::readFile(inst.doorsDir() + "/" + name);
          EXPECT_EQ(bytes.find(kDigest.substr(0, 4)), std::string::npos) << name;
          EXPECT_EQ(bytes.find("\xde\xad\xbe\xef"), std::string::npos) << name;
        }
        if (kind.kind == DropFileKind::Callinfo && std::string_view(dialect) == "stored") {
          EXPECT_EQ(vt::splitLines(vt::readFile(inst.doorsDir() + "/CALLINFO.BBS")).at(6), "");
        }
        if (kind.kind == DropFileKind::Pcb14 && std::string_view(dialect) == "stored") {
          EXPECT_EQ(vt::readFile(inst.doorsDir() + "/PCBOARD.SYS").substr(40, 12), std::string(12, ' '));
        }
      }
    }
  }
}

// ===========================================================================
// A caller on line: the banner and any refusal go to the caller, never onto
// the local screen, which shows the status panel.

TEST(RunnerCarrier, GrantedCallerWithoutGraphicsReceivesThePlainBanner) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.timesOpened = 5;
  d.minWait = 45;
  inst.writeDoors({d});
  CallerConnection line;
  RunResult r = inst.run({"1", "2400", "1", "1", "TESTDOOR"}, onLine(line.handOver()));
  std::string got = line.received();
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  // DA, C4 and BF are the corner and line characters of code page 437: the caller's terminal gets
  // code page bytes, not the UTF-8 of the screen file. Five blanks, two corners and 67 line
  // characters make a top edge of 74 columns.
  const std::string top = "\r\n     \xDA" + std::string(67, '\xC4') + "\xBF\r\n";
  EXPECT_TRUE(got.starts_with(top)) << vt::hex(got.substr(0, 80));
  EXPECT_NE(got.find("Name       : Test Caller"), std::string::npos);
  EXPECT_NE(got.find("Times Opened : 5 "), std::string::npos);  // as it stood before this entry
  EXPECT_NE(got.find("Minimum Wait : 45"), std::string::npos);
  EXPECT_NE(got.find("... H A V E   A   N I C E   T I M E ...\r\n"), std::string::npos);
  // This caller's flags lack 0x20, so no escape character may be sent at all.
  EXPECT_EQ(got.find('\x1b'), std::string::npos);
  EXPECT_EQ(got.find("You may not pass"), std::string::npos);
  expectStatusScreen(r.screen, "Opened", "Test Caller", "TESTDOOR", "6");
  EXPECT_FALSE(r.screen.contains("N I C E")) << describe(r);
}

TEST(RunnerCarrier, RefusedCallerWithGraphicsReceivesTheReasonInColour) {
  Installation inst;
  const Today before = today();
  DoorRecord d = openDoor("TESTDOOR");
  d.minWait = 50;
  // One play of ten is used, so the daily limit cannot be the cause and the wait of 50 minutes
  // must be.
  d.playsPerDay = 10;
  inst.writeDoors({d});
  Caller caller;
  caller.flags = 0x20;
  inst.writeCaller(caller);
  vt::writeFile(inst.velgateDir() + "/TESTDOOR.lck",
                logEntryBytes({"Test Caller", before.month, before.day, before.hour, before.minute, 4, 1}));
  CallerConnection line;
  RunResult r = inst.run({"1", "2400", "1", "1", "TESTDOOR"}, onLine(line.handOver()));
  std::string got = line.received();
  const Today after = today();
  if (!after.sameDay(before)) GTEST_SKIP() << "midnight passed during the run";
  EXPECT_EQ(r.exitCode, 1) << describe(r);
  EXPECT_TRUE(got.starts_with("\x1b[40m\x1b[2J     \x1b[0;1;36m\xDA")) << vt::hex(got.substr(0, 32));
  EXPECT_NE(got.find("\x1b[31m\r\n     You may not pass at this time\r\n"), std::string::npos) << got;
  // 50 minutes from the entry's minute, fewer when the clock turned a minute meanwhile.
  const int waited = (after.hour * 60 + after.minute) - (before.hour * 60 + before.minute);
  bool reasonFound = false;
  // The runner read its clock somewhere between before and after, so each value in between is
  // accepted: if one minute went by, both 49 and 50 pass.
  for (int left = 50 - waited; left <= 50; ++left)
    reasonFound = reasonFound || got.find("     You will be allowed again in " + std::to_string(left) +
                                          " minutes.\r\n") != std::string::npos;
  EXPECT_TRUE(reasonFound) << got;
  expectStatusScreen(r.screen, "** Locked **", "Test Caller", "TESTDOOR", "0");
  EXPECT_FALSE(r.screen.contains("You may not pass")) << describe(r);
  EXPECT_FALSE(r.screen.contains("N I C E")) << describe(r);
}

// The drop-file kind is looked at only after the banner and the panel have gone out. The end with
// 200 brings no message, which is why the rows below the panel must be blank.
TEST(RunnerCarrier, DoorModeSevenShowsBannerAndPanelThenEnds200) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.doorMode = 7;
  inst.writeDoors({d});
  CallerConnection line;
  RunResult r = inst.run({"1", "2400", "1", "1", "TESTDOOR"}, onLine(line.handOver()));
  std::string got = line.received();
  EXPECT_EQ(r.exitCode, 200) << describe(r);
  EXPECT_TRUE(got.starts_with("\r\n     \xDA")) << vt::hex(got.substr(0, 16));
  EXPECT_NE(got.find("N I C E"), std::string::npos);
  expectStatusScreen(r.screen, "Opened", "Test Caller", "TESTDOOR", "1");
  for (int row = 15; row <= 25; ++row) EXPECT_TRUE(r.screen.rowBlank(row)) << describe(r);
  EXPECT_TRUE(vt::listDir(inst.doorsDir()).empty());
}

// The door, started through the batch, talks to the caller on the line the
// runner was given, after the banner.
TEST(RunnerCarrier, DoorReachesTheCallerOnTheSameLine) {
  Installation inst;
  ASSERT_TRUE(vt::fileExists(Installation::contribComspec())) << Installation::contribComspec();
  DoorRecord d = openDoor("TESTDOOR");
  d.directExec = 1;
  // The backslashes reach the batch as they are, and the shell's printf turns them into CR and LF.
  d.commands[0] = "printf 'Welcome to the door\\r\\n' >&" + std::to_string(kLineFdInRunner);
  inst.writeDoors({d});
  CallerConnection line;
  RunOptions o = onLine(line.handOver());
  // The default interpreter only records the batch, so a door that is to say something needs the
  // contributed one.
  o.env = {{"COMSPEC", Installation::contribComspec()}};
  RunResult r = inst.run({"1", "2400", "1", "1", "TESTDOOR"}, o);
  std::string got = line.received();
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  std::size_t banner = got.find("N I C E");
  std::size_t door = got.find("Welcome to the door\r\n");
  ASSERT_NE(banner, std::string::npos) << got;
  ASSERT_NE(door, std::string::npos) << got;
  EXPECT_LT(banner, door);
  EXPECT_TRUE(got.ends_with("Welcome to the door\r\n")) << vt::hex(got.substr(got.size() - 40));
}

// A door set up in velconf the way a sysop on Linux types it: a script of the
// door's directory started with "./", in mixed case, with options. The editor
// keeps the lines letter for letter, and the door's output reaches the caller.
// A DOS-style record in capitals passes through the editor unchanged and runs.
TEST(RunnerCarrier, CommandsTypedInVelconfRunAsTyped) {
  Installation inst;
  ASSERT_TRUE(vt::fileExists(Installation::contribComspec())) << Installation::contribComspec();
  const std::string line = std::to_string(kLineFdInRunner);
  vt::writeFile(inst.doorsDir() + "/Hello.sh", "#!/bin/sh\nprintf 'Hello from %s %s\\r\\n' \"$1\" \"$2\" >&" + line + "\n");
  vt::writeFile(inst.doorsDir() + "/HELLO.SH", "#!/bin/sh\nprintf 'DOS door %s %s\\r\\n' \"$1\" \"$2\" >&" + line + "\n");
  chmod((inst.doorsDir() + "/Hello.sh").c_str(), 0755);
  chmod((inst.doorsDir() + "/HELLO.SH").c_str(), 0755);
  const std::string cdLine = "cd " + inst.doorsDir();
  ASSERT_LE(cdLine.size(), 66u) << "the temporary directory's path is too long for a command line";
  DoorRecord dos = openDoor("DOSDOOR");
  dos.directExec = 1;
  dos.commands[0] = cdLine;
  dos.commands[1] = "./HELLO.SH /R DORINFO1.DEF";
  inst.writeDoors({dos});

  // F3: a new door named HELLO, set to Autoexec, its two command lines typed;
  // then the DOS-style door passed through its form down to the end.
  const std::string keys = std::string("F3 End Backspace Backspace Backspace \"hello\" Return Return Return Right Return ") +
                           "Return Return Return Return Return \"" + cdLine + "\" Return " +
                           "\"./Hello.sh --Name=Sysop -V\" F10 " +
                           "Up F2 Return Return Return Return Return Return Return Return Return " +
                           "Down Down Down Down Down Down Down Down Down Down F10\n";
  vt::writeFile(inst.host("keys.txt"), keys);
  RunOptions editor;
  editor.programDirectory = vt::binDir();
  editor.programName = "velconf";
  editor.workingDirectory = inst.velgateDir();
  editor.env = {{"VELGATE_KEYS", inst.host("keys.txt")}};
  RunResult edited = inst.run({}, editor);
  ASSERT_EQ(edited.exitCode, 0) << describe(edited);
  const std::string db = vt::readFile(inst.database());
  ASSERT_EQ(db.size(), 2u * DoorRecord::kSize);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(db.data());
  const DoorRecord kept = DoorRecord::decode(DoorRecord::View(bytes, DoorRecord::kSize));
  const DoorRecord typed = DoorRecord::decode(DoorRecord::View(bytes + DoorRecord::kSize, DoorRecord::kSize));
  EXPECT_EQ(kept.commands[1].text(), "./HELLO.SH /R DORINFO1.DEF");
  EXPECT_EQ(kept.commands[0].text(), cdLine);
  EXPECT_EQ(typed.name.text(), "HELLO");
  EXPECT_EQ(typed.commands[0].text(), cdLine);
  EXPECT_EQ(typed.commands[1].text(), "./Hello.sh --Name=Sysop -V");
  EXPECT_EQ(typed.directExec, 1);

  struct Case {
    const char* door;
    const char* output;
  };
  for (const Case& c : {Case{"HELLO", "Hello from --Name=Sysop -V\r\n"},
                        Case{"DOSDOOR", "DOS door /R DORINFO1.DEF\r\n"}}) {
    SCOPED_TRACE(c.door);
    CallerConnection caller;
    RunOptions o = onLine(caller.handOver());
    o.env = {{"COMSPEC", Installation::contribComspec()}};
    RunResult r = inst.run({"1", "2400", "1", "1", c.door}, o);
    const std::string got = caller.received();
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_TRUE(got.ends_with(c.output)) << vt::hex(got.substr(got.size() > 60 ? got.size() - 60 : 0));
  }
}

// In front of a telnet BBS's door, as Synchronet or Mystic start one: the BBS
// writes DOOR32.SYS into the node's directory and hands down the caller's socket.
// No Maximus is there. The runner takes the caller from the file, talks to them
// on the socket, writes the door's drop file from the file's values, and the door
// then talks on the same socket; the caller's second entry is refused by name.
TEST(RunnerHostBbs, Door32CallerOnAnInheritedSocket) {
  Installation inst;
  ASSERT_TRUE(vt::fileExists(Installation::contribComspec())) << Installation::contribComspec();
  std::remove((inst.maximusDir() + "/lastuser.bbs").c_str());
  vt::makeDirs(inst.host("sbbs/node4"));
  vt::writeFile(inst.host("sbbs/node4/door32.sys"),
                "2\r\n7\r\n19200\r\nSynchronet 3.19b\r\n12\r\nGandalf Grey\r\nMithrandir\r\n90\r\n25\r\n1\r\n4\r\n");
  const Today before = today();
  DoorRecord d = openDoor("TESTDOOR");
  d.playsPerDay = 1;
  d.directExec = 1;
  d.commands[0] = "cd '" + inst.doorsDir() + "'";
  d.commands[1] = "printf 'Door sees %s\\r\\n' \"$(sed -n 8p DORINFO4.DEF | tr -d '\\r')\" >&" +
                  std::to_string(kLineFdInRunner);
  inst.writeDoors({d});
  // The BBS's own codes for node, rate, port and user: node 4, no rate, no port, user 12.
  const std::vector<std::string> args = {"4", "0", "0", "12", "TESTDOOR"};
  auto options = [&](int fd) {
    RunOptions o = onLine(fd);
    o.env = {{"COMSPEC", Installation::contribComspec()},
             {"VELGATE_CALLER", "door32:" + inst.host("sbbs/node%n/door32.sys")}};
    return o;
  };

  CallerConnection line;
  RunResult r = inst.run(args, options(line.handOver()));
  std::string got = line.received();
  ASSERT_EQ(r.exitCode, 0) << describe(r);
  EXPECT_TRUE(got.starts_with("\x1b[40m\x1b[2J")) << vt::hex(got.substr(0, 16));  // the file's ANSI emulation
  EXPECT_NE(got.find("Mithrandir"), std::string::npos) << got;
  std::size_t banner = got.find("N I C E");
  std::size_t door = got.find("Door sees Mithrandir\r\n");
  ASSERT_NE(door, std::string::npos) << got;
  EXPECT_LT(banner, door);
  expectStatusScreen(r.screen, "Opened", "Mithrandir", "TESTDOOR", "1");
  EXPECT_EQ(vt::splitLines(dorinfo(inst, 4)),
            (std::vector<std::string>{"Test BBS", "Sam", "Sysop", "COM0", "19200 BAUD,N,8,1", "0", "", "Mithrandir", "",
                                      "1", "90", "25", "1"}));

  CallerConnection again;
  RunResult refused = inst.run(args, options(again.handOver()));
  std::string second = again.received();
  if (!today().sameDay(before)) GTEST_SKIP() << "midnight passed during the runs";
  EXPECT_EQ(refused.exitCode, 1) << describe(refused);
  EXPECT_NE(second.find("You may not pass at this time"), std::string::npos) << second;
  EXPECT_EQ(second.find("Door sees"), std::string::npos);
  auto log = parseLog(vt::readFile(inst.velgateDir() + "/TESTDOOR.lck"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].key, "Mithrandir");
  EXPECT_EQ(log[0].playsToday, 1);
  EXPECT_EQ(inst.timesOpened(), 1);
}

// The demo's story: three entries a day, the fourth refused until tomorrow.
TEST(RunnerCarrier, FourthEntryOfTheDayIsRefusedUntilTomorrow) {
  Installation inst;
  const Today before = today();
  DoorRecord d = openDoor("GWAR23");
  d.playsPerDay = 3;
  inst.writeDoors({d});
  const std::vector<std::string> args = {"1", "2400", "1", "1", "GWAR23"};
  for (int entry = 1; entry <= 4; ++entry) {
    SCOPED_TRACE("entry " + std::to_string(entry));
    CallerConnection line;
    RunResult r = inst.run(args, onLine(line.handOver()));
    std::string got = line.received();
    // The banner shows the count as it stood before this entry.
    EXPECT_NE(got.find("Times Opened : " + std::to_string(std::min(entry - 1, 3)) + " "), std::string::npos);
    // 1, 2, 3 and again 3 for the four entries: the refused one is not counted.
    EXPECT_EQ(inst.timesOpened(), std::min(entry, 3));
    if (entry <= 3) {
      EXPECT_EQ(r.exitCode, 0) << describe(r);
      EXPECT_EQ(got.find("You may not pass"), std::string::npos);
      EXPECT_EQ(r.screen.cells(25, 9, 6), "Opened");
    } else {
      EXPECT_EQ(r.exitCode, 1) << describe(r);
      EXPECT_NE(got.find("     You may not pass at this time\r\n"), std::string::npos) << got;
      EXPECT_NE(got.find("     You will be allowed again Tomorrow at 00:00 hrs\r\n"), std::string::npos) << got;
      EXPECT_EQ(r.screen.cells(25, 9, 12), "** Locked **");
    }
  }
  if (!today().sameDay(before)) GTEST_SKIP() << "midnight passed during the runs";
  auto log = parseLog(vt::readFile(inst.velgateDir() + "/GWAR23.lck"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].totalPlays, 3);
  EXPECT_EQ(log[0].playsToday, 3);
}

// ===========================================================================
// Several nodes at once, each with its own program directory (and so its own
// Maximus directory and caller) and the Velgate directory shared.

constexpr int kNodes = 8;

// The number ends up as the last name in the node's DORINFO file, so a node that was given another
// node's caller would show it.
Caller nodeCaller(int node) {
  Caller c;
  c.name = "Caller " + std::to_string(node);
  return c;
}

TEST(RunnerNodes, ConcurrentEntriesLoseNoCountAndNoCallerEntry) {
  constexpr int kRunsPerNode = 50;
  Installation inst;
  const Today before = today();
  DoorRecord d = openDoor("CROWD");
  d.timesOpened = 1000;
  inst.writeDoors({openDoor("FIRST"), d, openDoor("LAST")});
  std::vector<std::string> programDirs;
  for (int node = 1; node <= kNodes; ++node) programDirs.push_back(inst.addNode(node, nodeCaller(node)));

  std::vector<std::vector<int>> codes(kNodes);
  std::vector<std::thread> threads;
  for (int node = 1; node <= kNodes; ++node) {
    threads.emplace_back([&, node] {
      for (int run = 0; run < kRunsPerNode; ++run) {
        RunResult r = inst.run({std::to_string(node), "0", "1", "1", "CROWD"},
                               fromDirectory(programDirs[static_cast<std::size_t>(node - 1)]));
        codes[static_cast<std::size_t>(node - 1)].push_back(r.exitCode);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  if (!today().sameDay(before)) GTEST_SKIP() << "midnight passed during the runs";

  int grants = 0;
  for (int node = 1; node <= kNodes; ++node)
    for (int code : codes[static_cast<std::size_t>(node - 1)]) {
      EXPECT_EQ(code, 0) << "node " << node;
      grants += code == 0;
    }
  EXPECT_EQ(grants, kNodes * kRunsPerNode);
  EXPECT_EQ(inst.timesOpened(1), 1000 + grants);
  EXPECT_EQ(inst.timesOpened(0), 0);
  EXPECT_EQ(inst.timesOpened(2), 0);
  EXPECT_EQ(vt::readFile(inst.database()).size(), 3 * DoorRecord::kSize);

  std::string logBytes = vt::readFile(inst.velgateDir() + "/CROWD.lck");
  EXPECT_EQ(logBytes.size(), kNodes * 50u);
  std::map<std::string, int> seen;
  for (const LogEntry& e : parseLog(logBytes)) {
    SCOPED_TRACE(e.key);
    ++seen[e.key];
    EXPECT_EQ(e.totalPlays, kRunsPerNode);
    EXPECT_EQ(e.playsToday, kRunsPerNode);
    EXPECT_EQ(e.lastMonth, before.month);
    EXPECT_EQ(e.lastDay, before.day);
  }
  for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(seen["Caller " + std::to_string(node)], 1) << node;
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kNodes));
  for (int node = 1; node <= kNodes; ++node)
    EXPECT_EQ(vt::splitLines(dorinfo(inst, node)).at(7), std::to_string(node)) << "last name of node " << node;
}

// Runners count their doors while another program rearranges doors.lck under
// a lock over the whole file: in place (every record one place on) and now and
// then as a whole new file renamed over it. Each node enters its own door, so a
// count that landed on another door would show in two doors' figures.
TEST(RunnerNodes, CountsLandOnTheRightDoorWhileAnotherProgramMovesTheRecords) {
  constexpr int kRunsPerNode = 30;
  Installation inst;
  std::vector<DoorRecord> doors;
  for (int node = 1; node <= kNodes; ++node) doors.push_back(openDoor("DOOR" + std::to_string(node)));
  inst.writeDoors(doors);
  std::vector<std::string> programDirs;
  for (int node = 1; node <= kNodes; ++node) programDirs.push_back(inst.addNode(node, nodeCaller(node)));

  // Nothing is ever written to this pipe. Closing its write end is the signal, which the child
  // sees as a hang-up.
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  // Forked before this test starts its threads. The child leaves through _exit(), so neither exit
  // handlers nor the destructors of objects it shares with the parent by copy, such as inst, run
  // there.
  pid_t mover = fork();
  if (mover == 0) {
    // stop[0] is the one end the child still needs. A copy of stop[1] left open in the child would
    // keep the pipe from ever hanging up, and the mover would not stop.
    vt::closeInheritedFiles({stop[0]});
    velgate::PosixFileSystem fs(velgate::DosPaths(velgate::DriveMap{}, inst.velgateDir()));
    auto stopped = [&] {
      // With a time limit of 0 poll() only asks. A hang-up makes the descriptor count as ready
      // although POLLIN alone is asked for.
      pollfd p{stop[0], POLLIN, 0};
      return ::poll(&p, 1, 0) > 0;
    };
    int moves = 0;
    for (int turn = 0; !stopped(); ++turn) {
      // Opened anew in each turn, since the turn before may have renamed a new file over
      // doors.lck, and a handle kept from then would still refer to the old one.
      auto db = velgate::DoorDatabase::open(fs, "doors.lck", velgate::OpenMode::ReadWrite);
      if (!db) _exit(2);
      // Turns 7, 15, 23 and so on replace the whole file, the others rewrite it in place.
      if (turn % 8 == 7) {
        auto replacement = db->beginReplace("Doors.$$$");
        const std::int64_t n = db->count();
        // Place 0 takes the last record and each other place the one before it, the same shift by
        // one as in the other branch. Adding n keeps the left side from going negative at k = 0.
        for (std::int64_t k = 0; k < n; ++k) replacement.append(db->read((k + n - 1) % n));
        replacement.commit();
      } else {
        // Taken before the records are read. A count that a runner wrote between this reading and
        // the writing back would be overwritten with the old figure and lost.
        velgate::FileLock lock = velgate::FileLock::acquire(db->file(), velgate::LockKind::Exclusive);
        const std::int64_t n = db->count();
        std::vector<DoorRecord::Bytes1365> records(static_cast<std::size_t>(n));
        // All records are in memory before the first write, since writing record 0 to place 1
        // would otherwise destroy record 1 unread.
        for (std::int64_t k = 0; k < n; ++k) db->file().readAt(k * DoorRecord::kSize, records[static_cast<std::size_t>(k)]);
        for (std::int64_t k = 0; k < n; ++k)
          db->file().writeAt(((k + 1) % n) * DoorRecord::kSize, records[static_cast<std::size_t>(k)]);
        ::usleep(200);
      }
      db->close();
      ++moves;
      ::usleep(300);
    }
    // A mover that never moved anything gives 3, because the test would then have proved nothing;
    // 2 means that it could not open the database.
    _exit(moves > 0 ? 0 : 3);
  }
  close(stop[0]);

  std::vector<std::vector<int>> codes(kNodes);
  std::vector<std::thread> threads;
  for (int node = 1; node <= kNodes; ++node) {
    threads.emplace_back([&, node] {
      for (int run = 0; run < kRunsPerNode; ++run) {
        RunResult r = inst.run({std::to_string(node), "0", "1", "1", "DOOR" + std::to_string(node)},
                               fromDirectory(programDirs[static_cast<std::size_t>(node - 1)]));
        codes[static_cast<std::size_t>(node - 1)].push_back(r.exitCode);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Closed only after all runners have ended, so the records keep moving through every one of the
  // runs.
  close(stop[1]);
  int status = 0;
  waitpid(mover, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the moving program failed: " << status;

  for (int node = 1; node <= kNodes; ++node)
    for (int code : codes[static_cast<std::size_t>(node - 1)]) EXPECT_EQ(code, 0) << "node " << node;
  const std::string db = vt::readFile(inst.database());
  ASSERT_EQ(db.size(), kNodes * DoorRecord::kSize);
  // Collected by name, as the records may lie in any rotation by now.
  std::map<std::string, int> counted;
  for (int k = 0; k < kNodes; ++k) {
    auto record = DoorRecord::decode(velgate::exactSpan<DoorRecord::kSize>(
        velgate::asBytes(std::string_view(db).substr(static_cast<std::size_t>(k) * DoorRecord::kSize, DoorRecord::kSize))));
    counted[std::string(record.name.text())] = record.timesOpened;
  }
  for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(counted["DOOR" + std::to_string(node)], kRunsPerNode) << node;
}

// A caller whose line takes nothing (here a pipe nobody reads, filled to the
// brim) keeps their own runner waiting, but no other node: the play is recorded
// and the caller log let go before the runner talks to the caller.
TEST(RunnerNodes, AStalledCallerLineHoldsUpNoOtherNode) {
  Installation inst;
  inst.writeDoors({openDoor("SLOW")});
  const std::string node1 = inst.addNode(1, nodeCaller(1));
  const std::string node2 = inst.addNode(2, nodeCaller(2));
  int line[2];
  // The close-on-exec flag keeps the other node's runner from inheriting the pipe. A write end
  // held there would delay the end of file that the reading loop below waits for.
  ASSERT_EQ(pipe2(line, O_CLOEXEC), 0);
  {
    // Non-blocking only for the filling, so that the writes stop at a full pipe and do not hang
    // here.
    const int flags = fcntl(line[1], F_GETFL);
    fcntl(line[1], F_SETFL, flags | O_NONBLOCK);
    char block[4096] = {};
    while (write(line[1], block, sizeof block) > 0) {
    }
    // A non-blocking write of a whole block is refused when less than that is free, not done in
    // part, so single bytes fill what the blocks left over.
    while (write(line[1], block, 1) > 0) {
    }
    // The flags belong to the open pipe and not to this descriptor, so the runner would get the
    // non-blocking mode too. Its write would then fail at once instead of stalling.
    fcntl(line[1], F_SETFL, flags);
  }

  std::atomic<bool> firstEnded{false};
  // Written by the thread and read only after the join. The flag above is atomic because it is
  // read while the thread is still at work.
  RunResult first;
  std::thread stalled([&] {
    // run() closes line[1] once the runner has its copy. The runner is then the last writer, and
    // its end gives the loop below its end of file.
    RunOptions o = onLine(line[1]);
    o.programDirectory = node1;
    first = inst.run({"1", "2400", "1", "1", "SLOW"}, o);
    firstEnded = true;
  });
  // Node 1 has recorded its play once its entry is in the log.
  const std::string log = inst.velgateDir() + "/SLOW.lck";
  // At most 2000 waits of 5 ms, about 10 seconds, which stays below the 20 after which run() would
  // kill the stalled runner.
  for (int i = 0; i < 2000 && vt::readFile(log).size() < 50; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(vt::readFile(log).size(), 50u);

  RunResult second = inst.run({"2", "0", "1", "1", "SLOW"}, fromDirectory(node2));
  EXPECT_EQ(second.exitCode, 0) << describe(second);
  EXPECT_FALSE(firstEnded) << "node 1 was to be still waiting for its caller";

  // The caller reads at last: node 1 sends its banner and ends as usual.
  std::string received;
  char buf[65536];
  // 0 is the end of file and leaves the loop; a read that was interrupted is tried again.
  for (ssize_t n; (n = read(line[0], buf, sizeof buf)) != 0;)
    if (n > 0) received.append(buf, static_cast<std::size_t>(n));
  stalled.join();
  close(line[0]);
  EXPECT_EQ(first.exitCode, 0) << describe(first);
  // The filler's zero bytes arrive first, so the banner is searched for and not expected at the
  // start.
  EXPECT_NE(received.find("Velgate v1.0"), std::string::npos);
  EXPECT_EQ(inst.timesOpened(), 2);
  EXPECT_EQ(parseLog(vt::readFile(log)).size(), 2u);
}

// A machine that drops off the network holding the caller log's lock keeps it
// until the file system gives up on it (about 42 s on GlusterFS as created).
// A runner held that long, longer than a line may take to accept a byte, still
// tells its caller everything once the lock comes: the wait is not taken for a
// stalled line, and the entry is counted as any other. It waits 32 seconds on
// purpose; its suite name starts with Slow, so that `ctest -E "TwoMachines|Slow"`
// is the quick loop of everyday work. CI runs it.
TEST(SlowRunnerNodes, ARunnerHeldLongOnALockStillTellsItsCaller) {
  constexpr auto kHeld = std::chrono::seconds(32);  // past the line's 30-second limit
  Installation inst;
  inst.writeDoors({openDoor("HELD")});
  ASSERT_EQ(inst.run({"1", "0", "1", "1", "HELD"}).exitCode, 0);
  const std::string log = inst.velgateDir() + "/HELD.lck";
  const int fd = open(log.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);

  CallerConnection caller;
  std::atomic<bool> ended{false};
  RunResult held;
  std::thread runner([&] {
    RunOptions o = onLine(caller.handOver());
    o.timeLimit = kHeld + kRunTimeLimit;
    held = inst.run({"1", "2400", "1", "1", "HELD"}, o);
    ended = true;
  });
  std::this_thread::sleep_for(kHeld);
  EXPECT_FALSE(ended) << "the runner did not wait for the lock";
  fl.l_type = F_UNLCK;
  fcntl(fd, F_OFD_SETLK, &fl);
  close(fd);
  runner.join();
  EXPECT_EQ(held.exitCode, 0) << describe(held);
  EXPECT_NE(caller.received().find("Velgate v1.0"), std::string::npos) << "the caller was told nothing";
  EXPECT_EQ(inst.timesOpened(), 2);
  EXPECT_EQ(parseLog(vt::readFile(log))[0].totalPlays, 2);
}

// The lines of a text.
std::vector<std::string> lines(const std::string& text) {
  // Splits at LF alone and, unlike dosLines(), would leave a CR in the line: the log is a host
  // text file.
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A door whose drop file cannot be written never starts, and the play it was
// granted is given back. Four nodes find their drop-file directory missing
// (their drive D: points nowhere) while four others enter the same door at
// the same time: the failing callers' entries are byte for byte as before,
// the door's count holds exactly the entries that got their drop file, and
// the run log names the missing directory.
TEST(RunnerNodes, FailedDropFilesOnFourNodesAtOnceGiveEveryPlayBack) {
  constexpr int kRunsPerNode = 20;
  constexpr int kFailingNodes = 4;
  Installation inst;
  const Today before = today();
  DoorRecord d = openDoor("SHARED");
  d.timesOpened = 500;
  d.outputFile = "D:\\DROP\\";
  inst.writeDoors({openDoor("FIRST"), d});
  vt::makeDirs(inst.host("d/DROP"));
  // Every caller has been in before, on another day, except node 4 (whose
  // drop file fails) and node 8 (whose entries go through): first visits.
  const int otherMonth = before.month % 12 + 1;
  std::string logBefore;
  std::map<std::string, std::string> entryBefore;
  std::vector<std::string> programDirs;
  for (int node = 1; node <= kNodes; ++node) {
    programDirs.push_back(inst.addNode(node, nodeCaller(node)));
    if (node == 4 || node == 8) continue;
    LogEntry e{"Caller " + std::to_string(node), otherMonth, 15, 10, 0, 40 + node, 2};
    entryBefore[e.key] = logEntryBytes(e);
    logBefore += entryBefore[e.key];
  }
  const std::string logPath = inst.velgateDir() + "/SHARED.lck";
  vt::writeFile(logPath, logBefore);
  const std::string runLog = inst.host("velgate.log");

  std::vector<std::vector<int>> codes(kNodes);
  std::vector<std::thread> threads;
  for (int node = 1; node <= kNodes; ++node) {
    threads.emplace_back([&, node] {
      const bool failing = node <= kFailingNodes;
      RunOptions o = fromDirectory(programDirs[static_cast<std::size_t>(node - 1)]);
      o.env["VELGATE_DRIVES"] = "C=" + inst.host("c") + ";D=" + inst.host(failing ? "gone" : "d");
      o.env["VELGATE_LOG"] = runLog;
      for (int run = 0; run < kRunsPerNode; ++run) {
        RunResult r = inst.run({std::to_string(node), "0", "1", "1", "SHARED"}, o);
        codes[static_cast<std::size_t>(node - 1)].push_back(r.exitCode);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  if (!today().sameDay(before)) GTEST_SKIP() << "midnight passed during the runs";

  for (int node = 1; node <= kNodes; ++node)
    for (int code : codes[static_cast<std::size_t>(node - 1)]) EXPECT_EQ(code, node <= kFailingNodes ? 3 : 0) << node;
  EXPECT_EQ(inst.timesOpened(1), 500 + (kNodes - kFailingNodes) * kRunsPerNode);
  EXPECT_EQ(inst.timesOpened(0), 0);

  std::map<std::string, int> seen;
  const std::string logAfter = vt::readFile(logPath);
  ASSERT_EQ(logAfter.size() % 50, 0u);
  for (std::size_t at = 0; at < logAfter.size(); at += 50) {
    const std::string bytes = logAfter.substr(at, 50);
    const LogEntry e = parseLog(bytes).at(0);
    SCOPED_TRACE(e.key);
    ++seen[e.key];
    const int node = std::stoi(e.key.substr(7));
    if (node <= kFailingNodes) {
      if (entryBefore.contains(e.key)) {
        EXPECT_EQ(vt::hex(bytes), vt::hex(entryBefore[e.key]));
      } else {
        // A first visit's entry that others were appended behind stays as a
        // fresh entry, which grants as a missing one does.
        EXPECT_EQ(vt::hex(bytes), vt::hex(logEntryBytes(LogEntry{e.key})));
      }
    } else {
      EXPECT_EQ(e.playsToday, kRunsPerNode);
      EXPECT_EQ(e.totalPlays, (entryBefore.contains(e.key) ? 40 + node : 0) + kRunsPerNode);
      EXPECT_EQ(e.lastMonth, before.month);
      EXPECT_EQ(e.lastDay, before.day);
    }
  }
  for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << key;
  for (int node = 1; node <= kNodes; ++node) {
    if (node == 4) continue;
    EXPECT_EQ(seen.count("Caller " + std::to_string(node)), 1u) << node;
  }
  // The entries that were there before keep their places.
  ASSERT_GE(logAfter.size(), logBefore.size());
  for (std::size_t at = 0; at < logBefore.size(); at += 50) {
    const std::string key = parseLog(logBefore.substr(at, 50)).at(0).key;
    EXPECT_EQ(parseLog(logAfter.substr(at, 50)).at(0).key, key);
  }

  int givenBack = 0, missingDirectory = 0;
  for (const std::string& l : lines(vt::readFile(runLog))) {
    givenBack += l.find("warning=\"the play is given back: the door never started\"") != std::string::npos;
    missingDirectory += l.find("note=\"the directory " + inst.host("gone") + "/DROP does not exist") != std::string::npos;
  }
  EXPECT_EQ(givenBack, kFailingNodes * kRunsPerNode);
  EXPECT_EQ(missingDirectory, kFailingNodes * kRunsPerNode);
}

// Every node's door runs its own batch while the others run theirs: each batch
// waits until all nodes of the round have started theirs before it ends.
TEST(RunnerNodes, ConcurrentDoorsRunEachNodesOwnBatchOncePerEntry) {
  constexpr int kRounds = 3;
  Installation inst;
  ASSERT_TRUE(vt::fileExists(Installation::contribComspec())) << Installation::contribComspec();
  const std::string ran = inst.host("ran.txt");
  const std::string barrier = inst.host("barrier.sh");
  const std::string calls = inst.host("comspec-calls.txt");
  const std::string wrapper = inst.host("comspec-wrap.sh");
  vt::writeFile(ran, "");
  // Waits until ran.txt holds as many start lines as VELGATE_TEST_WANT says. The 1000 sleeps of
  // 0.01 s cap the wait at about 10 seconds, so a node that never starts shows up as lines out of
  // order and not as eight runners killed at the time limit.
  vt::writeFile(barrier,
                "#!/bin/sh\n"
                "i=0\n"
                "while [ \"$(grep -c start '" + ran + "')\" -lt \"$VELGATE_TEST_WANT\" ] && [ $i -lt 1000 ]; do\n"
                "  sleep 0.01; i=$((i+1))\n"
                "done\n");
  // Notes the node and the batch's path, then becomes the contributed interpreter with the same
  // arguments, so the batch is really executed.
  vt::writeFile(wrapper, "#!/bin/sh\n"
                         "echo \"$VELGATE_TEST_NODE $2\" >> '" + calls + "'\n"
                         "exec '" + Installation::contribComspec() + "' \"$@\"\n");
  chmod(wrapper.c_str(), 0755);

  DoorRecord d = openDoor("PARTY");
  d.directExec = 1;
  // The variable is expanded by the batch's shell and not here, so one door record serves all
  // nodes and each writes its own number.
  d.commands[0] = "echo start $VELGATE_TEST_NODE >> " + ran;
  d.commands[2] = "sh " + barrier;
  d.commands[5] = "echo end $VELGATE_TEST_NODE >> " + ran;
  // The command contains the temporary directory's path, so a long one could push it beyond what a
  // command slot holds. It is better noticed here than as a truncated command.
  ASSERT_LE(d.commands[0].size(), 127u);
  inst.writeDoors({d});
  std::vector<std::string> programDirs;
  for (int node = 1; node <= kNodes; ++node) programDirs.push_back(inst.addNode(node, nodeCaller(node)));

  for (int round = 1; round <= kRounds; ++round) {
    std::vector<int> codes(kNodes, -1);
    std::vector<std::thread> threads;
    for (int node = 1; node <= kNodes; ++node) {
      threads.emplace_back([&, node, round] {
        RunOptions o;
        o.programDirectory = programDirs[static_cast<std::size_t>(node - 1)];
        // ran.txt is not emptied between rounds, so the number to wait for grows with them: 8, 16,
        // 24.
        o.env = {{"COMSPEC", wrapper},
                 {"VELGATE_TEST_NODE", std::to_string(node)},
                 {"VELGATE_TEST_WANT", std::to_string(kNodes * round)}};
        // Each thread writes one element of its own in a vector that keeps its size, so no lock is
        // needed.
        codes[static_cast<std::size_t>(node - 1)] =
            inst.run({std::to_string(node), "0", "1", "1", "PARTY"}, o).exitCode;
      });
    }
    for (std::thread& t : threads) t.join();
    for (int node = 1; node <= kNodes; ++node)
      EXPECT_EQ(codes[static_cast<std::size_t>(node - 1)], 0) << "round " << round << " node " << node;
  }

  // Round after round: all eight starts, then all eight ends (the barrier held
  // every batch until the last node had started its own).
  std::vector<std::string> lines;
  {
    std::istringstream in(vt::readFile(ran));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 * kNodes * kRounds)) << vt::readFile(ran);
  std::map<std::string, int> count;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool startHalf = (i / static_cast<std::size_t>(kNodes)) % 2 == 0;
    EXPECT_TRUE(lines[i].starts_with(startHalf ? "start " : "end ")) << "line " << i << ": " << lines[i];
    ++count[lines[i]];
  }
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_EQ(count["start " + std::to_string(node)], kRounds) << node;
    EXPECT_EQ(count["end " + std::to_string(node)], kRounds) << node;
  }

  // Each node ran its own batch, under its own name.
  std::istringstream in(vt::readFile(calls));
  int callCount = 0;
  for (std::string l; std::getline(in, l); ++callCount) {
    std::size_t blank = l.find(' ');
    ASSERT_NE(blank, std::string::npos) << l;
    char name[32];
    // The batch name is rebuilt from the node noted in front of the blank: node 3 must have been
    // given a path ending in /dr00003$.bat.
    std::snprintf(name, sizeof name, "/dr%05d$.bat", std::atoi(l.substr(0, blank).c_str()));
    EXPECT_TRUE(l.ends_with(name)) << l;
  }
  EXPECT_EQ(callCount, kNodes * kRounds);
  EXPECT_TRUE(inst.batchesLeft().empty());
  EXPECT_EQ(inst.timesOpened(), kNodes * kRounds);
}

// ===========================================================================
// The run log: one line per run and per warning, for the sysop; the screens
// and files stay as they are.

// Every line starts with the time, the program and its process number.
::testing::AssertionResult isLogLine(const std::string& line) {
  // Static, so the pattern is compiled once and not again for each of the 160 lines of the shared
  // log.
  static const std::regex head(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d velgate\[\d+\] .*)");
  if (std::regex_match(line, head)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not a log line: " << line;
}

struct LoggedCase {
  const char* what;
  void (*setup)(Installation&);
  std::vector<std::string> args;
  int code;
  // Pieces of the run's line, in order; "$V" stands for the Velgate directory,
  // "$M" for the Maximus directory and "$C" for drive C:, as host paths.
  std::vector<std::string> pieces;
};

const LoggedCase kLoggedCases[] = {
    {"granted", standardDoor, kEnter, 0,
     {" node=1 door=TESTDOOR caller=\"Test Caller\" minutes=30 outcome=granted exit=0"}},
    {"four arguments", standardDoor, {"1", "0", "1", "1"}, 1,
     {"] outcome=failed exit=1 message=\"Error in the Xtern_Dos command line \"",
      " note=\"4 arguments given, 5 wanted: NODE BAUD PORT USER DOORNAME\""}},
    {"no Velgate.cfg",
     [](Installation& inst) {
       standardDoor(inst);
       std::remove((inst.velgateDir() + "/Velgate.cfg").c_str());
     },
     kEnter, 4,
     {" node=1 door=TESTDOOR outcome=failed exit=4",
      " message=\"An I/O error has occured trying to read/write the file :Velgate.cfg\"",
      " path=$V/Velgate.cfg error=\"No such file or directory\"",
      " note=\"Velgate.cfg is read from the directory of the program file\""}},
    {"no lastuser.bbs",
     [](Installation& inst) {
       standardDoor(inst);
       std::remove((inst.maximusDir() + "/lastuser.bbs").c_str());
     },
     kEnter, 2,
     {" outcome=failed exit=2 message=\"Lastuser.bbs file not found\" path=$M/lastuser.bbs "
      "error=\"No such file or directory\" note=\"the Maximus directory is line 4 of Velgate.cfg: c:\\\\max\\\\\""}},
    {"lastuser.bbs shorter than one record",
     [](Installation& inst) {
       standardDoor(inst);
       vt::writeFile(inst.maximusDir() + "/lastuser.bbs", callerRecordBytes(Caller{}).substr(0, 100));
     },
     kEnter, 100, {" outcome=failed exit=100 message=\"Runtime error 100 at $M/lastuser.bbs.\" path=$M/lastuser.bbs"}},
    {"no doors.lck", [](Installation&) {}, kEnter, 1,
     {" caller=\"Test Caller\" outcome=failed exit=1",
      " path=$V/doors.lck error=\"No such file or directory\" note=\"the Velgate directory is line 5 of Velgate.cfg: "
      "C:\\\\MAX\\\\VELGATE\\\\\""}},
    {"door not configured", standardDoor, {"1", "0", "1", "1", "nosuchdoor"}, 1,
     {" door=NOSUCHDO caller=\"Test Caller\" outcome=failed exit=1",
      " message=\"Door NOSUCHDO is not configured, Run Velconf\" path=$V/doors.lck",
      " note=\"no door record of that name (names are stored in upper case)\""}},
    {"text drop file cannot be created",
     [](Installation& inst) {
       DoorRecord d = openDoor("TESTDOOR");
       d.doorMode = static_cast<std::uint8_t>(DropFileKind::Callinfo);
       d.outputFile = "C:\\NOWHERE\\CALLINFO.BBS";
       inst.writeDoors({d});
     },
     kEnter, 3,
     {" outcome=failed exit=3", " path=$C/NOWHERE/CALLINFO.BBS error=\"No such file or directory\"",
      " note=\"the directory $C/NOWHERE does not exist (written first to $C/NOWHERE/dp00001$.tmp)\""}},
    {"run batch name taken by a directory",
     [](Installation& inst) {
       DoorRecord d = openDoor("TESTDOOR");
       d.directExec = 1;
       d.commands[0] = "echo hello";
       inst.writeDoors({d});
       vt::makeDirs(inst.velgateDir() + "/dr00001$.bat/inside");
     },
     kEnter, 1,
     {" outcome=failed exit=1 message=\"Error Creating Run Batch file\" path=$V/dr00001$.bat error=\"File exists\""}},
    {"door mode 7",
     [](Installation& inst) {
       DoorRecord d = openDoor("TESTDOOR");
       d.doorMode = 7;
       inst.writeDoors({d});
     },
     kEnter, 200, {" outcome=failed exit=200 note=\"the door's drop-file kind is 7, none of 0 to 4"}},
};

// Replaces every occurrence of a mark and searches from the front each time. This ends only
// because the paths put in hold no mark themselves. The $ in dr00001$.bat is followed by a full
// stop and stays as it is.
std::string withPaths(std::string piece, const Installation& inst) {
  for (auto [mark, path] : {std::pair{"$V", inst.velgateDir()}, std::pair{"$M", inst.maximusDir()},
                            std::pair{"$C", inst.host("c")}})
    for (std::size_t at; (at = piece.find(mark)) != std::string::npos;) piece.replace(at, 2, path);
  return piece;
}

TEST(RunnerLog, EveryOutcomeGivesOneLineWithWhatFailedAndWhere) {
  for (const LoggedCase& c : kLoggedCases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    c.setup(inst);
    const std::string log = inst.host("velgate.log");
    RunResult r = inst.run(c.args, withEnv({{"VELGATE_LOG", log}}));
    EXPECT_EQ(r.exitCode, c.code) << describe(r);
    std::vector<std::string> got = lines(vt::readFile(log));
    // A failure after the grant, before the door started, gives the play back
    // and says so first.
    static const std::set<std::string_view> kGivenBack = {"text drop file cannot be created",
                                                          "run batch name taken by a directory", "door mode 7"};
    const bool givenBack = kGivenBack.contains(c.what);
    ASSERT_EQ(got.size(), givenBack ? 2u : 1u) << vt::readFile(log);
    if (givenBack) {
      EXPECT_NE(got[0].find(" warning=\"the play is given back: the door never started\""), std::string::npos)
          << got[0];
    }
    const std::string& runLine = got.back();
    EXPECT_TRUE(isLogLine(runLine));
    std::size_t at = 0;
    for (const std::string& raw : c.pieces) {
      std::string piece = withPaths(raw, inst);
      std::size_t found = runLine.find(piece, at);
      EXPECT_NE(found, std::string::npos) << "wanted " << piece << "\nin " << runLine;
      if (found != std::string::npos) at = found + piece.size();
    }
    // The caller never sees any of it, and the screen stays the screen.
    EXPECT_EQ(r.output, "");
  }
}

// A caller named by VELGATE_CALLER that cannot be read: the log names the host
// file tried (the node put in) or says that the setting is not understood.
TEST(RunnerLog, ACallerFromTheHostBbsThatCannotBeReadIsNamed) {
  struct Case {
    const char* what;
    std::string setting;  // "$C" for drive C: as a host path
    std::string piece;
  };
  // In the first case the path field has node 3 put in for %n, while the note quotes the setting
  // as it was given.
  const Case cases[] = {
      {"missing file", "door32:$C/sbbs/node%n/door32.sys",
       " outcome=failed exit=2 message=\"Lastuser.bbs file not found\" path=$C/sbbs/node3/door32.sys "
       "error=\"No such file or directory\" note=\"the caller file named by VELGATE_CALLER: $C/sbbs/node%n/door32.sys\""},
      {"setting not understood", "telnet:/sbbs/door32.sys",
       " outcome=failed exit=2 message=\"Lastuser.bbs file not found\" note=\"VELGATE_CALLER=telnet:/sbbs/door32.sys is "
       "not understood: it takes door32:PATH, doorsys:PATH or dorinfo:PATH\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    standardDoor(inst);
    const std::string log = inst.host("velgate.log");
    RunResult r = inst.run({"3", "0", "1", "1", "TESTDOOR"},
                           withEnv({{"VELGATE_LOG", log}, {"VELGATE_CALLER", withPaths(c.setting, inst)}}));
    EXPECT_EQ(r.exitCode, 2) << describe(r);
    std::vector<std::string> got = lines(vt::readFile(log));
    ASSERT_EQ(got.size(), 1u) << vt::readFile(log);
    EXPECT_TRUE(isLogLine(got[0]));
    EXPECT_NE(got[0].find(withPaths(c.piece, inst)), std::string::npos) << got[0];
    EXPECT_EQ(r.output, "");
  }
}

TEST(RunnerLog, ARefusalTellsWhenTheCallerMayComeBack) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.playsPerDay = 1;
  inst.writeDoors({d});
  const std::string log = inst.host("velgate.log");
  const Today before = today();
  EXPECT_EQ(inst.run(kEnter, withEnv({{"VELGATE_LOG", log}})).exitCode, 0);
  RunResult r = inst.run(kEnter, withEnv({{"VELGATE_LOG", log}}));
  if (!today().sameDay(before)) GTEST_SKIP() << "midnight passed during the runs";
  EXPECT_EQ(r.exitCode, 1) << describe(r);
  std::vector<std::string> got = lines(vt::readFile(log));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].find(" outcome=granted exit=0"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find(" node=1 door=TESTDOOR caller=\"Test Caller\" again=\"Tomorrow at 00:00 hrs\" "
                        "outcome=refused exit=1"),
            std::string::npos)
      << got[1];
  expectStatusScreen(r.screen, "** Locked **", "Test Caller", "TESTDOOR", "1");
}

// A mistyped line and a door whose commands cannot run are warned of; the
// entry itself goes as it went before, but costs the caller nothing.
TEST(RunnerLog, AMistypedLineAndAMissingComspecAreWarnedOfAndTheDoorCostsNothing) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.directExec = 1;
  d.commands[0] = "echo one";
  d.commands[3] = "echo two";
  inst.writeDoors({d});
  const std::string log = inst.host("velgate.log");
  RunResult r = inst.run(kEnter, withEnv({{"VELGATE_LOG", log}, {"VELGATE_LINE", "telnet"}, {"COMSPEC", std::nullopt}}));
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  expectStatusScreen(r.screen, "Opened", "Test Caller", "TESTDOOR", "1");
  EXPECT_TRUE(inst.batchesLeft().empty());
  EXPECT_TRUE(inst.comspecCalls().empty());
  std::vector<std::string> got = lines(vt::readFile(log));
  ASSERT_EQ(got.size(), 4u) << vt::readFile(log);
  for (const std::string& l : got) EXPECT_TRUE(isLogLine(l));
  EXPECT_NE(got[0].find("] warning=\"VELGATE_LINE=telnet is none of /dev/DEVICE, fd:N, stdio, tcp:HOST:PORT or none\" "
                        "note=\"no caller line: the entry is a local logon, nothing reaches the caller\""),
            std::string::npos)
      << got[0];
  EXPECT_NE(got[1].find(" warning=\"COMSPEC is not set: the door's commands were not run\" "
                        "note=\"2 command lines in the run batch\""),
            std::string::npos)
      << got[1];
  EXPECT_NE(got[2].find(" warning=\"the play is given back: the door never started\""), std::string::npos) << got[2];
  EXPECT_NE(got[3].find(" outcome=granted exit=0"), std::string::npos) << got[3];

  // A COMSPEC that is no program: still started (and failing) as before, and named.
  const std::string notAProgram = inst.host("comspec.txt");
  vt::writeFile(notAProgram, "not a program");
  std::remove(log.c_str());
  r = inst.run(kEnter, withEnv({{"VELGATE_LOG", log}, {"COMSPEC", notAProgram}}));
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  got = lines(vt::readFile(log));
  ASSERT_EQ(got.size(), 3u) << vt::readFile(log);
  EXPECT_NE(got[0].find(" warning=\"COMSPEC cannot be run: the door's commands do nothing\" path=" + notAProgram +
                        " error=\"Permission denied\""),
            std::string::npos)
      << got[0];
  EXPECT_NE(got[1].find(" warning=\"the play is given back: the door never started\""), std::string::npos) << got[1];
  EXPECT_EQ(inst.timesOpened(), 0);
}

// Door settings that cannot do what the sysop meant are warned of, between
// the decision and the run's own line; the entry goes as before. A run in
// drive C:'s directories, so that the root of the current drive is C:\.
TEST(RunnerLog, SettingsThatCannotWorkAreWarnedOf) {
  struct Case {
    const char* what;
    void (*door)(DoorRecord&);
    std::string cwd;  // below drive C:
    std::string warning;  // "$C" for drive C:'s host directory
    std::string file;     // the drop file it wrote, below drive C:
  };
  const Case cases[] = {
      {"commands under No Exec",
       [](DoorRecord& d) {
         d.commands[0] = "./game -n 1";
         d.commands[2] = "cd ..";
       },
       "MAX", " warning=\"the door's commands never run: its Direct Exec is \\\"No Exec\\\"\" note=\"2 command lines; "
       "velconf's Direct Exec \\\"Yes\\\" has the runner run them\"",
       "DOORS/DORINFO1.DEF"},
      {"empty Output File", [](DoorRecord& d) { d.outputFile = ""; }, "MAX",
       " warning=\"the door's Output File is empty: the drop file was written to the directory $C/\" "
       "path=$C/DORINFO1.DEF note=\"Output File \\\"\\\"\"",
       "DORINFO1.DEF"},
      {"relative Output File",
       [](DoorRecord& d) {
         d.doorMode = static_cast<std::uint8_t>(DropFileKind::Wwiv);
         d.outputFile = "DOORS\\CHAIN.TXT";
       },
       "", " warning=\"the door's Output File is a relative path: the drop file was written to the directory $C/DOORS/\" "
       "path=$C/DOORS/CHAIN.TXT",
       "DOORS/CHAIN.TXT"},
      {"a command the interpreter cannot run",
       [](DoorRecord& d) {
         d.directExec = 1;
         d.commands[0] = "NoSuchDoorProgram --node 1";
       },
       "MAX", " warning=\"the command interpreter could not run a door command (exit 127)\" path=$S "
       "note=\"the door's commands: NoSuchDoorProgram --node 1\"",
       "DOORS/DORINFO1.DEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    DoorRecord d = openDoor("TESTDOOR");
    c.door(d);
    inst.writeDoors({d});
    const std::string log = inst.host("velgate.log");
    RunOptions o = withEnv({{"VELGATE_LOG", log}, {"COMSPEC", Installation::contribComspec()}});
    o.workingDirectory = inst.host("c/" + c.cwd);
    RunResult r = inst.run(kEnter, o);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_TRUE(vt::fileExists(inst.host("c/" + c.file))) << c.file;
    std::vector<std::string> got = lines(vt::readFile(log));
    ASSERT_EQ(got.size(), 2u) << vt::readFile(log);
    std::string wanted = c.warning;
    for (auto [mark, path] : {std::pair{"$C", inst.host("c")}, std::pair{"$S", Installation::contribComspec()}})
      for (std::size_t at; (at = wanted.find(mark)) != std::string::npos;) wanted.replace(at, 2, path);
    EXPECT_NE(got[0].find(" node=1 door=TESTDOOR caller=\"Test Caller\" minutes=30" + wanted), std::string::npos)
        << "wanted " << wanted << "\nin " << got[0];
    EXPECT_NE(got[1].find(" outcome=granted exit=0"), std::string::npos) << got[1];
    EXPECT_EQ(inst.timesOpened(), 1);  // the door ran, or is the BBS's to start
  }
}

// A BBS that runs its doors on standard input and output: the caller owns
// them, so without VELGATE_LOG the lines go to standard error, and none of
// them to the caller.
TEST(RunnerLog, OnStdioTheLinesGoToStandardErrorAndNeverToTheCaller) {
  Installation inst;
  standardDoor(inst);
  RunOptions o = withEnv({{"VELGATE_LINE", "stdio"}});
  // By default run() joins standard error to the output file, and the test could not tell what
  // reached the caller from what went to the log.
  o.errorPath = inst.host("stderr.txt");
  RunResult r = inst.run({"1", "0", "1", "1", "NOSUCH"}, o);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "");  // the caller's line: no message, no log line
  std::vector<std::string> got = lines(vt::readFile(o.errorPath));
  ASSERT_EQ(got.size(), 1u) << vt::readFile(o.errorPath);
  EXPECT_TRUE(isLogLine(got[0]));
  EXPECT_NE(got[0].find(" message=\"Door NOSUCH is not configured, Run Velconf\""), std::string::npos) << got[0];
}

// The runners of several nodes share one log; each line is whole.
TEST(RunnerLog, NodesSharingOneLogLoseNoLine) {
  constexpr int kRunsPerNode = 20;
  Installation inst;
  inst.writeDoors({openDoor("CROWD")});
  const std::string log = inst.host("shared.log");
  std::vector<std::thread> threads;
  for (int node = 1; node <= kNodes; ++node) {
    std::string dir = inst.addNode(node, nodeCaller(node));
    // dir and node are copied because they end with this turn of the loop. inst outlives the
    // threads, which are joined below, and is shared by reference.
    threads.emplace_back([&inst, dir, node, log] {
      RunOptions o = fromDirectory(dir);
      o.env = {{"VELGATE_LOG", log}};
      for (int i = 0; i < kRunsPerNode; ++i)
        inst.run({std::to_string(node), "0", "1", "1", "CROWD"}, o);
    });
  }
  for (auto& t : threads) t.join();
  std::vector<std::string> got = lines(vt::readFile(log));
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kNodes * kRunsPerNode));
  std::map<int, int> perNode;
  for (const std::string& l : got) {
    ASSERT_TRUE(isLogLine(l));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(l, m, std::regex(R"re( node=(\d+) door=CROWD caller="Caller (\d+)" minutes=30 outcome=granted exit=0$)re")))
        << l;
    // The first number is the node, the second comes from the caller's name. They differ if the
    // parts of two runners' lines were mixed, and the pattern's end mark turns down a line with a
    // second one stuck to it.
    EXPECT_EQ(m[1], m[2]);
    ++perNode[std::stoi(m[1])];
  }
  for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(perNode[node], kRunsPerNode) << node;
}

// The stream console (no terminal): the status screen's rows as the screen
// shows them, labels and values together, and the door's output on lines of its own.
TEST(RunnerStream, TheStatusScreenComesAsItsRowsAndTheDoorStartsOnANewLine) {
  Installation inst;
  DoorRecord d = openDoor("TESTDOOR");
  d.directExec = 1;
  d.commands[0] = "echo DOOR SAYS HELLO";
  inst.writeDoors({d});
  RunResult r = inst.run(kEnter, withEnv({{"VELGATE_CONSOLE", "stream"},
                                          {"COMSPEC", Installation::contribComspec()}}));
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  const std::string& out = r.output;
  // The stream console writes its rows as UTF-8 text. Finding label and value in one row shows
  // that the row was put out when complete and not piece by piece as it was drawn.
  EXPECT_NE(out.find("\u2551   Username     : Test Caller     \u2502   Door Name    :   TESTDOOR       \u2551\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\u2551   Door Status  : Opened          \u2502   Time Per Day :   32767          \u2551\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\u2551   Last Time on : "), std::string::npos) << out;
  // The line ends on both sides show that the door's text neither continues the last row of the
  // panel nor has anything behind it on its line.
  EXPECT_NE(out.find("\nDOOR SAYS HELLO\n"), std::string::npos) << out;
  // The screen file is the screen, cell for cell, as before.
  expectStatusScreen(r.screen, "Opened", "Test Caller", "TESTDOOR", "1");
}


// ===========================================================================
// The BBS hangs up: SIGHUP (a dropped connection) or SIGTERM (the node shut
// down) while the door runs. The door and everything it started end, the run
// log has the run with outcome "hang-up", no run batch is left, the runner ends
// with the lost-carrier code, and the node's next entry works as usual.

// Until `path` holds a line, at most 10 s.
std::string waitForFile(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    std::string text = vt::readFile(path);
    if (text.find('\n') != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

bool groupGone(pid_t group) {
  for (int i = 0; i < 400; ++i) {
    if (kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(RunnerHangUp, TheDoorsGroupEndsAndTheRunIsLogged) {
  struct Case {
    const char* what;
    int signal;
    bool socket;  // fd:N on a socket, else stdio
  };
  const Case cases[] = {{"SIGHUP on fd:N", SIGHUP, true},
                        {"SIGTERM on fd:N", SIGTERM, true},
                        {"SIGHUP on stdio", SIGHUP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    ASSERT_TRUE(vt::fileExists(Installation::contribComspec())) << Installation::contribComspec();
    const std::string groupFile = inst.recordDir() + "/door.group";
    DoorRecord d = openDoor("TESTDOOR");
    d.directExec = 1;
    // The door starts a program of its own, in its group, and waits for it.
    d.commands[0] = "sh -c 'cut -d\" \" -f5 /proc/$$/stat > " + groupFile + "; exec sleep 60'";
    inst.writeDoors({d});
    const std::string log = inst.host("velgate.log");
    vt::writeFile(inst.host("stdin"), "");

    auto entry = [&](bool hangUp) {
      CallerConnection line;
      RunOptions o = c.socket ? onLine(line.handOver()) : RunOptions{};
      if (!c.socket) {
        close(line.handOver());  // unused: the caller is standard input and output
        o.inputPath = inst.host("stdin");
      }
      o.env = {{"COMSPEC", Installation::contribComspec()},
               {"VELGATE_LOG", log},
               {"VELGATE_LINE", c.socket ? "fd:" + std::to_string(kLineFdInRunner) : std::string("stdio")}};
      std::thread signaller;
      if (hangUp)
        o.started = [&](pid_t runner) {
          signaller = std::thread([&, runner] {
            if (!waitForFile(groupFile).empty()) kill(runner, c.signal);
          });
        };
      RunResult r = inst.run(kEnter, o);
      if (signaller.joinable()) signaller.join();
      return r;
    };

    const auto started = std::chrono::steady_clock::now();
    RunResult r = entry(true);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, 129) << describe(r);
    const std::string group = waitForFile(groupFile);
    ASSERT_FALSE(group.empty());
    EXPECT_TRUE(groupGone(static_cast<pid_t>(std::stol(group)))) << "the door's group " << group << " still stands";
    EXPECT_EQ(inst.batchesLeft(), std::vector<std::string>{});
    std::vector<std::string> got = lines(vt::readFile(log));
    ASSERT_EQ(got.size(), 1u) << vt::readFile(log);
    EXPECT_NE(got[0].find(" door=TESTDOOR caller=\"Test Caller\" minutes=30 signal=" +
                          std::string(c.signal == SIGHUP ? "SIGHUP" : "SIGTERM") + " outcome=hang-up exit=129"),
              std::string::npos)
        << got[0];
    EXPECT_EQ(inst.timesOpened(), 1);  // the door ran: the play stands

    // The next entry on the node: a door that ends by itself.
    d.commands[0] = "true";
    inst.writeDoors({d});
    RunResult next = entry(false);
    EXPECT_EQ(next.exitCode, 0) << describe(next);
    EXPECT_EQ(inst.batchesLeft(), std::vector<std::string>{});
    EXPECT_EQ(inst.timesOpened(), 1);  // writeDoors put the count back to the record's
  }
}


// ===========================================================================
// The caller's link, worked out once: whichever file the caller comes from and
// whichever drop files the door gets, every file says the same rate, the same
// local or remote and the same node, and the run log names the caller and the
// node the run used.

TEST(RunnerHostBbs, EveryFileSaysTheSameLinkWhereverTheCallerComesFrom) {
  enum class Source { door32, doorSys, dorinfo, maximus };
  struct Link {
    const char* what;
    std::int64_t rate;
    int commType;  // DOOR32.SYS line 1 as the BBS writes it, and as Velgate's says it
    const char* line;  // VELGATE_LINE: none, stdio, or a socket (fd:N)
  };
  const Link links[] = {{"local", 0, 0, "none"}, {"serial 38400", 38400, 1, "stdio"},
                        {"telnet 115200", 115200, 2, "fd"}};
  const std::pair<Source, const char*> sources[] = {
      {Source::door32, "door32"}, {Source::doorSys, "doorsys"}, {Source::dorinfo, "dorinfo"}, {Source::maximus, "none"}};
  const char* extras[] = {"", "DOOR.SYS", "DOOR32.SYS"};
  constexpr int kNodeArgument = 3, kDoor32Node = 5;

  for (const auto& [source, sourceName] : sources)
    for (bool compatible : {false, true})
      for (const char* extra : extras)
        for (const Link& link : links) {
          SCOPED_TRACE(std::string(sourceName) + (compatible ? " compatible " : " stored ") + extra + " " + link.what);
          Installation inst;
          inst.writeDoors({openDoor("TESTDOOR")});  // DORINFO into C:\DOORS
          const std::string log = inst.host("velgate.log");
          // The BBS passes its rate on the command line, except a DOOR32.SYS BBS,
          // which passes 0 and says the rate in the file.
          const bool door32 = source == Source::door32;
          const std::int64_t argumentRate = door32 ? 0 : link.rate;
          std::string callerName = "Test Caller";
          EnvChanges env = {{"VELGATE_LOG", log}};
          if (compatible) env["VELGATE_DROPFILES"] = "compatible";
          if (*extra) env["VELGATE_EXTRA_DROPFILES"] = extra;
          const std::string bbsFile = inst.host("bbs/drop.txt");
          vt::makeDirs(inst.host("bbs"));
          switch (source) {
            case Source::door32:
              vt::writeFile(bbsFile, std::to_string(link.commType) + "\r\n9\r\n" + std::to_string(link.rate) +
                                         "\r\nHost BBS\r\n12\r\nReal Name\r\nHandle\r\n50\r\n40\r\n1\r\n" +
                                         std::to_string(kDoor32Node) + "\r\n");
              callerName = "Handle";
              break;
            case Source::doorSys: {
              std::string text;
              for (int n = 1; n <= 36; ++n)
                text += (n == 10 ? std::string("Door Sys") : n == 36 ? std::string("DsHandle") : std::string("0")) + "\r\n";
              vt::writeFile(bbsFile, text);
              callerName = "DsHandle";
              break;
            }
            case Source::dorinfo:
              vt::writeFile(bbsFile, "B\r\nS\r\nO\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nDori\r\nUser\r\nTown\r\n1\r\n50\r\n40\r\n");
              callerName = "Dori User";
              break;
            case Source::maximus: break;
          }
          if (source != Source::maximus) env["VELGATE_CALLER"] = std::string(sourceName) + ":" + bbsFile;

          CallerConnection line;
          RunOptions o;
          if (std::string_view(link.line) == "fd") {
            o = onLine(line.handOver());
          } else {
            close(line.handOver());
            env["VELGATE_LINE"] = link.line;
          }
          o.env = env;
          RunResult r = inst.run({std::to_string(kNodeArgument), std::to_string(argumentRate), "1", "1", "TESTDOOR"}, o);
          ASSERT_EQ(r.exitCode, 0) << describe(r);

          const int node = door32 ? kDoor32Node : kNodeArgument;
          const bool local = link.rate == 0;
          const std::int64_t stored16 = static_cast<std::int16_t>(static_cast<std::uint16_t>(link.rate & 0xFFFF));
          const std::string fileRate = std::to_string(compatible ? link.rate : stored16);
          const std::string dorinfoName = (compatible ? "dorinfo" : "DORINFO") + std::to_string(node) +
                                          (compatible ? ".def" : ".DEF");
          auto own = vt::splitLines(vt::readFile(inst.doorsDir() + "/" + dorinfoName));
          ASSERT_EQ(own.size(), 13u) << dorinfoName << " among " << ::testing::PrintToString(vt::listDir(inst.doorsDir()));
          EXPECT_EQ(own[3], local ? "COM0" : "COM1");
          EXPECT_EQ(own[4], fileRate + " BAUD,N,8,1");
          if (std::string_view(extra) == "DOOR.SYS") {
            auto doorSys = vt::splitLines(vt::readFile(inst.doorsDir() + "/door.sys"));
            ASSERT_EQ(doorSys.size(), 52u);
            EXPECT_EQ(doorSys[0], local ? "COM0:" : "COM1:");
            EXPECT_EQ(doorSys[1], std::to_string(link.rate));  // 38400 and 115200 are FOSSIL rates
            EXPECT_EQ(doorSys[3], std::to_string(node));
            EXPECT_EQ(doorSys[4], std::to_string(link.rate));
          }
          if (std::string_view(extra) == "DOOR32.SYS") {
            auto door32Sys = vt::splitLines(vt::readFile(inst.doorsDir() + "/door32.sys"));
            ASSERT_EQ(door32Sys.size(), 11u);
            EXPECT_EQ(door32Sys[0], std::to_string(link.commType));
            EXPECT_EQ(door32Sys[1], link.commType == 2 ? std::to_string(kLineFdInRunner) : "0");
            EXPECT_EQ(door32Sys[2], std::to_string(link.rate));
            EXPECT_EQ(door32Sys[10], std::to_string(node));
          }
          std::string runLine;
          for (const std::string& l : lines(vt::readFile(log)))
            if (l.find(" outcome=") != std::string::npos) runLine = l;
          const std::string loggedName =
              callerName.find(' ') == std::string::npos ? callerName : "\"" + callerName + "\"";
          EXPECT_NE(runLine.find(" node=" + std::to_string(node) + " door=TESTDOOR caller=" + loggedName + " "),
                    std::string::npos)
              << runLine;
          // The stored DORINFO keeps 16 bits: the sysop is told, and told how to mend it.
          const bool warned = vt::readFile(log).find("does not fit DORINFO") != std::string::npos;
          EXPECT_EQ(warned, !compatible && link.rate > 32767);
          // On standard error too, but never when that is the caller's line (stdio here).
          EXPECT_EQ(r.output.find("does not fit DORINFO") != std::string::npos,
                    warned && std::string_view(link.line) != "stdio")
              << r.output;
        }
}


// ===========================================================================
// VELGATE_LINE=tcp:HOST:PORT: the BBS listens for its door (ENiGMA's socket
// doors) and the runner connects, talks to the caller over the connection and
// hands it on to the door, which finds it in DOOR32.SYS.

// A listener on the loopback that takes one connection and keeps what arrives.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 1) != 0) ADD_FAILURE() << "listen";
    socklen_t size = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) close(fd_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  void acceptOne() {
    reader_ = std::thread([this] {
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      char buf[4096];
      for (ssize_t n; (n = recv(c, buf, sizeof buf, 0)) != 0;)
        if (n > 0) received_.append(buf, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
      close(c);
    });
  }
  // Nobody listens on the port any more: a connection is refused.
  void stop() {
    close(fd_);
    fd_ = -1;
  }
  std::string received() {
    if (reader_.joinable()) reader_.join();
    return received_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread reader_;
  std::string received_;
};

TEST(RunnerTcpLine, TheRunnerConnectsAndTheDoorTalksOnTheSameConnection) {
  Installation inst;
  ASSERT_TRUE(vt::fileExists(Installation::contribComspec())) << Installation::contribComspec();
  DoorRecord d = openDoor("TESTDOOR");
  d.directExec = 1;
  d.commands[0] = "h=$(sed -n 2p c/DOORS/door32.sys | tr -d '\\r')";
  d.commands[1] = "eval \"printf 'door on the connection\\r\\n' >&$h\"";
  inst.writeDoors({d});
  Listener bbs;
  bbs.acceptOne();
  const std::string log = inst.host("velgate.log");
  RunResult r = inst.run({"1", "115200", "0", "1", "TESTDOOR"},
                         withEnv({{"COMSPEC", Installation::contribComspec()},
                                  {"VELGATE_LINE", "tcp:127.0.0.1:" + std::to_string(bbs.port())},
                                  {"VELGATE_EXTRA_DROPFILES", "DOOR32.SYS"},
                                  {"VELGATE_LOG", log}}));
  const std::string got = bbs.received();
  EXPECT_EQ(r.exitCode, 0) << describe(r);
  const std::size_t banner = got.find("N I C E"), door = got.find("door on the connection\r\n");
  ASSERT_NE(banner, std::string::npos) << got;
  ASSERT_NE(door, std::string::npos) << got;
  EXPECT_LT(banner, door);
  auto door32 = vt::splitLines(vt::readFile(inst.doorsDir() + "/door32.sys"));
  ASSERT_EQ(door32.size(), 11u);
  EXPECT_EQ(door32[0], "2");
  EXPECT_EQ(door32[2], "115200");
  EXPECT_EQ(inst.timesOpened(), 1);
}

TEST(RunnerTcpLine, ARefusedConnectionEndsTheRunBeforeAnythingIsCounted) {
  Installation inst;
  inst.writeDoors({openDoor("TESTDOOR")});
  Listener bbs;
  const int port = bbs.port();
  bbs.stop();
  const std::string log = inst.host("velgate.log");
  RunResult r = inst.run(kEnter, withEnv({{"VELGATE_LINE", "tcp:127.0.0.1:" + std::to_string(port)},
                                          {"VELGATE_LOG", log}}));
  EXPECT_EQ(r.exitCode, 129) << describe(r);
  const std::string message =
      "No connection to the caller at 127.0.0.1:" + std::to_string(port) + ": Connection refused";
  EXPECT_TRUE(r.screen.contains(message)) << describe(r);
  std::vector<std::string> got = lines(vt::readFile(log));
  ASSERT_EQ(got.size(), 1u) << vt::readFile(log);
  EXPECT_NE(got[0].find(" outcome=failed exit=129 message=\"" + message + "\" note=\"VELGATE_LINE=tcp:127.0.0.1:" +
                        std::to_string(port) + "\""),
            std::string::npos)
      << got[0];
  EXPECT_EQ(inst.timesOpened(), 0);
  EXPECT_FALSE(vt::fileExists(inst.velgateDir() + "/TESTDOOR.lck"));
}


// ===========================================================================
// The Synchronet recipe, run as the head of contrib/velgate-enter-door prints
// it: the BBS's codes filled in as Synchronet fills them, its DOOR32.SYS and
// DOOR.SYS laid out as it writes them, the wrapper's settings pointed at a
// temporary installation.

struct Recipe {
  std::string label;    // "Synchronet, I/O Method Socket"
  std::vector<std::string> words;  // the command line after the wrapper's name
};

std::vector<Recipe> recipesOf(const std::string& script, std::string_view bbs) {
  std::vector<Recipe> out;
  for (const std::string& line : lines(script)) {
    const std::string head = "#   " + std::string(bbs);
    std::size_t colon = line.find(':');
    if (!line.starts_with(head) || colon == std::string::npos) continue;
    std::istringstream words(line.substr(colon + 1));
    Recipe r{line.substr(4, colon - 4), {}};
    std::string word;
    words >> word;  // the wrapper's own name
    while (words >> word) r.words.push_back(word);
    out.push_back(r);
  }
  return out;
}

std::string synchronetDoor32(bool socket) {
  // Standard I/O: type 0 and handle -1, as Synchronet writes them.
  return std::string(socket ? "2\r\n" + std::to_string(kLineFdInRunner) + "\r\n" : "0\r\n-1\r\n") +
         "38400\r\nSynchronet 3.22a\r\n1\r\nAda Quill\r\nAda Quill\r\n90\r\n60\r\n1\r\n2\r\n";
}

std::string synchronetDoorSys() {
  const char* lines52[] = {
      "COM0:",   "38400", "8",         "2",        "38400",  "Y",        "Y",     "Y",       "Y",
      "Ada Quill", "Lisbon", "555-0100", "555-0100", "",      "90",       "3",     "12/30/26", "3600",
      "60",      "GR",    "24",        "N",        "1",      "1",        "12/31/99", "1",   "X",
      "0",       "0",     "0",         "999999",   "01/01/80", "/sbbs/", "/sbbs/data/", "Sysop", "Ada",
      "00:00",   "Y",     "N",         "Y",        "7",      "0",        "12/30/26", "09:00", "08:00",
      "999",     "0",     "0",         "0",        "",       "0",        "0"};
  std::string text;
  for (const char* l : lines52) text += std::string(l) + "\r\n";
  return text;
}

TEST(RunnerHostBbs, TheSynchronetRecipeAsTheWrapperPrintsIt) {
  const std::string wrapper = Installation::sourceDir() + "/contrib/velgate-enter-door";
  ASSERT_TRUE(vt::fileExists(wrapper)) << wrapper;
  const std::vector<Recipe> recipes = recipesOf(vt::readFile(wrapper), "Synchronet");
  ASSERT_EQ(recipes.size(), 3u);
  for (const Recipe& recipe : recipes) {
    SCOPED_TRACE(recipe.label);
    Installation inst;
    const Today before = today();
    DoorRecord d = openDoor("LORD");
    d.doorMode = static_cast<std::uint8_t>(DropFileKind::Wwiv);
    d.outputFile = "N:\\CHAIN.TXT";
    d.minWait = 45;
    d.playLength = 20;
    inst.writeDoors({d});
    std::remove((inst.maximusDir() + "/lastuser.bbs").c_str());  // no Maximus here
    // Synchronet's node directory, with the file it wrote for this door.
    const std::string nodeDir = inst.host("sbbs/node2/");
    vt::makeDirs(nodeDir);
    const bool socket = std::find(recipe.words.begin(), recipe.words.end(), "fd:%h") != recipe.words.end();
    const bool doorSys = recipe.words.size() > 1 && recipe.words[1].starts_with("doorsys:");
    vt::writeFile(nodeDir + (doorSys ? "DOOR.SYS" : "door32.sys"), doorSys ? synchronetDoorSys() : synchronetDoor32(socket));
    std::vector<std::string> args;
    for (std::string word : recipe.words) {
      for (auto [code, value] : {std::pair<std::string, std::string>{"%#", "2"}, {"%n", nodeDir},
                                 {"%h", std::to_string(kLineFdInRunner)}})
        for (std::size_t at; (at = word.find(code)) != std::string::npos;) word.replace(at, code.size(), value);
      args.push_back(word);
    }
    const std::string log = inst.host("velgate.log");
    vt::writeFile(inst.host("stdin"), "");
    auto enter = [&]() {
      CallerConnection line;
      RunOptions o = socket ? onLine(line.handOver()) : RunOptions{};
      if (!socket) {
        close(line.handOver());
        o.inputPath = inst.host("stdin");
      }
      o.programDirectory = Installation::sourceDir() + "/contrib";
      o.programName = "velgate-enter-door";
      o.env = {{"VELGATE_HOME", inst.velgateDir()},
               {"VELGATE_C", inst.host("c")},
               {"VELGATE_NODES", inst.host("nodes")},
               {"VELGATE_LOG", log},
               {"VELGATE_COMSPEC", Installation::contribComspec()}};
      RunResult r = inst.run(args, o);
      return std::pair{r, line.received()};
    };

    auto [first, firstSeen] = enter();
    ASSERT_EQ(first.exitCode, 0) << describe(first) << vt::readFile(log);
    auto chain = vt::splitLines(vt::readFile(inst.host("nodes/2/CHAIN.TXT")));
    ASSERT_EQ(chain.size(), 23u);
    // The socket form, and DOOR.SYS with the rate on the command line, are a
    // remote caller; Synchronet's standard I/O form says local.
    const bool remote = socket;
    EXPECT_EQ(chain[14], remote ? "1" : "0");
    EXPECT_EQ(chain[15], "1200");  // 20 minutes: the door's play length
    const std::string name = doorSys ? "Ada" : "Ada Quill";
    EXPECT_EQ(chain[1], name);
    if (socket) {
      EXPECT_NE(firstSeen.find("Velgate v1.0"), std::string::npos) << firstSeen;
    }

    auto [second, secondSeen] = enter();
    if (!today().sameDay(before)) GTEST_SKIP() << "midnight passed during the runs";
    EXPECT_EQ(second.exitCode, 1) << describe(second);  // within the 45 minutes' wait
    if (socket) {
      EXPECT_NE(secondSeen.find("You may not pass at this time"), std::string::npos) << secondSeen;
    }
    auto callers = parseLog(vt::readFile(inst.velgateDir() + "/LORD.lck"));
    ASSERT_EQ(callers.size(), 1u);
    EXPECT_EQ(callers[0].key, name);
    EXPECT_EQ(inst.timesOpened(), 1);
    const std::string logText = vt::readFile(log);
    EXPECT_NE(logText.find("caller=" + (doorSys ? name : "\"" + name + "\"") + " minutes=20 outcome=granted exit=0"),
              std::string::npos)
        << logText;
    EXPECT_NE(logText.find("outcome=refused exit=1"), std::string::npos) << logText;
  }
}

}  // namespace
