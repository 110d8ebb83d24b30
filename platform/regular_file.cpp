#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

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
  // The folder is reached as the folder toolkit reaches it, and the file is
  // opened relative to it with the rights of the folder's users (a root
  // program in a folder others may write reads nothing they could not).
  SharedFolder folder;
  if (!folder.OpenFolderOf(path)) {
    // 2 and 3: no such file or folder; else a link on the way that is not
    // trusted (681) or no right to reach the folder.
    const uint32_t why = GetLastError();
    return why == 2 || why == 3 ? Of(OpenedKind::kMissing) : Failed(EACCES);
  }
  const size_t slash = path.find_last_of('/');
  const std::string entry = slash == std::string::npos ? path : path.substr(slash + 1);
  int fd = -1;
  int error = 0;
  {
    FolderStep step(folder);
    if (!step.Allowed()) return Failed(EACCES);
    fd = ::openat(folder.Descriptor(), entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    error = errno;
  }
  if (fd < 0) {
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
