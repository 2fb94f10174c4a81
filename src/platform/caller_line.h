#pragma once
// The caller's serial line, as the FOSSIL driver (INT 14h) serves it. One method
// per FOSSIL function the runner uses; `port` is the FOSSIL port (COM n is n - 1).
#include <cstdint>
#include <string>
#include <string_view>

namespace velgate {

class CallerLine {
 public:
  virtual ~CallerLine() = default;
  virtual void init(int port) = 0;                          // 04h
  virtual std::uint16_t status(int port) = 0;               // 03h; AL bit 7 = carrier detect
  virtual void transmit(int port, std::uint8_t ch) = 0;     // 01h, waits for room
  virtual void localWrite(int port, std::uint8_t ch) = 0;   // 13h, ANSI onto the local screen
  virtual void watchdog(int port, bool enable) = 0;         // 14h
  virtual void flush(int port) = 0;                         // 08h, waits until all is sent
  virtual void deinit(int port) = 0;                        // 05h

  // Beyond the FOSSIL: a connection the runner opened itself (VELGATE_LINE=tcp:)
  // is handed on to the door as this descriptor; -1 for every other line, whose
  // descriptors the BBS handed over and names itself.
  virtual int doorHandle() const { return -1; }
  // The descriptor the caller's bytes go out on, for watching the connection
  // while the door has it (a hang-up, a caller who takes nothing); -1 for a
  // line that is no stream (a serial device, none).
  virtual int watchHandle() const { return -1; }
  // Why the line the settings name could not be opened, when the run cannot go
  // on without it (a connection refused); empty otherwise.
  virtual std::string openProblem() const { return {}; }
  // 13h for each byte in turn; a local screen may take the text whole.
  virtual void localWriteText(int port, std::string_view bytes) {
    for (char c : bytes) localWrite(port, static_cast<std::uint8_t>(c));
  }
};

}  // namespace velgate
