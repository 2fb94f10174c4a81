#include "platform/hangup.h"

#include <signal.h>

#include <cerrno>

namespace velgate {

namespace {

// What a handler may touch: lock-free, async-signal-safe objects only.
volatile sig_atomic_t caughtSignal = 0;
volatile sig_atomic_t doorGroup = 0;

extern "C" void onHangup(int signal) {
  const int savedErrno = errno;
  if (caughtSignal == 0) caughtSignal = signal;
  if (const pid_t group = static_cast<pid_t>(doorGroup); group > 0) ::kill(-group, signal);
  errno = savedErrno;
}

void install(int signal) {
  struct sigaction action {};
  action.sa_handler = onHangup;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for the door or the caller's line returns at once.
  action.sa_flags = 0;
  // Set and asked in one call, a system call less on every entry: a signal the
  // runner was started ignoring (nohup) is ignored again at once. One arriving
  // in between is taken as the hang-up it is.
  struct sigaction old {};
  if (::sigaction(signal, &action, &old) == 0 && old.sa_handler == SIG_IGN) ::sigaction(signal, &old, nullptr);
}

}  // namespace

void catchHangups() {
  install(SIGHUP);
  install(SIGTERM);
}

int hangupSignal() { return caughtSignal; }

void noteCarrierLost() {
  if (caughtSignal == 0) caughtSignal = -1;
}

std::string_view hangupSignalName() {
  switch (caughtSignal) {
    case SIGHUP: return "SIGHUP";
    case SIGTERM: return "SIGTERM";
    default: return {};
  }
}

void resetHangup() { caughtSignal = 0; }

void setHangupGroup(int processGroup) { doorGroup = processGroup; }

}  // namespace velgate
