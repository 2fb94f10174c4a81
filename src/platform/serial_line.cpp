#include "platform/serial_line.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace velgate {

SerialLine::SerialLine(TextScreen& screen, std::string device, int stallLimitMs)
    : LocalScreenLine(screen), device_(std::move(device)), stallLimitMs_(stallLimitMs) {}

SerialLine::~SerialLine() { close(); }

std::string SerialLine::portDevice(int port) {
  return port < 0 ? std::string() : "/dev/ttyS" + std::to_string(port);
}

void SerialLine::init(int port) {
  if (fd_ >= 0) return;
  const std::string path = device_.empty() ? portDevice(port) : device_;
  if (path.empty()) return;
  // Non-blocking only for the open itself: with CLOCAL off a serial open would
  // otherwise wait for a carrier that may never come.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // No such line: no carrier, like a port with nothing on it.
    if (openFailed_) openFailed_(path, errno);
    return;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  lost_ = false;

  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return;  // not a terminal: bytes still go out
  saved_ = t;
  haveSaved_ = true;
  // The BBS set the speed for this caller; raw mode leaves it alone. CLOCAL off
  // so that the modem's DCD counts; HUPCL off so that closing never hangs up.
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL | HUPCL);
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd_, TCSANOW, &t);
}

std::uint16_t SerialLine::status(int) {
  if (fd_ < 0 || lost_) return 0;
  int bits = 0;
  if (::ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
  return (bits & TIOCM_CAR) ? 0x0080 : 0x0000;
}

void SerialLine::transmit(int, std::uint8_t ch) {
  if (fd_ < 0 || lost_) return;
  for (;;) {
    // A terminal that says a byte fits takes it without blocking.
    LineRoom room = waitForLineRoom(fd_, stallLimitMs_);
    if (room == LineRoom::stalled) {
      lost_ = true;
      ::tcflush(fd_, TCOFLUSH);  // or closing the line would wait for it to drain
      return;
    }
    if (room == LineRoom::closed) return;
    ssize_t n = ::write(fd_, &ch, 1);
    if (n == 1) return;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return;  // EIO after a hang-up: the byte has nowhere to go
  }
}

void SerialLine::flush(int) {
  if (fd_ < 0 || lost_) return;
  if (!drainTerminal(fd_, stallLimitMs_)) lost_ = true;
}

void SerialLine::deinit(int) { close(); }

void SerialLine::close() {
  if (fd_ < 0) return;
  if (haveSaved_) {
    // Leave the line as the BBS had it, except that the close must not drop DTR
    // and hang up the caller on the way to the door.
    termios t = saved_;
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
  ::close(fd_);
  fd_ = -1;
  lost_ = false;
  haveSaved_ = false;
}

}  // namespace velgate
