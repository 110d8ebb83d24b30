#include "engine/check/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace idxcheck {

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "ein Ordner";
  if (S_ISFIFO(mode)) return "eine FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "eine Gerätedatei";
  if (S_ISSOCK(mode)) return "ein Socket";
  return "keine reguläre Datei";
}

std::string ErrorText(int error) {
  if (error == EACCES || error == EPERM) return "keine Leserechte";
  return "Lesefehler " + std::to_string(error) + " (" + std::strerror(error) + ")";
}

FileRead Failed(const std::string& why) {
  FileRead read;
  read.why = why;
  return read;
}

}  // namespace

FileRead ReadRegularFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      FileRead read = Failed("fehlt");
      read.missing = true;
      return read;
    }
    if (error == ELOOP) return Failed("eine symbolische Verknüpfung");
    return Failed(ErrorText(error));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed(ErrorText(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Failed(KindOf(st.st_mode));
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
      return Failed(ErrorText(error));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes->resize(done);
  ::close(fd);
  FileRead read;
  read.ok = true;
  return read;
}

}  // namespace idxcheck
