#pragma once
// A caller on an inherited connection: a socket, pipe or terminal that the BBS
// handed over (fd:N), or standard input and output. The connection is the
// carrier; nothing here ever closes or reconfigures the descriptors, they
// belong to the BBS and go on to the door.
#include <cstdint>

#include "platform/line_wait.h"
#include "platform/local_screen_line.h"

namespace velgate {

class StreamLine final : public LocalScreenLine {
 public:
  // inFd is watched for the caller hanging up; outFd carries what is transmitted.
  // They may be the same descriptor. A connection that takes no byte for
  // stallLimitMs counts as gone.
  StreamLine(TextScreen& screen, int inFd, int outFd, int stallLimitMs = kLineStallLimitMs);

  void init(int port) override;
  std::uint16_t status(int port) override;
  void transmit(int port, std::uint8_t ch) override;
  void flush(int port) override;
  void deinit(int port) override;

  int watchHandle() const override { return out_.valid ? out_.fd : -1; }
  int inFd() const { return in_.fd; }
  int outFd() const { return out_.fd; }

 private:
  struct End {
    int fd = -1;
    bool socket = false;
    bool tty = false;
    bool valid = false;
  };
  static End classify(int fd);
  static bool stillOpen(const End& end, short events);

  End in_, out_;
  int stallLimitMs_;
  bool lost_ = false;  // a connection once gone does not come back
};

}  // namespace velgate
