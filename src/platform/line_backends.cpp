#include "platform/backends.h"

namespace velgate {

namespace {
// Without a caller line there is no carrier; local writes show on the local screen.
class NoCallerLine final : public CallerLine {
 public:
  explicit NoCallerLine(TextScreen& screen) : screen_(screen) {}
  void init(int) override {}
  std::uint16_t status(int) override { return 0; }
  void transmit(int, std::uint8_t) override {}
  void localWrite(int, std::uint8_t ch) override { screen_.writeChar(ch); }
  void watchdog(int, bool) override {}
  void flush(int) override {}
  void deinit(int) override {}

 private:
  TextScreen& screen_;
};
}  // namespace

std::unique_ptr<CallerLine> makeCallerLine(const Environment&, TextScreen& localScreen) {
  return std::make_unique<NoCallerLine>(localScreen);
}

}  // namespace velgate
