#include "platform/stream_line.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/hangup.h"

namespace velgate {

namespace {

// write() on a pipe whose reader is gone raises SIGPIPE, which would end the
// runner. Ignoring SIGPIPE for good would pass SIG_IGN on to the door, so it is
// blocked for this one write, and a SIGPIPE it caused is taken back.
ssize_t writeWithoutSigpipe(int fd, const void* data, std::size_t size) {
  sigset_t pipeOnly, old;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

  ssize_t n = ::write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !wasPending) {
    timespec zero{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return n;
}

}  // namespace

StreamLine::StreamLine(TextScreen& screen, int inFd, int outFd, int stallLimitMs)
    : LocalScreenLine(screen), in_(classify(inFd)), out_(classify(outFd)), stallLimitMs_(stallLimitMs) {
  lost_ = !in_.valid || !out_.valid;
}

StreamLine::End StreamLine::classify(int fd) {
  End end;
  end.fd = fd;
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return end;
  end.valid = true;
  end.socket = S_ISSOCK(st.st_mode);
  end.tty = ::isatty(fd) == 1;
  return end;
}

bool StreamLine::stillOpen(const End& end, short events) {
  pollfd p{end.fd, events, 0};
  int r;
  while ((r = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  if (r < 0) return false;
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
  if (end.socket && (p.revents & POLLIN)) {
    // Readable with nothing to read is the peer's orderly close. Peeking leaves
    // the caller's keystrokes where they are, for the door.
    char c;
    ssize_t n;
    while ((n = ::recv(end.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    if (n == 0) return false;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
  }
  return true;
}

void StreamLine::init(int) {}

std::uint16_t StreamLine::status(int) {
  if (!lost_) {
    bool open = stillOpen(in_, POLLIN);
    if (open && out_.fd != in_.fd) open = stillOpen(out_, POLLOUT);
    lost_ = !open;
  }
  return lost_ ? 0x0000 : 0x0080;
}

// The descriptors keep the blocking mode the BBS gave them (the door shares
// them): a socket is written without waiting, a pipe or terminal only once poll
// says a byte fits, so that no write waits longer than the stall limit.
void StreamLine::transmit(int, std::uint8_t ch) {
  // The BBS has said the caller is gone: nothing more is sent.
  if (hangupSignal() != 0) lost_ = true;
  while (!lost_) {
    if (!out_.socket && waitForLineRoom(out_.fd, stallLimitMs_) != LineRoom::ready) {
      lost_ = true;
      break;
    }
    ssize_t n = out_.socket ? ::send(out_.fd, &ch, 1, MSG_NOSIGNAL | MSG_DONTWAIT)
                            : writeWithoutSigpipe(out_.fd, &ch, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (out_.socket && waitForLineRoom(out_.fd, stallLimitMs_) != LineRoom::ready) lost_ = true;
      continue;
    }
    lost_ = true;  // EPIPE, ECONNRESET, EIO: the caller is gone
  }
}

void StreamLine::flush(int) {
  if (lost_ || !out_.tty) return;
  if (!drainTerminal(out_.fd, stallLimitMs_)) lost_ = true;
}

void StreamLine::deinit(int) {}

}  // namespace velgate
