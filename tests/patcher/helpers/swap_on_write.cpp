// A user of a shared folder who puts a symbolic link in place of a file
// while the file is being written, as quickly as the kernel tells him:
//
//   swap_on_write <folder> <name> <link target> <ready file>
//
// Watches the folder (inotify), writes the ready file once it watches, and
// at the first write into a file <name> there renames a new link to <link
// target> over it. Exits 0 after the swap, 1 when nothing was written to
// <name> within 30 seconds, 2 on a usage or system error.
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string folder = argv[1], name = argv[2], target = argv[3], ready = argv[4];
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_MODIFY) < 0) return 2;
  if (FILE* f = ::fopen(ready.c_str(), "w")) ::fclose(f);
  const std::string link = folder + "/.swap-link";
  alignas(struct inotify_event) char buffer[8192];
  for (;;) {
    struct pollfd p = {watch, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return 1;
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0) return 2;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->len == 0 || name != event->name) continue;
      ::unlink(link.c_str());
      if (::symlink(target.c_str(), link.c_str()) != 0) return 2;
      return ::rename(link.c_str(), (folder + "/" + name).c_str()) == 0 ? 0 : 2;
    }
  }
}
