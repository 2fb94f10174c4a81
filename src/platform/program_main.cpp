#include "platform/program_main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/backends.h"
#include "platform/headless_console.h"
#include "platform/run_error.h"

namespace velgate {

int runGuarded(System& system, std::vector<std::string> args, ProgramEntry entry) {
  try {
    return entry(system, std::move(args));
  } catch (const RunError& e) {
    system.screen().writeLine(runtimeErrorReport(e));
    return e.code();
  } catch (const KeyScriptExhausted&) {
    // A script that ends while the program still waits for the sysop.
    system.screen().writeLine("Key script ended");
    return 255;
  }
}

namespace {
// Exit code of a console that cannot be set up (a bad key script, no terminal).
constexpr int kConsoleSetupFailed = 255;

std::string programName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "velgate";
  std::string name = argv[0];
  auto slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}
}  // namespace

int runProgramMain(int argc, char** argv, ProgramEntry entry) {
  std::vector<std::string> args(argv, argv + argc);
  SystemClock clock;
  ProcessEnvironment environment;
  FileSystem files(DosPaths::fromProcess(std::getenv("VELGATE_DRIVES")));
  PosixProcessRunner processes;
  std::unique_ptr<Console> console;
  try {
    console = makeConsole(environment);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", programName(argc, argv).c_str(), e.what());
    return kConsoleSetupFailed;
  }
  auto line = makeCallerLine(environment, console->screen());
  System system{clock, environment, files, processes, *console, *line};
  int rc = 0;
  try {
    rc = runGuarded(system, std::move(args), entry);
  } catch (...) {
    // Whatever ends the program, the terminal is given back first.
    console->finish();
    throw;
  }
  try {
    console->finish();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", programName(argc, argv).c_str(), e.what());
  }
  return rc;
}

}  // namespace velgate
