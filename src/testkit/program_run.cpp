/*
 * Runs a program as a child process and gathers how it ended and what it wrote. runProgram turns a
 * Launch into argument and environment arrays and a list of descriptor actions, spawns the child,
 * waits for it and then reads the capture files back. Captured streams go through temporary files,
 * not pipes, so a child with much output cannot stall on a full pipe while the parent only waits.
 * makeRunnerInstallation lays out a directory tree for such runs.
 */
#include "testkit/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "testkit/installation_files.h"
#include "testkit/testkit.h"

extern char** environ;

namespace velgate::testing {

namespace {

// A file for one captured stream, kept outside the installation so that the
// test sees only the files the program writes.
std::string captureFile() {
  const char* base = std::getenv("TMPDIR");
  std::string name = std::string(base && *base ? base : "/tmp") + "/velgate-run-XXXXXX";
  // mkstemp writes the final name over the X's in place and creates the file at once, so parallel
  // runs never share a name. The child opens it again by path; runProgram removes it.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return name;
}

// Builds NAME=value strings sorted by name. Inherited entries come first and the changes go over
// them: with A=1 inherited, a change of A to 2 gives A=2, and nullopt drops A. Entries without '='
// are left out.
std::vector<std::string> environmentOf(const Launch& launch) {
  std::map<std::string, std::string> env;
  if (!launch.cleanEnvironment)
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::size_t eq = entry.find('=');
      if (eq != std::string::npos) env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
  for (const auto& [name, value] : launch.env) {
    if (value) env[name] = *value;
    else env.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// Returns the raw wait status, which the caller takes apart with the W macros. With a time limit
// it polls, since waitpid has no timeout of its own.
int waitFor(pid_t pid, const Launch& launch, bool& timedOut) {
  int status = 0;
  if (!launch.timeLimit) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }
  const auto deadline = std::chrono::steady_clock::now() + *launch.timeLimit;
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return status;
    // Checked after the poll, so a program found ended counts as ended even past the deadline. The
    // waitpid after the kill reaps the child, which would otherwise stay as a zombie.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      timedOut = true;
      return status;
    }
    std::this_thread::sleep_for(pause);
    // Doubles from 100 up to 5000 microseconds (3200 is followed by 5000, not 6400): short
    // programs are noticed quickly, long ones cost few wakeups.
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
}

}  // namespace

std::string binDir() {
  const char* bin = std::getenv("VELGATE_BIN");
  return bin ? bin : ".";
}

bool makeRunnerInstallation(const std::string& driveC) {
  const std::string velgateDir = driveC + "/MAX/VELGATE";
  makeDirs(velgateDir);
  makeDirs(driveC + "/DOORS");
  // symlink also fails when the name exists, so a second call for the same driveC returns false,
  // before the two files are written.
  if (::symlink((binDir() + "/velgate").c_str(), (velgateDir + "/velgate").c_str()) != 0) return false;
  writeFile(velgateDir + "/Velgate.cfg", velgateConfigText("Test BBS", "Sam", "Sysop", "c:\\max", "C:\\MAX\\VELGATE\\"));
  writeFile(driveC + "/MAX/lastuser.bbs", callerRecordBytes({}));
  return true;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const Launch& launch) {
  const std::string path = program.find('/') == std::string::npos ? binDir() + "/" + program : program;
  const std::string outPath = launch.out == Output::Captured ? captureFile()
                              : launch.out == Output::File   ? launch.outFile
                                                             : std::string();
  const std::string errPath = launch.err == Output::Captured ? captureFile()
                              : launch.err == Output::File   ? launch.errFile
                                                             : std::string();

  std::vector<std::string> argText{path};
  argText.insert(argText.end(), args.begin(), args.end());
  // The pointers refer into argText, which must not grow from here on; the same holds for envp and
  // envText.
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = environmentOf(launch);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!launch.input.empty()) posix_spawn_file_actions_addopen(&actions, 0, launch.input.c_str(), O_RDONLY, 0);
  if (!outPath.empty()) posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (launch.out == Output::Discarded) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The child carries out the actions in the order added. Descriptor 1 must have its final target
  // before it is copied to 2.
  if (launch.err == Output::IntoOut) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!errPath.empty()) posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (launch.err == Output::Discarded) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // dup2 onto itself would leave the close-on-exec flag standing: such a
  // descriptor goes over through a copy.
  std::vector<int> copies;
  for (auto [from, to] : launch.descriptors) {
    if (from == to) {
      // A pair (5, 5) is copied to the first free number from 10 up, and dup2 then puts that copy
      // back on 5 without the flag. The pair here is a copy, so launch.descriptors keeps the
      // original number.
      from = ::fcntl(from, F_DUPFD_CLOEXEC, 10);
      copies.push_back(from);
    }
    posix_spawn_file_actions_adddup2(&actions, from, to);
  }
  // Added last, so that relative input and output paths above still count from the test's own
  // directory.
  posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());
  pid_t pid = -1;
  ProgramRun r;
  r.startError = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : copies) ::close(fd);
  for (const auto& [from, to] : launch.descriptors) ::close(from);
  r.started = r.startError == 0;

  if (r.started) {
    if (launch.started) launch.started(pid);
    const int status = waitFor(pid, launch, r.timedOut);
    if (!r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  }
  // Done even when the start failed: the capture file exists since captureFile, and has to be
  // removed either way.
  if (launch.out == Output::Captured) {
    r.out = readFile(outPath);
    std::remove(outPath.c_str());
  }
  if (launch.err == Output::Captured) {
    r.err = readFile(errPath);
    std::remove(errPath.c_str());
  }
  return r;
}

}  // namespace velgate::testing
