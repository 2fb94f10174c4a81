#pragma once
// A caller on a serial device (a modem line): termios, carrier from DCD.
#include <cstdint>
#include <functional>
#include <string>

#include <termios.h>

#include "platform/line_wait.h"
#include "platform/local_screen_line.h"

namespace velgate {

class SerialLine final : public LocalScreenLine {
 public:
  // An empty device means the port's own: COM n is /dev/ttyS(n-1), picked at init.
  // A line that takes no byte for stallLimitMs counts as a lost carrier.
  explicit SerialLine(TextScreen& screen, std::string device = {}, int stallLimitMs = kLineStallLimitMs);
  ~SerialLine() override;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  void init(int port) override;
  std::uint16_t status(int port) override;
  void transmit(int port, std::uint8_t ch) override;
  void flush(int port) override;
  void deinit(int port) override;

  static std::string portDevice(int port);
  const std::string& device() const { return device_; }
  bool isOpen() const { return fd_ >= 0; }
  // Told the device and errno when init cannot open the device (the line then
  // has no carrier, as a port with nothing on it).
  void onOpenFailure(std::function<void(const std::string& device, int err)> hook) { openFailed_ = std::move(hook); }
  bool stalled() const { return lost_; }

 private:
  void close();

  std::function<void(const std::string&, int)> openFailed_;
  std::string device_;
  int stallLimitMs_;
  int fd_ = -1;
  bool lost_ = false;  // stalled past the limit: no carrier until the line is opened anew
  bool haveSaved_ = false;
  termios saved_{};
};

}  // namespace velgate
