#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/hangup.h"

namespace velgate {

int unrunnableProgram(const std::string& program) {
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (::access(program.c_str(), X_OK) != 0) return errno;
  return 0;
}

namespace {

// The terminal whose foreground the program holds, if any: a child in a group
// of its own must be given it, or it stops the moment it reads a key.
int foregroundTerminal() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp()) return fd;
  return -1;
}

// tcsetpgrp from a background group raises SIGTTOU unless it is blocked.
void handTerminal(int fd, pid_t group) {
  if (fd < 0) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &ttou, &old);
  ::tcsetpgrp(fd, group);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Whether the caller's connection is gone: hung up or closed by the peer.
bool connectionClosed(int fd) {
  pollfd p{fd, POLLOUT | POLLRDHUP, 0};
  int r;
  while ((r = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  if (r < 0) return true;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
}

bool connectionHasRoom(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int r;
  while ((r = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  return r > 0 && (p.revents & POLLOUT) != 0;
}

// Until the child has ended (the descriptor of the process, where the system
// has them, wakes the wait at once), the watched connection is found gone, or
// a signal comes; at most stepMs.
void waitStep(int processFd, int stepMs) {
  pollfd p{processFd, POLLIN, 0};
  if (processFd >= 0)
    ::poll(&p, 1, stepMs);
  else
    ::poll(nullptr, 0, std::min(stepMs, 20));
}

// Waits for the child; on a hang-up the whole group is ended: the signal is
// passed on (the handler does that too, this covers one caught before the
// group was known), then SIGKILL for what still stands after the grace time.
// The child is reaped only after that, so the group's number cannot be taken
// by another process in between.
// With a watched connection, the connection going counts as a hang-up.
int waitForGroup(pid_t pid, const ChildRun& child) {
  int status = 0;
  int processFd = -1;
  if (child.watchFd >= 0) processFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  using Clock = std::chrono::steady_clock;
  auto lastRoom = Clock::now();
  for (;;) {
    if (child.watchFd >= 0 && hangupSignal() == 0) {
      // Without a signal from the BBS: the connection tells.
      const auto now = Clock::now();
      if (connectionHasRoom(child.watchFd)) lastRoom = now;
      if (connectionClosed(child.watchFd) || now - lastRoom >= std::chrono::milliseconds(child.lineStallLimitMs))
        noteCarrierLost();
    }
    if (int sig = hangupSignal(); sig != 0) {
      if (processFd >= 0) ::close(processFd);
      if (sig < 0) sig = SIGHUP;  // a lost carrier: what a modem's hang-up would send
      ::kill(-pid, sig);
      ::kill(-pid, SIGCONT);
      for (int waited = 0; waited < kHangupGraceMs; waited += 10) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
          break;
        ::poll(nullptr, 0, 10);
      }
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    if (child.watchFd >= 0) {
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) {
        if (processFd >= 0) ::close(processFd);
        return -1;
      }
      constexpr int kLookEveryMs = 250;
      waitStep(processFd, kLookEveryMs);
      continue;
    }
    pid_t done = ::waitpid(pid, &status, 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
  }
  if (processFd >= 0) ::close(processFd);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

}  // namespace

int PosixProcessRunner::run(const ChildRun& child) {
  if (child.program.empty()) return -1;
  std::vector<std::string> argvStore;
  argvStore.push_back(child.program);
  for (const auto& a : child.arguments) argvStore.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = child.environment;
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  // As system() does: Ctrl+C in the door is the door's, not a reason to end
  // the program waiting for it.
  struct sigaction ignore{}, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  const int terminal = child.ownGroup ? foregroundTerminal() : -1;
  pid_t pid = fork();
  if (pid < 0) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return -1;
  }
  if (pid == 0) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (child.ownGroup) {
      // Both sides set the group and the terminal, whichever runs first.
      setpgid(0, 0);
      handTerminal(terminal, getpid());
      // A hang-up caught by the runner must not be handled in here too.
      for (int sig : {SIGHUP, SIGTERM}) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) signal(sig, SIG_DFL);
      }
    }
    if (!child.workingDirectory.empty() && chdir(child.workingDirectory.c_str()) != 0) _exit(127);
    if (child.environment.empty())
      execv(child.program.c_str(), argv.data());
    else
      execve(child.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (child.ownGroup) {
    setpgid(pid, pid);
    handTerminal(terminal, pid);
    setHangupGroup(pid);
    const int rc = waitForGroup(pid, child);
    setHangupGroup(0);
    handTerminal(terminal, getpgrp());
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return rc;
  }
  int status = 0;
  int waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (waited < 0) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

int RecordingProcessRunner::run(const ChildRun& child) {
  runs.push_back(child);
  if (reallyRun_) return PosixProcessRunner().run(child);
  return 0;
}

}  // namespace velgate
