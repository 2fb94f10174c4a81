#pragma once
// What every real caller line shares: FOSSIL function 13h draws ANSI onto the
// local screen, and the watchdog setting is kept. POSIX has no reboot on
// carrier loss, so an enabled watchdog only records that it was asked for.
#include <cstdint>

#include "platform/ansi_screen_writer.h"
#include "platform/caller_line.h"
#include "platform/text_screen.h"

namespace velgate {

class LocalScreenLine : public CallerLine {
 public:
  explicit LocalScreenLine(TextScreen& screen) : ansi_(screen) {}
  void localWrite(int, std::uint8_t ch) override { ansi_.write(ch); }
  void localWriteText(int, std::string_view bytes) override { ansi_.write(bytes); }
  void watchdog(int, bool enable) override { watchdog_ = enable; }
  bool watchdogEnabled() const { return watchdog_; }

 private:
  AnsiScreenWriter ansi_;
  bool watchdog_ = false;
};

// No caller line at all: never a carrier, nothing is sent.
class NoCarrierLine final : public LocalScreenLine {
 public:
  using LocalScreenLine::LocalScreenLine;
  void init(int) override {}
  std::uint16_t status(int) override { return 0; }
  void transmit(int, std::uint8_t) override {}
  void flush(int) override {}
  void deinit(int) override {}
};

}  // namespace velgate
