#include "platform/clock.h"

#include <sys/time.h>

#include <ctime>
#include <thread>

namespace velgate {

DateTime SystemClock::now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min,         tm.tm_sec,     static_cast<int>(tv.tv_usec / 1000)};
}

void SystemClock::sleepMs(int ms) {
  if (ms > 0 && !pausesOff_) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace velgate
