#pragma once
#include <cstdint>

namespace velgate {

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() = 0;
  // The DOS Delay: waits, as far as the program can tell.
  virtual void sleepMs(int ms) = 0;
};

// Local time of the machine.
// Local time of the machine. With pauses off (VELGATE_PAUSES=off, for test
// suites that run the programs by the hundred) the pauses a caller or sysop
// would read through pass at once; the time of day is untouched.
class SystemClock final : public Clock {
 public:
  explicit SystemClock(bool pausesOff = false) : pausesOff_(pausesOff) {}
  DateTime now() override;
  void sleepMs(int ms) override;

 private:
  bool pausesOff_;
};

// For tests: a clock that stands still until set, and that lets sleeps pass at once
// while adding them up, so a 2-second pause costs no test time.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(DateTime t = {}) : now_(t) {}
  DateTime now() override { return now_; }
  void sleepMs(int ms) override { sleptMs_ += ms; }
  void set(DateTime t) { now_ = t; }
  std::int64_t sleptMs() const { return sleptMs_; }

 private:
  DateTime now_;
  std::int64_t sleptMs_ = 0;
};

}  // namespace velgate
