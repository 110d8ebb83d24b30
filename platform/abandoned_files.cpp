#include "platform/abandoned_files.h"

#include <vector>

#include "platform/ipc/file_identity.h"

namespace platform {

FileHandle HoldFileForThisRun(const std::string& path) {
  return CreateFile(path, kGenericRead, kFileShareRead | kFileShareDelete, kOpenExisting, kFileFlagRegularFileOnly);
}

FileHandle HoldFileForThisRun(SharedFolder& folder, const std::string& path) {
  return folder.OpenFile(path, kGenericRead, kFileShareRead | kFileShareDelete, kOpenExisting, kFileFlagRegularFileOnly);
}

FileHandle OpenAbandonedFile(SharedFolder& folder, const std::string& path) {
  return folder.OpenFile(path, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite | kFileShareDelete,
                         kOpenExisting, kFileFlagRegularFileOnly);
}

void DeleteAbandonedFiles(const std::string& native_folder, const std::function<bool(const std::string&)>& is_ours) {
  SharedFolder folder;
  if (folder.Open(native_folder)) DeleteAbandonedFiles(folder, is_ours);
}

void DeleteAbandonedFiles(SharedFolder& folder, const std::function<bool(const std::string&)>& is_ours) {
  std::vector<std::string> names;
  if (!folder.Names(&names)) return;
  for (const std::string& name : names) {
    if (!is_ours(name)) continue;
    const std::string path = folder.Native() + "/" + name;
    SharedFolder::Look look;
    if (!folder.LookAt(path, &look) || look.kind != PathKind::kRegularFile) continue;  // no file of a run
    const FileHandle probe = OpenAbandonedFile(folder, path);
    if (probe == kInvalidFileHandle) continue;  // a living run holds it (or it is no file)
    // The file opened is the one looked at (the open checks the name
    // afterwards): it alone goes.
    FileIdentity opened;
    if (GetFileIdentity(OpenFilePath(probe), &opened) && opened == look.identity) folder.Remove(path, &opened);
    CloseHandle(probe);
  }
}

}  // namespace platform
