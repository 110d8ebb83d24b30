#include "tests/testsupport/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/ipc/file_identity.h"
#include "platform/ipc/named_object.h"
#include "platform/root.h"

namespace qeltest {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/qeltest-XXXXXX";
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = base;
}

namespace {

// Removes the machine-wide objects (lock tables, generation marks) that the
// engine made in the scope of files of the folder. They outlive the files,
// and a later file that gets the same device and inode - maybe in a folder
// of another group - would meet them instead of new ones of its own.
void RemoveObjectsOfFiles(const std::string& folder) {
  std::set<std::string> spaces;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    platform::FileIdentity identity;
    if (it->is_regular_file(ec) && platform::GetFileIdentity(it->path().string(), &identity))
      spaces.insert(platform::FileObjectScope(identity, -1).name_space + "_");
  }
  if (spaces.empty()) return;
  for (const auto& entry : std::filesystem::directory_iterator(platform::MachineObjectFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    const size_t cut = name.find('_');
    if (cut != std::string::npos && spaces.count(name.substr(0, cut + 1)) > 0)
      std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace

TempDir::~TempDir() {
  RemoveObjectsOfFiles(path_);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

ScopedPlatformRoot::ScopedPlatformRoot() {
  const char* old = std::getenv("QEL_PLATFORM_ROOT");
  if (old != nullptr) {
    had_old_ = true;
    old_ = old;
  }
  setenv("QEL_PLATFORM_ROOT", dir_.path().c_str(), 1);
  const char* old_objects = std::getenv("QEL_OBJECT_FOLDER");
  if (old_objects != nullptr) {
    had_old_objects_ = true;
    old_objects_ = old_objects;
  }
  setenv("QEL_OBJECT_FOLDER", objects_folder().c_str(), 1);
  std::error_code ec;
  std::filesystem::create_directory(objects_folder(), ec);
}

ScopedPlatformRoot::~ScopedPlatformRoot() {
  if (had_old_) setenv("QEL_PLATFORM_ROOT", old_.c_str(), 1);
  else unsetenv("QEL_PLATFORM_ROOT");
  if (had_old_objects_) setenv("QEL_OBJECT_FOLDER", old_objects_.c_str(), 1);
  else unsetenv("QEL_OBJECT_FOLDER");
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qeltest
