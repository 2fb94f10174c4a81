#pragma once
// Starting a built program for an end-to-end test: in a directory of the test's
// installation, with the environment changes the test names on top of its own
// (or on an empty one), its standard streams captured, left to the test, sent
// to files or dropped, and descriptors of the test handed over. The program is
// started with posix_spawn, so that tests may start programs from several
// threads at once.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velgate::testing {

// A value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

enum class Output {
  Captured,  // into ProgramRun::out or ::err
  Inherited,
  Discarded,
  IntoOut,  // standard error only: where standard output goes, in order
  File,     // into Launch::outFile or ::errFile
};

struct Launch {
  std::string directory = ".";
  EnvChanges env{};
  // The environment is `env` alone, not the test's with `env` on top.
  bool cleanEnvironment = false;
  std::string input = "/dev/null";  // empty: the test's own standard input
  Output out = Output::Captured;
  Output err = Output::Captured;
  std::string outFile{}, errFile{};  // with Output::File
  // Descriptors of the test the program gets, each as (the test's, the
  // program's); the test's are closed once the program has them (or failed to
  // start), so that the program alone holds them.
  std::vector<std::pair<int, int>> descriptors{};
  // Called with the program's process once it runs.
  std::function<void(pid_t)> started{};
  // Past it the program is killed and the run counts as timed out.
  std::optional<std::chrono::milliseconds> timeLimit{};
};

struct ProgramRun {
  bool started = false;
  int startError = 0;  // posix_spawn's error when it did not start
  bool timedOut = false;
  int exitCode = -1;  // -1 when the program did not end by itself
  std::string out{}, err{};
};

// The directory of the built programs (VELGATE_BIN), "." when it is not set.
std::string binDir();

// An installation for the built runner on drive C: at `driveC`: C:\MAX\VELGATE
// with a link to the built velgate and Velgate.cfg (Test BBS, sysop Sam Sysop),
// C:\MAX\lastuser.bbs with the test kit's caller, and C:\DOORS. False when
// the link cannot be made.
bool makeRunnerInstallation(const std::string& driveC);

// `program` is a path; one without a slash is taken from binDir(). Waits for
// the program to end.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const Launch& launch);

}  // namespace velgate::testing
