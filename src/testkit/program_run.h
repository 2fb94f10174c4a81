#pragma once
// Starting a built program for an end-to-end test: in a directory of the test's
// installation, with the environment changes the test names on top of its own,
// and its standard streams captured, left to the test, or read from /dev/null.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velgate::testing {

// A value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

enum class Output {
  Captured,  // into ProgramRun::out or ::err
  Inherited,
  IntoOut,   // standard error only: captured with standard output, in order
};

struct Launch {
  std::string directory = ".";
  EnvChanges env;
  bool inputFromNull = true;  // else the test's own standard input
  Output out = Output::Captured;
  Output err = Output::Captured;
};

struct ProgramRun {
  int exitCode = -1;  // -1 when the program did not end by itself
  std::string out, err;
};

// The directory of the built programs (VELGATE_BIN), "." when it is not set.
std::string binDir();

// `program` is a path; one without a slash is taken from binDir(). Waits for
// the program to end.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const Launch& launch);

}  // namespace velgate::testing
