// A second process for the item-claim tests, run as another user: opens a
// file for reading only, as a user who may only read it can, and takes a
// shared lock of one byte on it (an open-file-description lock, the kind
// the platform's byte-range locks are), held until "exit".
//
//   lock <native file> <offset>   answers "locked" or "err <errno>"
//
// It uses nothing but the C library, so that a copy of it runs from a
// folder the other user can reach.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/testsupport/peer_process.h"

int main() {
  std::vector<int> held;
  qeltest::ServeCommands([&](const std::string& line) -> std::string {
    const std::vector<std::string> words = qeltest::SplitWords(line);
    if (words.size() != 3 || words[0] != "lock") return "err unknown";
    const int fd = ::open(words[1].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "err " + std::to_string(errno);
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(std::strtoull(words[2].c_str(), nullptr, 10));
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      const int error = errno;
      ::close(fd);
      return "err " + std::to_string(error);
    }
    held.push_back(fd);
    return "locked";
  });
  for (const int fd : held) ::close(fd);
  return 0;
}
