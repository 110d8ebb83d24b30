/*
 * Reads the setting file only after its ownership, mode, link-count and size checks pass, takes
 * the last "user" value from it, and resolves that value to a user ID and group through the user
 * database, refusing root. ReadTrusted checks the open descriptor, so the checks and the read
 * concern the same file. FindSiteUser ties the steps together and sets *why on each refusal.
 */
#include "platform/site_user.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/root.h"

namespace platform {

namespace {

constexpr off_t kMaxSettingSize = 4096;

// The setting file's text, when it is trusted (see the header).
bool ReadTrusted(const std::string& path, std::string* text, std::string* why) {
  // O_NOFOLLOW makes a link at the name fail, which falls into the "not a regular file" reason;
  // O_NONBLOCK keeps a FIFO from blocking the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = errno == ENOENT  ? "die Datei fehlt"
           : errno == EACCES ? "die Datei ist nicht lesbar"
                             : "die Datei ist keine gewöhnliche Datei";
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok || !S_ISREG(st.st_mode)) *why = "die Datei ist keine gewöhnliche Datei";
  else if (st.st_uid != 0) *why = "die Datei gehört nicht root";
  else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) *why = "die Datei ist für andere als root beschreibbar";
  else if (st.st_nlink != 1) *why = "die Datei hat einen zweiten Namen";
  else if (st.st_size > kMaxSettingSize) *why = "die Datei ist zu groß";
  // Success is read from whether any check set a reason, so *why must be empty on entry;
  // FindSiteUser clears it first.
  ok = why->empty();
  if (ok) {
    // The size is at most 4096 here; if the file shrinks meanwhile, the read stops early and only
    // the bytes got are kept.
    std::vector<char> buffer(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text->assign(buffer.data(), got);
  }
  ::close(fd);
  return ok;
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The value of the key "user", empty when there is none.
std::string UserValue(const std::string& text) {
  std::string value;
  size_t pos = 0;
  // `<=` lets a last line without a newline be read: for "user=a" (size 6), end is 6, then pos
  // becomes 7 and the loop ends. A later "user" line overrides an earlier one.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos && Trimmed(line.substr(0, eq)) == "user") value = Trimmed(line.substr(eq + 1));
  }
  return value;
}

}  // namespace

bool FindSiteUser(SiteUser* user, std::string* why) {
  why->clear();
  std::string text;
  if (!ReadTrusted(PlatformRoot() + "/" + kSiteUserFile, &text, why)) return false;
  const std::string value = UserValue(text);
  if (value.empty()) {
    *why = "die Zeile „user=“ fehlt";
    return false;
  }
  std::vector<char> buffer(16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  SiteUser result;
  // At most nine digits, so strtoul's result fits in 32 bits. Such a number is used as the ID even
  // when the database does not know it.
  if (value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 9) {
    result.uid = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    result.gid = result.uid;
    if (::getpwuid_r(result.uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
      result.gid = pw.pw_gid;
  } else if (::getpwnam_r(value.c_str(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    result.uid = pw.pw_uid;
    result.gid = pw.pw_gid;
  } else {
    *why = "den Benutzer „" + value + "“ gibt es nicht";
    return false;
  }
  // Refuses both "0" and a name that maps to user ID 0.
  if (result.uid == 0) {
    *why = "der Benutzer darf nicht root sein";
    return false;
  }
  *user = result;
  return true;
}

}  // namespace platform
