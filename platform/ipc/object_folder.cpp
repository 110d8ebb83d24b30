#include "platform/ipc/object_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/win/win_error.h"
#include "platform/write_refusal.h"

namespace platform {

namespace {

constexpr const char* kInstalledFolder = "/run/qelmont";
constexpr const char* kSharedMemoryFolder = "/dev/shm";

// The name of a user or group from the databases, else its number.
std::string UserName(uid_t uid) {
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  group entry {};
  group* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->gr_name;
  return std::to_string(gid);
}

// Why this user may not use the folder, by name, and what the administrator
// does about it: a user outside the installation's group is added to it,
// and the group counts from the user's next login on.
std::string NoRightsText(const struct stat& st) {
  const std::string user = UserName(::geteuid());
  const std::string owner = UserName(st.st_uid);
  const std::string folderGroup = GroupName(st.st_gid);
  return "keine Rechte darin (Rechte " + ModeText(st.st_mode) + ", Besitzer " + owner + ", Gruppe " + folderGroup +
         "; Benutzer " + user + ", " + ProcessIdentityText() + "): nur " + owner + " und die Gruppe " + folderGroup +
         " dürfen ihn benutzen. Abhilfe: der Administrator nimmt den Benutzer " + user + " in die Gruppe " +
         folderGroup + " auf (usermod -aG " + folderGroup + " " + user + "); sie gilt ab der nächsten Anmeldung";
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string ObjectFolderName() {
  const char* named = std::getenv("QEL_OBJECT_FOLDER");
  return named != nullptr && named[0] == '/' ? WithoutTrailingSlash(named) : std::string(kInstalledFolder);
}

ObjectFolder CurrentObjectFolder() {
  ObjectFolder folder;
  folder.path = ObjectFolderName();
  struct stat st {};
  // Anything under the name, or a name that cannot be looked at, is the
  // objects folder: a program that may not use it says so (ObjectFolderUsable)
  // rather than meet other objects than the rest of the machine.
  if (::lstat(folder.path.c_str(), &st) == 0 || errno != ENOENT) {
    folder.installed = true;
    return folder;
  }
  folder.path = FallBackObjectFolder();
  return folder;
}

std::string FallBackObjectFolder() {
  struct stat shm {};
  return ::stat(kSharedMemoryFolder, &shm) == 0 && S_ISDIR(shm.st_mode) ? std::string(kSharedMemoryFolder)
                                                                       : WithoutTrailingSlash(GetTempPath());
}

bool ObjectFolderUsable(std::string* cause) {
  const ObjectFolder folder = CurrentObjectFolder();
  if (!folder.installed) return true;
  struct stat st {};
  std::string why;
  if (::lstat(folder.path.c_str(), &st) != 0) {
    why = std::string("nicht zu sehen (") + std::strerror(errno) + ")";
  } else if (S_ISLNK(st.st_mode)) {
    why = "ein symbolischer Link, kein Ordner";
  } else if (!S_ISDIR(st.st_mode)) {
    why = "kein Ordner";
  } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    why = "gehört Benutzer " + std::to_string(st.st_uid) + ", weder root noch diesem Benutzer";
  } else if ((st.st_mode & S_IWOTH) != 0) {
    why = "alle Benutzer dürfen darin schreiben (Rechte " + ModeText(st.st_mode) + ")";
  } else if (::faccessat(AT_FDCWD, folder.path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    why = NoRightsText(st);
  }
  if (why.empty()) return true;
  if (cause != nullptr) *cause = why;
  SetLastError(kErrorAccessDenied);
  return false;
}

std::string ModeText(uint32_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace platform
