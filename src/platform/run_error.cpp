/*
 * Builds the exception that carries a DOS error number, and turns errno values into such numbers.
 * Opening and similar calls go through dosErrorFromErrno, usually by way of throwErrno, which
 * keeps the errno beside the number; reads and writes have their own narrower mappings.
 */
#include "platform/run_error.h"

#include <cerrno>

namespace velgate {

RunError::RunError(int code, std::string where, int osError)
    : std::runtime_error("Runtime error " + std::to_string(code) + " at " + where + "."),
      code_(code),
      where_(std::move(where)),
      osError_(osError) {}

int dosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY: return dos::kAccessDenied;
    case EAGAIN: return dos::kLockViolation;
    case ENOLCK: return dos::kLockingUnavailable;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return dos::kDiskWrite;
    case EBADF: return dos::kFileNotOpen;
    // An errno not listed still has to end as some DOS number, so it counts as a disk write error,
    // 101.
    default: return dos::kDiskWrite;
  }
}

// EIO gives 100 here but 101 in dosErrorFromErrno, so a failing read needs this function.
int dosReadErrorFromErrno(int err) { return err == EBADF ? dos::kNotOpenForInput : dos::kReadPastEnd; }

int dosWriteErrorFromErrno(int err) { return err == EBADF ? dos::kNotOpenForOutput : dos::kDiskWrite; }

void throwErrno(int err, const std::string& where) { throw RunError(dosErrorFromErrno(err), where, err); }

std::string runtimeErrorReport(const RunError& error) { return error.what(); }

}  // namespace velgate
