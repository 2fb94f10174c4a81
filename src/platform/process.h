#pragma once
// Child processes: the command interpreter named by COMSPEC, run with a DOS
// command tail. Results are never examined by the programs, but returned for tests.
#include <string>
#include <vector>

#include "platform/line_wait.h"

namespace velgate {

struct ChildRun {
  std::string program;                 // host path of the program
  std::vector<std::string> arguments;  // after the program name
  std::vector<std::string> environment;  // "NAME=value"; empty means "inherit"
  std::string workingDirectory;          // host path; empty means "inherit"
  // A process group of its own (with the terminal's foreground, when the program
  // has it), ended whole when a hang-up is caught (see hangup.h): SIGHUP or
  // SIGTERM is passed on, and what is left of the group after kHangupGraceMs
  // gets SIGKILL. run() then returns once the child is gone.
  bool ownGroup = false;
  // With ownGroup: the caller's connection while the child runs. One that
  // hangs up, or takes no byte for lineStallLimitMs while the child has
  // something to send, is a lost carrier (noted as in hangup.h), and the group
  // is ended as on a hang-up. -1: nothing is watched.
  int watchFd = -1;
  int lineStallLimitMs = kLineStallLimitMs;
};

inline constexpr int kHangupGraceMs = 2000;

// 0 when `program` (a host path, or a name the way execv takes it) is a file
// that can be run; otherwise the errno that explains why not (EACCES for a
// file without execute permission or a directory, ENOENT for a missing one).
int unrunnableProgram(const std::string& program);

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs and waits. Returns the exit status, or -1 when the program could not start.
  virtual int run(const ChildRun& child) = 0;
};

class PosixProcessRunner final : public ProcessRunner {
 public:
  int run(const ChildRun& child) override;
};

// Keeps every run for tests, and starts nothing unless told to pass through.
class RecordingProcessRunner final : public ProcessRunner {
 public:
  explicit RecordingProcessRunner(bool reallyRun = false) : reallyRun_(reallyRun) {}
  int run(const ChildRun& child) override;
  std::vector<ChildRun> runs;

 private:
  bool reallyRun_;
};

}  // namespace velgate
