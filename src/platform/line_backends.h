#pragma once
// VELGATE_LINE: which connection serves as the caller's line.
//   unset or empty  the serial device of the runner's COM port (/dev/ttyS(n-1))
//   /dev/...        that serial device, whatever the COM port
//   fd:N            an inherited socket, pipe or terminal, descriptor N
//   stdio           standard input (fd 0) and output (fd 1)
//   tcp:HOST:PORT   a connection the runner makes to HOST, PORT, where the BBS
//                   listens for its door (ENiGMA's socket doors)
//   none            no caller line: never a carrier
#include <string>
#include <string_view>

namespace velgate {

struct LineSetting {
  enum class Kind { portSerial, serialDevice, inheritedFd, stdio, tcp, none };
  Kind kind = Kind::portSerial;
  std::string device;  // serialDevice; tcp: the host
  int fd = -1;         // inheritedFd
  int port = 0;        // tcp, 1 to 65535
  bool operator==(const LineSetting&) const = default;
};

// A value that fits none of the forms means no line: guessing a device from a
// mistyped setting could write to whatever file it happens to name.
LineSetting parseLineSetting(std::string_view value);

// Why a value fits none of the forms, for the run log; empty when it fits one
// (the unset and empty settings and "none" included).
std::string lineSettingProblem(std::string_view value);

}  // namespace velgate
