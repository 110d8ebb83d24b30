/*
 * Finds out why this process may not write an existing file, for messages meant for an
 * administrator. After resolving the path, it checks for a read-only mount first and then the
 * effective user's write permission. In the second case it formats the file's mode, owner and
 * group together with the process's user and groups. An empty text means that neither cause
 * applies or that the path could not be resolved or stat'd.
 */
#include "platform/write_refusal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/path.h"

namespace platform {

namespace {

// "Gruppen 1100 1200": the groups the process acts with.
std::string GroupsText() {
  std::string text = "Gruppen " + std::to_string(::getegid());
  // Calling getgroups with a count of 0 only asks how many supplementary groups there are. Those
  // groups may or may not include the effective group, so the loop skips the effective group to
  // avoid printing it twice.
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return text;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] != ::getegid()) text += " " + std::to_string(groups[static_cast<size_t>(i)]);
  return text;
}

}  // namespace

std::string WriteRefusalCause(const std::string& path) {
  std::string native;
  if (!ResolvePath(path, &native)) return std::string();
  struct statvfs fs {};
  // The read-only mount is checked first, because on such a mount faccessat fails with EROFS
  // rather than EACCES, and that case would otherwise give an empty text.
  if (::statvfs(native.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return "Dateisystem schreibgeschützt";
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return std::string();
  // AT_EACCESS tests with the effective ids, as an open would. Any failure other than EACCES, e.g.
  // ENOENT, is not a rights problem and yields an empty text.
  if (::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES) return std::string();
  char text[160];
  // Masking with 07777 keeps the permission and special bits only. Example: a regular file whose
  // mode is 0100644 prints as 0644.
  std::snprintf(text, sizeof text, "keine Schreibrechte (Rechte %04o, Besitzer %u, Gruppe %u; ",
                static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_uid),
                static_cast<unsigned>(st.st_gid));
  return text + ProcessIdentityText() + ")";
}

std::string ProcessIdentityText() { return "Prozess " + std::to_string(::geteuid()) + ", " + GroupsText(); }

}  // namespace platform
