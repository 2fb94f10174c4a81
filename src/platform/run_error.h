#pragma once
// Unforeseen file failures end a program with a DOS error number, as the DOS
// programs did; every entry point turns a RunError into the report line and exit code.
#include <stdexcept>
#include <string>

namespace velgate {

namespace dos {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
// A region locked by another program, where a lock was required at once.
inline constexpr int kLockViolation = 33;
// No lock could be had at all: DOS's full lock table, here a file system
// without a lock service (an NFS mount without its lock daemon).
inline constexpr int kLockingUnavailable = 36;
inline constexpr int kReadPastEnd = 100;  // also any failing read ("disk read error")
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kNotOpenForInput = 104;
inline constexpr int kNotOpenForOutput = 105;
// Run-time errors of the program itself rather than of a file.
inline constexpr int kRangeCheck = 201;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kInternalError = 217;
}  // namespace dos

class RunError : public std::runtime_error {
 public:
  // osError: the errno behind it, for the run log; 0 when there is none.
  RunError(int code, std::string where, int osError = 0);
  int code() const { return code_; }
  const std::string& where() const { return where_; }
  int osError() const { return osError_; }

 private:
  int code_;
  std::string where_;
  int osError_;
};

// The one place where POSIX errno values become DOS numbers.
int dosErrorFromErrno(int err);
// The same for a failing read or write, which DOS reports as 100 or 101 whatever the cause.
int dosReadErrorFromErrno(int err);
int dosWriteErrorFromErrno(int err);

[[noreturn]] void throwErrno(int err, const std::string& where);

// "Runtime error N at WHERE."
std::string runtimeErrorReport(const RunError& error);

}  // namespace velgate
