#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

OpenedKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return OpenedKind::kFolder;
  if (S_ISFIFO(mode)) return OpenedKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return OpenedKind::kDevice;
  if (S_ISSOCK(mode)) return OpenedKind::kSocket;
  return OpenedKind::kOther;
}

RegularFileRead Failed(int error) {
  RegularFileRead read;
  read.kind = OpenedKind::kFailed;
  read.error = error;
  read.denied = error == EACCES || error == EPERM;
  return read;
}

RegularFileRead Of(OpenedKind kind) {
  RegularFileRead read;
  read.kind = kind;
  return read;
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return Of(OpenedKind::kMissing);
    if (error == ELOOP) return Of(OpenedKind::kLink);
    return Failed(error);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Of(KindOf(st.st_mode));
  }
  // The size when opened bounds the read: a file that grows meanwhile is
  // read as it was, one that shrinks up to its end.
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      bytes->clear();
      return Failed(error);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
  ::close(fd);
  return Of(OpenedKind::kRegular);
}

std::string ErrorNumberText(int error) { return std::strerror(error); }

}  // namespace platform
