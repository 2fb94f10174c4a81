// The choice of where the run log goes (declared with the other choices in
// backends.h): standard error may be the console or the caller's line.
#include "platform/backends.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/line_backends.h"
#include "platform/run_log.h"

namespace velgate {

// True when log text on standard error cannot land on the caller's line. A closed standard error
// counts as not free, since nothing can be written there.
bool standardErrorIsFree(const LineSetting& line) {
  if (::fcntl(STDERR_FILENO, F_GETFD) < 0) return false;
  switch (line.kind) {
    case LineSetting::Kind::stdio:
      return !sameFileOrDevice(STDERR_FILENO, STDIN_FILENO) && !sameFileOrDevice(STDERR_FILENO, STDOUT_FILENO);
    case LineSetting::Kind::inheritedFd: return !sameFileOrDevice(STDERR_FILENO, line.fd);
    case LineSetting::Kind::serialDevice: {
      // Compares device numbers instead of paths, so a link or a second name for the same terminal
      // still matches. They mean something only for device files, hence the S_ISCHR tests. If
      // either stat fails, standard error counts as free.
      struct stat device {}, err {};
      if (::stat(line.device.c_str(), &device) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return true;
      return !(S_ISCHR(device.st_mode) && S_ISCHR(err.st_mode) && device.st_rdev == err.st_rdev);
    }
    case LineSetting::Kind::portSerial:
    case LineSetting::Kind::tcp:
    case LineSetting::Kind::none: return true;
  }
  return true;
}

// With a log setting, the standard error sink is passed along to the appending sink; without one
// it is the result itself, and may be empty.
RunLog::Sink chooseLogSink(std::string_view logSetting, bool terminalConsole, bool standardErrorFree) {
  RunLog::Sink standardError;
  if (!terminalConsole && standardErrorFree) standardError = standardErrorLogSink();
  if (!logSetting.empty()) return appendingLogSink(std::string(logSetting), std::move(standardError));
  return standardError;
}

// An echo needs a log setting, a console that is not the terminal, and a free standard error.
RunLog::Sink chooseEchoSink(std::string_view logSetting, bool terminalConsole, bool standardErrorFree) {
  if (logSetting.empty() || terminalConsole || !standardErrorFree) return {};
  return standardErrorLogSink();
}

bool wantsTerminalAfterword(std::string_view logSetting, bool terminalConsole, bool standardErrorFree) {
  return logSetting.empty() && terminalConsole && standardErrorFree;
}

RunLog::Sink chooseLogSink(std::string_view logSetting, bool terminalConsole, const LineSetting& line) {
  // A terminal console already rules standard error out, so the descriptors are not examined then.
  return chooseLogSink(logSetting, terminalConsole, terminalConsole || standardErrorIsFree(line));
}

RunLog::Sink chooseEchoSink(std::string_view logSetting, bool terminalConsole, const LineSetting& line) {
  return chooseEchoSink(logSetting, terminalConsole, standardErrorIsFree(line));
}

bool wantsTerminalAfterword(std::string_view logSetting, bool terminalConsole, const LineSetting& line) {
  return wantsTerminalAfterword(logSetting, terminalConsole, standardErrorIsFree(line));
}

}  // namespace velgate
