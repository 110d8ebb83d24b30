/*
 * Maps an update item's stored name to a native path inside the destination folder, and picks the
 * file's permission bits. SplitStoredName splits the name into parts and refuses any that leave
 * the folder. updateItemTarget joins the parts to the folder, resolves the result, and checks that
 * it stays below the folder with no existing symbolic link on the way.
 */
#include "updater/UpdateItemTarget.h"

#include <sys/stat.h>

#include <vector>

#include "platform/module.h"
#include "platform/path.h"

namespace {

// The parts of a stored name; false for a name that leaves the folder.
bool SplitStoredName(const std::string& name, std::vector<std::string>* parts) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  std::string part;
  // Running one step past the end flushes the last part as if a separator followed it; e.g.
  // "a\\.\\b" yields "a", "b".
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '/' && name[i] != '\\') {
      part += name[i];
      continue;
    }
    if (part == "..") return false;
    if (!part.empty() && part != ".") {
      if (parts->empty() && part.find(':') != std::string::npos) return false;  // "C:", "C:x"
      parts->push_back(part);
    }
    part.clear();
  }
  return !parts->empty();
}

}  // namespace

bool updateItemTarget(const std::string& nativeDestDir, const std::string& storedName, std::string* nativeTarget) {
  std::vector<std::string> parts;
  if (!SplitStoredName(storedName, &parts)) return false;
  std::string folder = nativeDestDir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string joined = folder;
  for (const std::string& p : parts) joined += "/" + p;
  std::string resolved;
  if (!platform::ResolvePath(joined, &resolved)) return false;
  // This refuses a result equal to the folder, and a sibling such as "/dataX" for folder "/data".
  if (resolved.size() <= folder.size() + 1 || resolved.compare(0, folder.size() + 1, folder + "/") != 0) return false;
  // No symbolic link below the folder: it could point anywhere.
  size_t pos = folder.size() + 1;
  for (;;) {
    const size_t next = resolved.find('/', pos);
    const std::string prefix = resolved.substr(0, next);
    struct stat st;
    // Once one prefix is missing, no deeper prefix can exist, so the walk stops.
    if (lstat(prefix.c_str(), &st) != 0) break;  // the rest does not exist yet
    if (S_ISLNK(st.st_mode)) return false;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  *nativeTarget = resolved;
  return true;
}

bool isMenuProgramName(const std::string& fileName) {
  const std::string mapped = platform::MapModuleName(fileName);
  return platform::NamesEqualIgnoreCase(mapped, "menu") || platform::NamesEqualIgnoreCase(mapped, "Tolvane");
}

uint32_t updateItemMode(const platform::ZipItem& item) {
  if (isMenuProgramName(platform::ZipItemFileName(item.name))) return 0755;
  // Masking clears write for group and others and any bits above 0777; e.g. 04777 becomes 0755.
  if (item.has_unix_mode) return item.unix_mode & 0755;
  return 0644;
}
