#include "testkit/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "testkit/testkit.h"

namespace velgate::testing {

namespace {

// A file for one captured stream, kept outside the installation so that the
// test sees only the files the program writes.
std::string captureFile() {
  const char* base = std::getenv("TMPDIR");
  std::string name = std::string(base && *base ? base : "/tmp") + "/velgate-run-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return name;
}

}  // namespace

std::string binDir() {
  const char* bin = std::getenv("VELGATE_BIN");
  return bin ? bin : ".";
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const Launch& launch) {
  const std::string path = program.find('/') == std::string::npos ? binDir() + "/" + program : program;
  const std::string outPath = launch.out == Output::Captured ? captureFile() : std::string();
  const std::string errPath = launch.err == Output::Captured ? captureFile() : std::string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(launch.directory.c_str()) != 0) _exit(126);
    if (launch.inputFromNull) {
      const int in = ::open("/dev/null", O_RDONLY);
      if (in < 0 || ::dup2(in, 0) < 0) _exit(126);
    }
    if (!outPath.empty()) {
      const int out = ::open(outPath.c_str(), O_WRONLY | O_TRUNC);
      if (out < 0 || ::dup2(out, 1) < 0) _exit(126);
    }
    if (launch.err == Output::IntoOut && ::dup2(1, 2) < 0) _exit(126);
    if (!errPath.empty()) {
      const int err = ::open(errPath.c_str(), O_WRONLY | O_TRUNC);
      if (err < 0 || ::dup2(err, 2) < 0) _exit(126);
    }
    for (const auto& [name, value] : launch.env) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    ::execv(path.c_str(), argv.data());
    _exit(127);
  }

  ProgramRun r;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  for (const auto& [file, text] : {std::pair{&outPath, &r.out}, std::pair{&errPath, &r.err}}) {
    if (file->empty()) continue;
    *text = readFile(*file);
    std::remove(file->c_str());
  }
  return r;
}

}  // namespace velgate::testing
