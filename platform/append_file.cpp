/*
 * Makes the journal's file through the folder, appends records to it and closes it, and supplies
 * random bytes for names. AppendAndSync counts a record as written only when every byte went out
 * and fdatasync succeeded.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

int CreateNewAppendFile(SharedFolder& folder, const std::string& path) {
  return folder.OpenDescriptor(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
}

bool AppendAndSync(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is tried again; a write of zero bytes fails the append, so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ::fdatasync(fd) == 0;
}

void CloseAppendFile(int fd) {
  if (fd >= 0) ::close(fd);
}

std::string NameRandomBytes(size_t count) {
  std::string bytes(count, '\0');
  // When getrandom gives fewer bytes than asked, the first eight bytes come from the multiplied
  // process id and the rest stay zero.
  if (count > 0 && ::getrandom(bytes.data(), count, 0) != static_cast<ssize_t>(count)) {
    const uint64_t seed = static_cast<uint64_t>(::getpid()) * 2654435761u;
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i < 8 ? seed >> (8 * i) : 0);
  }
  return bytes;
}

}  // namespace platform
