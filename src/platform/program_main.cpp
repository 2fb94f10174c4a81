#include "platform/program_main.h"

#include <cstdlib>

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

int runProgramMain(int argc, char** argv, ProgramEntry entry) {
  std::vector<std::string> args(argv, argv + argc);
  SystemClock clock;
  ProcessEnvironment environment;
  FileSystem files(DosPaths::fromProcess(std::getenv("VELGATE_DRIVES")));
  PosixProcessRunner processes;
  auto console = makeConsole(environment);
  auto line = makeCallerLine(environment, console->screen());
  System system{clock, environment, files, processes, *console, *line};
  int rc = runGuarded(system, std::move(args), entry);
  console->finish();
  return rc;
}

}  // namespace velgate
