#include "platform/abandoned_files.h"

#include <dirent.h>

#include <vector>

namespace platform {

FileHandle HoldFileForThisRun(const std::string& path) {
  return CreateFile(path, kGenericRead, kFileShareRead | kFileShareDelete, kOpenExisting, kFileFlagRegularFileOnly);
}

FileHandle HoldFileForThisRun(SharedFolder& folder, const std::string& path) {
  return folder.OpenFile(path, kGenericRead, kFileShareRead | kFileShareDelete, kOpenExisting, kFileFlagRegularFileOnly);
}

FileHandle OpenAbandonedFile(const std::string& path) {
  return CreateFile(path, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite | kFileShareDelete,
                    kOpenExisting, kFileFlagRegularFileOnly);
}

void DeleteAbandonedFiles(const std::string& native_folder, const std::function<bool(const std::string&)>& is_ours) {
  DIR* dir = ::opendir(native_folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    if (is_ours(entry->d_name)) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = native_folder + "/" + name;
    const FileHandle probe = OpenAbandonedFile(path);
    if (probe == kInvalidFileHandle) continue;  // a living run holds it (or it is no file)
    DeleteFile(path);
    CloseHandle(probe);
  }
}

}  // namespace platform
