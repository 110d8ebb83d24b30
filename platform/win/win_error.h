// Windows error numbers on Linux.
//
// The system's code reports failures the way Windows does: a call fails and
// leaves a number in the thread's last error, and messages quote that number
// (" Lasterror 32"). The platform layer keeps that number thread-local, in
// Windows numbering, and every platform call that fails sets it to a non-zero
// value. POSIX errno values are mapped once, here.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Windows error numbers the system tests for or reports.
enum WinError : uint32_t {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidDrive = 15,
  kErrorNotSameDevice = 17,
  kErrorNotReady = 21,
  kErrorWriteFault = 29,
  kErrorReadFault = 30,
  kErrorGenFailure = 31,
  kErrorSharingViolation = 32,
  kErrorLockViolation = 33,
  kErrorHandleEof = 38,
  kErrorBadNetPath = 53,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorInsufficientBuffer = 122,
  kErrorInvalidName = 123,
  kErrorModNotFound = 126,
  kErrorProcNotFound = 127,
  kErrorNegativeSeek = 131,
  kErrorDirNotEmpty = 145,
  kErrorNotLocked = 158,
  kErrorBadPathName = 161,
  kErrorAlreadyExists = 183,
  kErrorFilenameExcedRange = 206,
  kErrorMoreData = 234,
  kErrorDirectory = 267,
  kErrorWaitTimeout = 258,
  kErrorNoMoreItems = 259,
  kErrorNotOwner = 288,
  kErrorStoppedOnSymlink = 681,
  kErrorTimeout = 1460,
  kErrorCantAccessFile = 1920,
  kErrorResourceTypeNotFound = 1813,
};

// The calling thread's last error (Windows GetLastError / SetLastError).
uint32_t GetLastError();
void SetLastError(uint32_t error);

// Maps a POSIX errno value to the Windows number that the same failure gives
// on Windows. Unknown values map to kErrorGenFailure (31), never to 0.
uint32_t MapErrno(int err);

// Sets the last error from errno (mapped) and answers it.
uint32_t SetLastErrorFromErrno(int err);

// The system's message text for a Windows error number (FormatMessage), in
// German as on the installations, UTF-8, without a trailing line break; an
// empty text for a number this table does not know.
std::string ErrorMessageText(uint32_t error);

}  // namespace platform
