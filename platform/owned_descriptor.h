// Inside the platform layer: a descriptor closed at the end of its scope,
// the thread's last error and errno kept (a failed step is reported after
// its clean-up). The one owner of raw descriptors for the layer's file
// steps (platform/shared_folder.h and the code that works in folders).
#pragma once

#include <unistd.h>

#include <cerrno>

#include "platform/win/win_error.h"

namespace platform {

class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor() { Reset(-1); }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

  // Closes what it holds and takes `fd`.
  void Reset(int fd) {
    if (fd_ >= 0) {
      const uint32_t err = GetLastError();
      const int saved_errno = errno;
      ::close(fd_);
      errno = saved_errno;
      SetLastError(err);
    }
    fd_ = fd;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
