#include "platform/clock.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>

#include "platform/time_zone.h"

namespace velgate {

namespace {

// The C library would read /etc/localtime with seven system calls on the first
// localtime_r; a program started for every door entry reads it with three.
std::optional<TimeZone> readMachineZone() {
  const int fd = ::open("/etc/localtime", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // One byte more than the largest file read, so that a larger one shows itself.
  static constexpr std::size_t largest = 64 * 1024;
  std::array<char, largest + 1> buffer;
  ssize_t n;
  do {
    n = ::read(fd, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0 || static_cast<std::size_t>(n) > largest) return std::nullopt;
  return TimeZone::parse(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
}

const TimeZone* machineZone() {
  static const std::optional<TimeZone> zone = readMachineZone();
  return zone ? &*zone : nullptr;
}

// The offset of the machine's zone, where Velgate can tell it exactly as the C
// library would. A set TZ, even an empty one, is the C library's to read.
std::optional<std::int32_t> machineOffsetAt(std::int64_t utc) {
  if (std::getenv("TZ") != nullptr) return std::nullopt;
  const TimeZone* zone = machineZone();
  if (zone == nullptr) return std::nullopt;
  return zone->utcOffsetAt(utc);
}

}  // namespace

DateTime SystemClock::now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  const int millisecond = static_cast<int>(tv.tv_usec / 1000);
  const std::int64_t secs = tv.tv_sec;
  if (auto offset = machineOffsetAt(secs)) {
    // Plain arithmetic: gmtime_r would have the C library read the zone file all the same.
    const std::int64_t local = secs + *offset;
    const std::int64_t days = local / 86400 - (local % 86400 < 0 ? 1 : 0);
    const auto timeOfDay = static_cast<int>(local - days * 86400);
    const CivilDate date = civilFromDays(days);
    return DateTime{static_cast<int>(date.year), date.month,           date.day,   timeOfDay / 3600,
                    timeOfDay / 60 % 60,         timeOfDay % 60,       millisecond};
  }
  std::tm tm{};
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millisecond};
}

void SystemClock::sleepMs(int ms) {
  if (ms > 0 && !pausesOff_) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace velgate
