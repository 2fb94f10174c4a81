/*
 * Turns the VELGATE_LINE text into the object that carries the caller's line. makeCallerLine reads
 * the variable, has parseLineSetting sort it into a kind with its device, descriptor or port, and
 * builds the matching line. A value that fits no form ends as the kind none; lineSettingProblem
 * words the reason, which goes to the run log as a warning, and the program carries on with a line
 * that has no carrier.
 */
#include "platform/line_backends.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>

#include "platform/backends.h"
#include "platform/local_screen_line.h"
#include "platform/serial_line.h"
#include "platform/stream_line.h"
#include "platform/tcp_line.h"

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
    // The whole rest must be one number: "fd:3x" stops before the x, "fd:" has no digits and
    // "fd:-1" is negative, so all three fall through to none.
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() && fd >= 0) {
      s.kind = LineSetting::Kind::inheritedFd;
      s.fd = fd;
      return s;
    }
  }
  if (value.starts_with("tcp:")) {
    // tcp:HOST:PORT; the last colon parts them, so an IPv6 host may stand in brackets.
    std::string_view rest = value.substr(4);
    std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos && colon > 0) {
      std::string_view host = rest.substr(0, colon), digits = rest.substr(colon + 1);
      // Brackets come off the host: "tcp:[::1]:8023" splits at its last colon into "[::1]" and
      // "8023", giving host ::1 and port 8023.
      if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
      int port = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
      if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() && port >= 1 &&
          port <= 65535 && !host.empty()) {
        s.kind = LineSetting::Kind::tcp;
        s.device = std::string(host);
        s.port = port;
        return s;
      }
    }
  }
  s.kind = LineSetting::Kind::none;
  return s;
}

std::string lineSettingProblem(std::string_view value) {
  // The parser gives the kind none both for "none" and for a value it cannot use, so the wanted
  // "none" has to be told apart by its text here.
  if (value.empty() || value == "none" || parseLineSetting(value).kind != LineSetting::Kind::none) return {};
  std::string shown = "VELGATE_LINE=" + std::string(value);
  if (value.starts_with("fd:"))
    return shown + " does not name a descriptor: fd: takes a number, as in fd:3";
  if (value.starts_with("tcp:"))
    return shown + " does not name a host and port: tcp: takes both, as in tcp:127.0.0.1:8023";
  return shown + " is none of /dev/DEVICE, fd:N, stdio, tcp:HOST:PORT or none";
}

namespace {

constexpr std::string_view kLocalLogon = "no caller line: the entry is a local logon, nothing reaches the caller";

void warnIfClosed(RunLog& log, int fd, std::string_view setting) {
  if (::fcntl(fd, F_GETFD) >= 0) return;
  FailureDetail detail;
  // Taken before the strings below are built, since later calls may change errno.
  detail.osError = errno;
  detail.note = std::string(kLocalLogon);
  log.warning(std::string(setting) + ": descriptor " + std::to_string(fd) + " is not open", detail);
}

}  // namespace

std::unique_ptr<CallerLine> makeCallerLine(const Environment& environment, TextScreen& localScreen, RunLog* log) {
  // Stands in when the caller passes no log. It is static because the open-failure callback below
  // keeps a reference to it after this function has returned.
  static RunLog none;
  RunLog& warn = log ? *log : none;
  const std::string value = environment.get("VELGATE_LINE").value_or("");
  const LineSetting s = parseLineSetting(value);
  if (std::string problem = lineSettingProblem(value); !problem.empty())
    warn.warning(problem, FailureDetail{{}, 0, 0, std::string(kLocalLogon)});
  switch (s.kind) {
    case LineSetting::Kind::portSerial:
    case LineSetting::Kind::serialDevice: {
      auto line = std::make_unique<SerialLine>(localScreen, s.device);
      const std::string setting = s.kind == LineSetting::Kind::portSerial ? "VELGATE_LINE unset (the COM port's device)"
                                                                          : "VELGATE_LINE=" + value;
      // The setting text is copied into the callback but the log is held by reference, so a log
      // passed in must outlive the line.
      line->onOpenFailure([&warn, setting](const std::string& device, int err) {
        warn.warning(setting + ": " + device + " cannot be opened",
                     FailureDetail{device, err, 0, std::string(kLocalLogon)});
      });
      return line;
    }
    case LineSetting::Kind::inheritedFd:
      // A closed descriptor only brings a warning; the line is built on it all the same.
      warnIfClosed(warn, s.fd, "VELGATE_LINE=" + value);
      return std::make_unique<StreamLine>(localScreen, s.fd, s.fd);
    case LineSetting::Kind::stdio:
      warnIfClosed(warn, 0, "VELGATE_LINE=stdio");
      warnIfClosed(warn, 1, "VELGATE_LINE=stdio");
      return std::make_unique<StreamLine>(localScreen, 0, 1);
    case LineSetting::Kind::tcp: return connectTcpLine(localScreen, s.device, s.port);
    case LineSetting::Kind::none: break;
  }
  return std::make_unique<NoCarrierLine>(localScreen);
}

}  // namespace velgate
