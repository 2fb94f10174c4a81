#include "platform/program_main.h"

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/backends.h"
#include "platform/headless_console.h"
#include "platform/line_backends.h"
#include "platform/program_exit.h"
#include "platform/run_error.h"

namespace velgate {

int programFaultNumber(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return dos::kHeapOverflow;
  if (dynamic_cast<const std::out_of_range*>(&e) || dynamic_cast<const std::length_error*>(&e) ||
      dynamic_cast<const std::invalid_argument*>(&e))
    return dos::kRangeCheck;
  return dos::kInternalError;
}

namespace {

// The host path and error of a RunError, for the log: a file system's own
// record when its last failure was this file, else what the error carries.
FailureDetail runErrorDetail(System& system, const RunError& e) {
  FileFailure last = system.files.lastFailure();
  if (!last.hostPath.empty() && last.dosPath == e.where())
    return FailureDetail{last.hostPath, last.osError, e.code(), {}};
  return FailureDetail{e.where(), e.osError(), e.code(), {}};
}

int runLogged(System& system, std::vector<std::string> args, ProgramEntry entry) {
  try {
    return entry(system, std::move(args));
  } catch (const ProgramExit& e) {
    if (e.hasMessage) system.screen().writeLine(e.message);
    system.log().failure(e.hasMessage ? e.message : std::string(), e.detail);
    return e.code;
  } catch (const RunError& e) {
    system.screen().writeLine(runtimeErrorReport(e));
    system.log().failure(runtimeErrorReport(e), runErrorDetail(system, e));
    return e.code();
  } catch (const KeyScriptExhausted& e) {
    // The keys ran out while the program still waits for the sysop. The screen
    // is left as it stood at that wait, for the screen file.
    std::fprintf(stderr, "%s\n", e.what());
    system.log().failure(e.what());
    return 255;
  } catch (const std::exception& e) {
    // A fault of the program itself still ends as DOS programs ended: with the
    // report line and a number, never with an abort and a core file.
    RunError report(programFaultNumber(e), e.what());
    system.screen().writeLine(runtimeErrorReport(report));
    system.log().failure(runtimeErrorReport(report));
    return report.code();
  }
}

}  // namespace

int runGuarded(System& system, std::vector<std::string> args, ProgramEntry entry) {
  int code = runLogged(system, std::move(args), entry);
  system.log().end(code);
  return code;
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

std::string programPathOf(const std::string& argument0, const char* searchPath) {
  // DOS hands a program its full path; a POSIX shell passes only the name when
  // it found the program through PATH, so look it up the same way the shell did.
  if (argument0.find('/') != std::string::npos || !searchPath) return argument0;
  std::string_view rest = searchPath;
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate.push_back('/');
    candidate.append(argument0);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return argument0;
}

namespace {

int runMain(int argc, char** argv, ProgramEntry entry, const ProgramInfo* info) {
#ifdef __GLIBC__
  // The heap grows in one step and is not given back piece by piece: a run
  // (the runner's above all) lasts a few milliseconds, and each record file it
  // streams would otherwise cost a brk to take its 64 KiB buffer and another
  // to give it back. Pages never touched take no memory.
  mallopt(M_TOP_PAD, 512 * 1024);
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#endif
  std::vector<std::string> args(argv, argv + argc);
  if (info != nullptr && isInfoRequest(args)) {
    // Before anything else: no console, no files, no log.
    std::string text = infoRequestText(*info, args);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!args.empty()) args[0] = programPathOf(args[0], std::getenv("PATH"));
  ProcessEnvironment environment;
  SystemClock clock(environment.get("VELGATE_PAUSES").value_or("") == "off");
  const std::string name = info != nullptr ? std::string(info->name) : programName(argc, argv);
  const LineSetting lineSetting = parseLineSetting(environment.get("VELGATE_LINE").value_or(""));
  const std::string logSetting = environment.get("VELGATE_LOG").value_or("");
  std::vector<std::string> driveProblems;
  PosixFileSystem files(DosPaths::fromProcess(std::getenv("VELGATE_DRIVES"), &driveProblems));
  PosixProcessRunner processes;
  std::unique_ptr<Console> console;
  std::vector<std::string> consoleNotes;
  // A run without a screen prints its own messages on standard error: the
  // log's lines go to VELGATE_LOG alone then.
  const bool withoutScreen = info != nullptr && info->withoutScreen != nullptr && info->withoutScreen(args);
  try {
    if (withoutScreen) {
      console = std::make_unique<HeadlessConsole>();
    } else {
      ConsoleNeeds needs;
      needs.minimumRows = info != nullptr ? info->minimumRows : TextScreen::kRows;
      needs.fullScreen = info != nullptr && info->fullScreen != nullptr && info->fullScreen(args);
      needs.programName = name;
      console = makeConsole(environment, needs, &consoleNotes);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    if (info != nullptr) {
      RunLog log(name, clock, chooseLogSink(logSetting, false, lineSetting), static_cast<long>(::getpid()));
      log.failure(e.what());
      log.end(kConsoleSetupFailed);
    }
    return kConsoleSetupFailed;
  }
  RunLog log;
  // Kept while the terminal shows the program, written out once it is given back.
  auto afterword = std::make_shared<std::string>();
  bool keepAfterword = false;
  if (info != nullptr) {
    const bool standardErrorFree = standardErrorIsFree(lineSetting);  // asked once, for all three
    keepAfterword = !withoutScreen && wantsTerminalAfterword(logSetting, console->isTerminal(), standardErrorFree);
    RunLog::Sink sink = chooseLogSink(logSetting, console->isTerminal() || withoutScreen, standardErrorFree);
    if (keepAfterword) sink = [afterword](std::string_view line) { afterword->append(line); };
    log = RunLog(name, clock, std::move(sink), static_cast<long>(::getpid()));
    log.setEcho(chooseEchoSink(logSetting, console->isTerminal() || withoutScreen, standardErrorFree));
  }
  // A terminal's note (the built-in description standing in for TERM's) is on
  // standard error already; the log keeps it when it goes to a file.
  if (!(keepAfterword && console->isTerminal()))
    for (const std::string& note : consoleNotes) log.warning(note);
  for (const std::string& problem : driveProblems) log.warning(problem);
  auto line = makeCallerLine(environment, console->screen(), &log);
  System system{clock, environment, files, processes, *console, *line, &log};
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
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
  }
  // A run that went as it should says nothing more; one that failed or
  // warned (more than the run's own line) gives the sysop the log's detail.
  if (keepAfterword && (log.failed() || std::count(afterword->begin(), afterword->end(), '\n') > 1)) {
    const std::string text = terminalAfterword(name, *afterword);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  return rc;
}

}  // namespace

int runProgramMain(int argc, char** argv, ProgramEntry entry, const ProgramInfo& info) {
  return runMain(argc, argv, entry, &info);
}

int runProgramMain(int argc, char** argv, ProgramEntry entry) { return runMain(argc, argv, entry, nullptr); }

}  // namespace velgate
