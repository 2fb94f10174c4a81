#include "platform/tcp_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/local_screen_line.h"
#include "platform/stream_line.h"

namespace velgate {

namespace {

// The connected socket stays with the runner (and the door after it) to the
// end of the run; the FOSSIL calls are those of any socket.
class TcpLine final : public CallerLine {
 public:
  TcpLine(TextScreen& screen, int fd) : fd_(fd), stream_(screen, fd, fd) {}
  ~TcpLine() override { ::close(fd_); }
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;

  void init(int port) override { stream_.init(port); }
  std::uint16_t status(int port) override { return stream_.status(port); }
  void transmit(int port, std::uint8_t ch) override { stream_.transmit(port, ch); }
  void localWrite(int port, std::uint8_t ch) override { stream_.localWrite(port, ch); }
  void watchdog(int port, bool enable) override { stream_.watchdog(port, enable); }
  void flush(int port) override { stream_.flush(port); }
  void deinit(int port) override { stream_.deinit(port); }
  int doorHandle() const override { return fd_; }
  int watchHandle() const override { return fd_; }

 private:
  int fd_;
  StreamLine stream_;
};

class UnconnectedLine final : public LocalScreenLine {
 public:
  UnconnectedLine(TextScreen& screen, std::string problem) : LocalScreenLine(screen), problem_(std::move(problem)) {}
  void init(int) override {}
  std::uint16_t status(int) override { return 0; }
  void transmit(int, std::uint8_t) override {}
  void flush(int) override {}
  void deinit(int) override {}
  std::string openProblem() const override { return problem_; }

 private:
  std::string problem_;
};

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

}  // namespace

std::unique_ptr<CallerLine> connectTcpLine(TextScreen& localScreen, const std::string& host, int port, int limitMs) {
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return std::make_unique<UnconnectedLine>(localScreen, where + ": " + ::gai_strerror(rc));
  int lastError = ECONNREFUSED;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    // Not close-on-exec: the door is handed the same connection.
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
  if (fd < 0) return std::make_unique<UnconnectedLine>(localScreen, where + ": " + std::strerror(lastError));
  return std::make_unique<TcpLine>(localScreen, fd);
}

}  // namespace velgate
