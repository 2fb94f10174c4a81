/*
 * Starts a child with fork and exec, waits for it, and turns its end into one number. While the
 * parent waits it ignores the keyboard signals, and every path after that puts the saved handlers
 * back. The recording runner keeps a copy of each request and reports 0 unless it was told to pass
 * the run on.
 */
#include "platform/process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace velgate {

int unrunnableProgram(const std::string& program) {
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (::access(program.c_str(), X_OK) != 0) return errno;
  return 0;
}

int PosixProcessRunner::run(const ChildRun& child) {
  if (child.program.empty()) return -1;
  std::vector<std::string> argvStore;
  argvStore.push_back(child.program);
  for (const auto& a : child.arguments) argvStore.push_back(a);
  // The pointers are taken only once the store is complete, since a growing vector would move its
  // strings and leave them dangling.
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
  pid_t pid = fork();
  if (pid < 0) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return -1;
  }
  if (pid == 0) {
    // Ignored signals stay ignored across exec, so the child must restore the handlers before it
    // becomes the program.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (!child.workingDirectory.empty() && chdir(child.workingDirectory.c_str()) != 0) _exit(127);
    if (child.environment.empty())
      execv(child.program.c_str(), argv.data());
    else
      execve(child.program.c_str(), argv.data(), envp.data());
    // Reached only when exec failed; the parent sees 127 as an ordinary exit status.
    _exit(127);
  }
  int status = 0;
  int waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (waited < 0) return -1;
  // A child ended by a signal has no exit status and gives -1.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

int RecordingProcessRunner::run(const ChildRun& child) {
  runs.push_back(child);
  if (reallyRun_) return PosixProcessRunner().run(child);
  return 0;
}

}  // namespace velgate
