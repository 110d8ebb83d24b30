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
// objects folder, names objects_folder() in it, made with it: the
// machine-wide objects of the test (and of the programs it starts) lie
// there and go with the folder, also those of programs it kills; a test
// never meets the objects of an installation on the machine or of another
// run in /dev/shm. A test of the fall-back (/dev/shm) removes the folder;
// one that runs programs as other users names a folder they may use.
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
