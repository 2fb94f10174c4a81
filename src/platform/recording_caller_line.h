#pragma once
// A caller line for tests: keeps every FOSSIL call with its AL value.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/caller_line.h"

namespace velgate {

struct FossilCall {
  std::uint8_t function;  // AH
  std::uint8_t al;        // AL passed
  int port;               // DX
  bool operator==(const FossilCall&) const = default;
};

class RecordingCallerLine final : public CallerLine {
 public:
  explicit RecordingCallerLine(bool carrier = true) : carrier_(carrier) {}
  void init(int port) override { calls.push_back({0x04, 0, port}); }
  std::uint16_t status(int port) override {
    calls.push_back({0x03, 0, port});
    return carrier_ ? 0x0080 : 0x0000;
  }
  void transmit(int port, std::uint8_t ch) override { calls.push_back({0x01, ch, port}); }
  void localWrite(int port, std::uint8_t ch) override { calls.push_back({0x13, ch, port}); }
  void watchdog(int port, bool enable) override { calls.push_back({0x14, static_cast<std::uint8_t>(enable ? 1 : 0), port}); }
  void flush(int port) override { calls.push_back({0x08, 0, port}); }
  void deinit(int port) override { calls.push_back({0x05, 0, port}); }

  void setCarrier(bool carrier) { carrier_ = carrier; }
  // The characters handed over through one function (01h or 13h), in order.
  std::string sent(std::uint8_t function) const {
    std::string s;
    for (const auto& c : calls)
      if (c.function == function) s.push_back(static_cast<char>(c.al));
    return s;
  }
  int count(std::uint8_t function) const {
    int n = 0;
    for (const auto& c : calls) n += c.function == function;
    return n;
  }

  std::vector<FossilCall> calls;

 private:
  bool carrier_;
};

}  // namespace velgate
