/*
 * Answers questions about the user and the machine from the password database, the host name and
 * the environment. Home finds the home folder ($HOME when absolute, else the password entry of the
 * effective user id), and the XDG helpers build every known folder on it, so all folders are ""
 * without a home. GetUserName and ComputerNameFromHostName count the result in UTF-16 code units
 * against the Windows buffer sizes before returning it.
 */
#include "platform/win/user_info.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/utf8.h"
#include "platform/win/win_error.h"

namespace platform {

namespace {

constexpr uint32_t kErrorNoneMapped = 1332;

// A relative or unset $HOME falls back to the password entry. "" when neither gives an absolute
// path.
std::string Home() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

// Keeps one character, so "/" stays "/" while "/home/a//" becomes "/home/a".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string XdgBase(const char* variable, const char* below_home) {
  const char* value = std::getenv(variable);
  // A relative value is ignored like an unset one.
  if (value != nullptr && value[0] == '/') return WithoutTrailingSlash(value);
  std::string home = Home();
  return home.empty() ? std::string() : home + "/" + below_home;
}

// XDG_<NAME>_DIR="$HOME/..." from user-dirs.dirs, else $HOME/<fallback>.
std::string XdgUserDir(const std::string& key, const char* fallback) {
  // The line XDG_DOCUMENTS_DIR="$HOME/Docs" with home /home/a gives /home/a/Docs. A line whose
  // value is not absolute after the substitution is skipped and later lines are tried. Without the
  // file the loop does not run and the fallback below home is used.
  std::string home = Home();
  if (home.empty()) return std::string();
  std::string config = XdgBase("XDG_CONFIG_HOME", ".config");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return WithoutTrailingSlash(value);
  }
  return home + "/" + fallback;
}

}  // namespace

size_t Utf16Length(const std::string& utf8) { return Utf8ToUtf16(utf8).size(); }

// The password entry comes first, then $USER.
bool GetUserName(std::string* name) {
  name->clear();
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  std::string result;
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    result = found->pw_name;
  if (result.empty()) {
    const char* user = std::getenv("USER");
    if (user != nullptr) result = user;
  }
  if (result.empty()) {
    SetLastError(kErrorNoneMapped);
    return false;
  }
  // The +1 is the terminator: 256 UTF-16 units fit the buffer of 257, and 257 units fail with 122.
  if (Utf16Length(result) + 1 > kUserNameBufferSize) {
    SetLastError(kErrorInsufficientBuffer);
    return false;
  }
  *name = result;
  return true;
}

bool ComputerNameFromHostName(const std::string& host_name, std::string* name) {
  name->clear();
  // "db01.example.org" gives "db01". A host name starting with "." gives an empty label and fails
  // with 1332.
  std::string label = host_name.substr(0, host_name.find('.'));
  if (label.empty()) {
    SetLastError(kErrorNoneMapped);
    return false;
  }
  // 15 units fit the buffer of 16, and 16 units fail with 111. Upper-casing touches only ASCII
  // letters and keeps the length.
  if (Utf16Length(label) + 1 > kComputerNameBufferSize) {
    SetLastError(kErrorBufferOverflow);
    return false;
  }
  for (char& c : label)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  *name = label;
  return true;
}

bool GetComputerName(std::string* name) {
  // One byte more than is passed to gethostname and zero-filled, so the text is always terminated,
  // even when truncated.
  char host[256] = {0};
  if (gethostname(host, sizeof host - 1) != 0) {
    SetLastErrorFromErrno(errno);
    name->clear();
    return false;
  }
  return ComputerNameFromHostName(host, name);
}

bool IsAdministrator() { return geteuid() == 0; }

// A value outside the enumeration reaches the final return and gives "".
std::string GetKnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::kLocalAppData: return XdgBase("XDG_DATA_HOME", ".local/share");
    case KnownFolder::kLocalAppDataLow: return XdgBase("XDG_STATE_HOME", ".local/state");
    case KnownFolder::kRoamingAppData: return XdgBase("XDG_CONFIG_HOME", ".config");
    case KnownFolder::kDocuments: return XdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::kDesktop: return XdgUserDir("XDG_DESKTOP_DIR", "Desktop");
    case KnownFolder::kProfile: return Home();
  }
  return std::string();
}

std::string UserLanguage() {
  // First match wins in this order. An empty variable is skipped like an unset one.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string();
}

}  // namespace platform
