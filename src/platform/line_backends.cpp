#include "platform/line_backends.h"

#include <charconv>

#include "platform/backends.h"
#include "platform/local_screen_line.h"
#include "platform/serial_line.h"
#include "platform/stream_line.h"

namespace velgate {

LineSetting parseLineSetting(std::string_view value) {
  LineSetting s;
  if (value.empty()) return s;
  if (value.front() == '/') {
    s.kind = LineSetting::Kind::serialDevice;
    s.device = std::string(value);
    return s;
  }
  if (value == "stdio") {
    s.kind = LineSetting::Kind::stdio;
    return s;
  }
  if (value.starts_with("fd:")) {
    std::string_view digits = value.substr(3);
    int fd = -1;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() && fd >= 0) {
      s.kind = LineSetting::Kind::inheritedFd;
      s.fd = fd;
      return s;
    }
  }
  s.kind = LineSetting::Kind::none;
  return s;
}

std::unique_ptr<CallerLine> makeCallerLine(const Environment& environment, TextScreen& localScreen) {
  const LineSetting s = parseLineSetting(environment.get("VELGATE_LINE").value_or(""));
  switch (s.kind) {
    case LineSetting::Kind::portSerial: return std::make_unique<SerialLine>(localScreen);
    case LineSetting::Kind::serialDevice: return std::make_unique<SerialLine>(localScreen, s.device);
    case LineSetting::Kind::inheritedFd: return std::make_unique<StreamLine>(localScreen, s.fd, s.fd);
    case LineSetting::Kind::stdio: return std::make_unique<StreamLine>(localScreen, 0, 1);
    case LineSetting::Kind::none: break;
  }
  return std::make_unique<NoCarrierLine>(localScreen);
}

}  // namespace velgate
