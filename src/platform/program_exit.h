#pragma once
// A foreseen end of a program: the message (if any) goes to the local screen as
// one line and the program ends with the code. Thrown by a program's steps and
// handled by the shared program main (runGuarded), so every program ends alike.
#include <string>

#include "platform/run_log.h"

namespace velgate {

struct ProgramExit {
  int code;
  std::string message;
  bool hasMessage = true;
  // For the run log only, never the screen: the host path tried, the system's
  // error, what the sysop may check.
  FailureDetail detail = {};
};

}  // namespace velgate
