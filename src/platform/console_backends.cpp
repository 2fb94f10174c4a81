#include "platform/backends.h"

#include "platform/headless_console.h"

namespace velgate {


std::unique_ptr<Console> makeConsole(const Environment& environment) {
  return std::make_unique<HeadlessConsole>(environment.get("VELGATE_SCREEN").value_or(""));
}


}  // namespace velgate
