#pragma once
#include <cstdint>

namespace velgate {

// DOS scan codes of the extended keys the programs read (after a 0 byte).
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                              kF9 = 67, kF10 = 68;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                              kPgDn = 81, kIns = 82, kDel = 83, kCtrlLeft = 115, kCtrlRight = 116,
                              kCtrlEnd = 117;
}  // namespace scan

// Keys as DOS hands them over: a character, or 0 followed by a scan code.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool keyPressed() = 0;
  // Waits for a key. For an extended key it returns 0, and the next call returns its scan code.
  virtual std::uint8_t readKey() = 0;
};

}  // namespace velgate
