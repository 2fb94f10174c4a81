// A counter kept in a file by the platform's locks alone, for the two-machine
// test: each turn opens the file, takes an exclusive lock, reads the 32-bit count,
// writes it back one higher and lets go, and nothing else (no size, no stat), so
// only the locks' own discipline can keep another machine's increments.
// Usage: lock_counter HOSTFILE TURNS; exit 0 when every turn went through.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/files.h"
#include "platform/run_error.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lock_counter HOSTFILE TURNS\n");
    return 2;
  }
  velgate::PosixFileSystem files(velgate::DosPaths::fromProcess(nullptr));
  const std::string path = argv[1];
  const long turns = std::strtol(argv[2], nullptr, 10);
  try {
    for (long i = 0; i < turns; ++i) {
      velgate::File file = files.open(path, velgate::OpenMode::ReadWrite);
      auto lock = velgate::FileLock::acquire(file, velgate::FileLock::Kind::Exclusive, 0, 4);
      std::uint8_t b[4];
      file.readAt(0, b);
      std::uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
      ++n;
      for (int k = 0; k < 4; ++k) b[k] = static_cast<std::uint8_t>(n >> (8 * k));
      file.writeAt(0, b);
      lock.release();
      file.close();
    }
  } catch (const velgate::RunError& e) {
    std::fprintf(stderr, "%s\n", velgate::runtimeErrorReport(e).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
