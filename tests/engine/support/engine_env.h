// Test surroundings of the engine tests: a platform root of the test's own
// (so machine-wide objects are the test's own), the clock's scale restored
// at the end, a temporary folder, a recorder of message boxes and of the
// engine's log lines, and the removal of the test's machine-wide objects at
// the end.
//
// The machine-wide objects lie in an objects folder of the test's own (the
// installation's road, platform/ipc/object_folder.h); a test of the
// fall-back (/dev/shm, where RemoveIPC reaches them) calls
// UseFallBackFolder first.
#pragma once

#include <string>
#include <vector>

#include "core/text/text.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/time_scale.h"

namespace enginetest {

struct Box {
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
};

struct LogLine {
  std::string level;  // "fatal", "error", "warn", "info", "debug", "win32"
  AnsiString category;
  AnsiString message;
};

class EngineEnv {
 public:
  EngineEnv();
  ~EngineEnv();
  EngineEnv(const EngineEnv&) = delete;
  EngineEnv& operator=(const EngineEnv&) = delete;

  const qeltest::TempDir& dir() const { return dir_; }
  // The objects folder of the test (its processes and the helpers they
  // start inherit it).
  std::string objects_folder() const { return root_.objects_folder(); }
  // From now on this process and the helpers it starts keep their objects
  // in the fall-back: the objects folder goes (with what is in it), and so
  // does the process's lock table. Call before the test makes objects.
  void UseFallBackFolder();
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Boxes shown and log lines written since the start (or the last Clear).
  const std::vector<Box>& boxes() const;
  const std::vector<LogLine>& log() const;
  void Clear();
  // Whether a box or a fatal log line contains the text.
  bool Reported(const std::string& text) const;
  bool Logged(const std::string& level, const std::string& text) const;

 private:
  // A test that scales the clock leaves it as it found it.
  qeltest::ScopedTimeScale time_scale_{platform::TimeScale()};
  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
};

// Removes the machine-wide objects (shared memory, mutex and mark files) of
// the current platform root, and those guarding any file in a folder (the
// lock table of a lock file there).
void RemoveMachineObjects();
void RemoveMachineObjectsOfFiles(const std::string& folder);
// Removes a file, and first its machine-wide objects: they outlive the
// file, and a later file of the same device and inode (of this test or
// another) would meet them.
void RemoveFileAndItsObjects(const std::string& path);
// Where the shared memory of an index file's generation mark lies ("" when
// the file does not exist).
std::string GenerationMarkPath(const std::string& index_path);
// Where the shared memory of the lock table of a lock file lies ("" when the
// file does not exist).
std::string LockTablePath(const std::string& lock_file);

// The descriptors and memory mappings this process holds of the lock table
// of local mode under the current platform root (its shared memory, mutex
// and mark files), one line each ("fd <target>" or the line of the map).
std::vector<std::string> LockTableHandles();

// Full path of a helper program of the engine tests.
std::string Helper(const std::string& name);

}  // namespace enginetest
