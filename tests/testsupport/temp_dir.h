// Test helpers: a temporary folder removed at the end of the test, and a
// platform root of the test's own (so parallel tests never share registry
// files, lock tables or named mutexes).
#pragma once

#include <string>
#include <vector>

namespace qeltest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Sets QEL_PLATFORM_ROOT to a fresh temporary folder for its lifetime and
// restores the earlier value afterwards. QEL_OBJECT_FOLDER, the machine's
// objects folder, names objects_folder() in it, which does not exist: the
// machine-wide objects lie in its fall-back (/dev/shm) unless a test makes
// it (platform/ipc/object_folder.h); a test never meets the objects of an
// installation on the machine.
class ScopedPlatformRoot {
 public:
  ScopedPlatformRoot();
  ~ScopedPlatformRoot();
  const std::string& path() const { return dir_.path(); }
  std::string objects_folder() const { return dir_.file("objects"); }

 private:
  TempDir dir_;
  bool had_old_ = false;
  std::string old_;
  bool had_old_objects_ = false;
  std::string old_objects_;
};

// Whole-file helpers for fixtures.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// The names in a folder (not "." and ".."), sorted.
std::vector<std::string> FolderNames(const std::string& folder);

}  // namespace qeltest
