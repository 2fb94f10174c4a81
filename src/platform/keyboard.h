#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace velgate {

// DOS scan codes of the extended keys the programs read (after a 0 byte).
namespace scan {
inline constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                              kF9 = 67, kF10 = 68;
inline constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                              kPgDn = 81, kIns = 82, kDel = 83, kCtrlLeft = 115, kCtrlRight = 116,
                              kCtrlEnd = 117;
}  // namespace scan

// Raised when a program waits for a key that can never come: the key script
// holds no more, piped input has ended, or the terminal has hung up. The
// program ends with exit code 255 and what() on standard error.
class KeyScriptExhausted : public std::exception {
 public:
  KeyScriptExhausted() = default;
  explicit KeyScriptExhausted(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_ = "Key script ended";
};

// Keys as DOS hands them over: a character, or 0 followed by a scan code.
//
// A key is "waiting" once it has been typed and not yet read. The screens
// discard waiting keys in many places, so a backend must not make keys wait
// sooner than a person at the keyboard would: a scripted key is typed only
// when the program waits for one (unless the script marks it as typed ahead).
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Whether a key is waiting. Never waits, and never makes a scripted key arrive.
  virtual bool keyPressed() = 0;
  // Reads one byte, waiting for a key first when none is waiting. For an
  // extended key it returns 0, and the scan code is then waiting: the next call
  // returns it at once.
  virtual std::uint8_t readKey() = 0;
  // Waits until a key is waiting, and leaves it unread.
  virtual void waitForKey() = 0;
};

}  // namespace velgate
