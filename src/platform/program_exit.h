#pragma once
// A foreseen end of a program: the message (if any) goes to the local screen as
// one line and the program ends with the code. Thrown by a program's steps and
// handled by the shared program main (runGuarded), so every program ends alike.
#include <string>

namespace velgate {

struct ProgramExit {
  int code;
  std::string message;
  bool hasMessage = true;
};

}  // namespace velgate
