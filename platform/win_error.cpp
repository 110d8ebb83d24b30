/*
 * Keeps the thread's last error in Windows numbering and maps POSIX errno values to those numbers.
 * SetLastErrorFromErrno combines the mapping and the store in one call. The thread-local number is
 * the only state, and each thread starts at 0.
 */
#include "platform/win_error.h"

#include <cerrno>

namespace platform {

namespace {
thread_local uint32_t t_last_error = 0;
}

uint32_t GetLastError() { return t_last_error; }

void SetLastError(uint32_t error) { t_last_error = error; }

// Unknown values and errno 0 both give 31, so a failure never stores 0. Example: ENOENT gives 2,
// and ETXTBSY falls to the default 31.
uint32_t MapErrno(int err) {
  switch (err) {
    case 0: return kErrorGenFailure;  // a failure with no reason is still a failure
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EEXIST: return kErrorFileExists;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EINVAL: return kErrorInvalidParameter;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case EPIPE: return kErrorBrokenPipe;
    case ETIMEDOUT: return kErrorTimeout;
    case EAGAIN: return kErrorLockViolation;
    case EIO: return kErrorGenFailure;
    case EXDEV: return kErrorNotReady;
    default: return kErrorGenFailure;
  }
}

// Returns the stored number so a caller can set the last error and return it in one statement.
uint32_t SetLastErrorFromErrno(int err) {
  uint32_t mapped = MapErrno(err);
  t_last_error = mapped;
  return mapped;
}

}  // namespace platform
