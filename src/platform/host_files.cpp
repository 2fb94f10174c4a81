/*
 * Whole host files are read and written through POSIX calls, retried when a signal interrupts
 * them, with a failed call reported in the return value.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_files.h"

namespace velgate {

std::optional<std::string> readHostFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    // End of file: an empty file gives an empty string, not nullopt.
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

bool writeHostFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    // A write may take fewer bytes: 4 of 10 leaves 6 to send from offset 4.
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0;
}

}  // namespace velgate
