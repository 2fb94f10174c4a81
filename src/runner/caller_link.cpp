#include "runner/caller_link.h"

namespace velgate {

CallerLink callerLink(std::int64_t rate, const LineSetting& line, int doorHandle) {
  CallerLink link;
  link.rate = rate > 0 ? rate : 0;
  link.local = link.rate == 0;
  switch (line.kind) {
    case LineSetting::Kind::inheritedFd:
      link.commType = 2;
      link.handle = line.fd;
      break;
    case LineSetting::Kind::tcp:
      link.commType = doorHandle >= 0 ? 2 : 0;
      link.handle = doorHandle >= 0 ? doorHandle : 0;
      break;
    case LineSetting::Kind::none: break;
    case LineSetting::Kind::portSerial:
    case LineSetting::Kind::serialDevice:
    case LineSetting::Kind::stdio: link.commType = link.local ? 0 : 1; break;
  }
  return link;
}

void settleCallerLink(System& system, RunState& state) {
  state.link = callerLink(state.link.rate, parseLineSetting(system.environment.get("VELGATE_LINE").value_or("")),
                          system.line.doorHandle());
}

}  // namespace velgate
