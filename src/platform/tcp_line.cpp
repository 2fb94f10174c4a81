#include "platform/tcp_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/local_screen_line.h"
#include "platform/stream_line.h"

namespace velgate {

namespace {

// 0 once connected within the limit, else the errno that says why not.
int connectWithin(int fd, const sockaddr* address, socklen_t length, int limitMs) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int err = 0;
  if (::connect(fd, address, length) != 0) {
    err = errno;
    if (err == EINPROGRESS || err == EINTR) {
      pollfd p{fd, POLLOUT, 0};
      int r;
      while ((r = ::poll(&p, 1, limitMs)) < 0 && errno == EINTR) {
      }
      if (r == 0) {
        err = ETIMEDOUT;
      } else if (r < 0) {
        err = errno;
      } else {
        socklen_t size = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
      }
    }
  }
  // The door shares the socket and expects it as sockets come: blocking.
  ::fcntl(fd, F_SETFL, flags);
  return err;
}


// A connected socket, not close-on-exec (the door is handed the same
// connection); -1 and why not in `problem` when none could be made.
int connectTo(const std::string& host, int port, int limitMs, std::string& problem) {
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    problem = where + ": " + ::gai_strerror(rc);
    return -1;
  }
  int lastError = ECONNREFUSED;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    int s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s < 0) {
      lastError = errno;
      continue;
    }
    if (int err = connectWithin(s, a->ai_addr, a->ai_addrlen, limitMs); err != 0) {
      lastError = err;
      ::close(s);
      continue;
    }
    fd = s;
  }
  ::freeaddrinfo(found);
  if (fd < 0) problem = where + ": " + std::strerror(lastError);
  return fd;
}

// The connection is made on first use (the runner asks at start-up whether it
// could be made), so a program that never talks to a caller never connects.
// It stays with the runner, and the door after it, to the end of the run.
class TcpLine final : public CallerLine {
 public:
  TcpLine(TextScreen& screen, std::string host, int port, int limitMs)
      : screen_(screen), host_(std::move(host)), port_(port), limitMs_(limitMs), none_(screen) {}
  ~TcpLine() override {
    if (fd_ >= 0) ::close(fd_);
  }
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;

  void init(int port) override { line().init(port); }
  std::uint16_t status(int port) override { return line().status(port); }
  void transmit(int port, std::uint8_t ch) override { line().transmit(port, ch); }
  void localWrite(int port, std::uint8_t ch) override { line().localWrite(port, ch); }
  void localWriteText(int port, std::string_view bytes) override { line().localWriteText(port, bytes); }
  void watchdog(int port, bool enable) override { line().watchdog(port, enable); }
  void flush(int port) override { line().flush(port); }
  void deinit(int port) override { line().deinit(port); }
  int doorHandle() const override { return connected(); }
  int watchHandle() const override { return connected(); }
  std::string openProblem() const override {
    connected();
    return problem_;
  }

 private:
  // The descriptor, or -1 when no connection could be made.
  int connected() const {
    if (!tried_) {
      tried_ = true;
      fd_ = connectTo(host_, port_, limitMs_, problem_);
      if (fd_ >= 0) stream_.emplace(screen_, fd_, fd_);
    }
    return fd_;
  }
  CallerLine& line() {
    connected();
    if (stream_) return *stream_;
    return none_;
  }

  TextScreen& screen_;
  std::string host_;
  int port_;
  int limitMs_;
  NoCarrierLine none_;
  mutable bool tried_ = false;
  mutable int fd_ = -1;
  mutable std::string problem_;
  mutable std::optional<StreamLine> stream_;
};

}  // namespace

std::unique_ptr<CallerLine> connectTcpLine(TextScreen& localScreen, const std::string& host, int port, int limitMs) {
  return std::make_unique<TcpLine>(localScreen, host, port, limitMs);
}

}  // namespace velgate
