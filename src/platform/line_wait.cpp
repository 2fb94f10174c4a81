/*
 * Waits on a descriptor against the steady clock, so changing the system time cannot stretch or
 * shorten a limit. Waiting for room polls toward one fixed deadline. Draining samples the output
 * queue and measures the time since it last shrank, or hands over to tcdrain where the queue
 * cannot be counted.
 */
#include "platform/line_wait.h"

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace velgate {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

LineRoom waitForLineRoom(int fd, int limitMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, msLeft(deadline));
    // A signal restarts the poll with only the time still left, so repeated signals cannot extend
    // the wait.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return LineRoom::closed;
    if (r == 0) return LineRoom::stalled;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return LineRoom::closed;
    if (p.revents & POLLOUT) return LineRoom::ready;
    if (msLeft(deadline) == 0) return LineRoom::stalled;
  }
}

bool drainTerminal(int fd, int limitMs) {
  constexpr int kLookEveryMs = 10;
  int held = -1;
  auto lastProgress = Clock::now();
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) {
      // No count to watch: the terminal's own drain, without a limit.
      while (::tcdrain(fd) != 0 && errno == EINTR) {
      }
      return true;
    }
    if (queued <= 0) return true;
    const auto now = Clock::now();
    // Only a new low counts as progress, and -1 makes the first count one. With 500, 500, 480 the
    // limit starts again at 480.
    if (held < 0 || queued < held) {
      held = queued;
      lastProgress = now;
    } else if (now - lastProgress >= std::chrono::milliseconds(limitMs)) {
      ::tcflush(fd, TCOFLUSH);
      return false;
    }
    ::poll(nullptr, 0, kLookEveryMs);
  }
}

}  // namespace velgate
