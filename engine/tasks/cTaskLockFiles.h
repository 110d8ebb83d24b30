// Task lock files: named locks a task holds across processes, one file each.
//
// TASK LOCK FILE FORMAT: the file <folder of the lock file> + name + ".LOK".
// It is held while its holder keeps an exclusive region lock on byte 0
// (length 1); its content is empty, or a single blank (0x20) at offset 0
// that a holder writes when it releases the file. Nothing else is stored.
// "VORNIXS.LOK" is the only-one-app lock (engine/tasks/cTaskList.h); a
// holder that dies releases it with its process.
//
// A name is a plain file name in the lock folder: a name with a path
// separator, a drive or ".." is refused (not held).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/text/text.h"
#include "engine/io/cEngineWin32File.h"

class cTaskLockFile {
 public:
  cTaskLockFile(AnsiString full_name, int64_t wait) : FFileName(std::move(full_name)), FWait(wait) {}
  // Releases the file when held.
  ~cTaskLockFile();

  const AnsiString& FileName() const { return FFileName; }
  bool Active() const { return FActive; }
  // Opens (creating when missing) and locks byte 0 within the wait; true
  // when held (also when it was held already).
  bool Activate();
  // Writes the blank, unlocks byte 0 and closes; true when released.
  bool Release();

 private:
  AnsiString FFileName;
  bool FActive = false;
  cEngineWin32File FFile;
  int64_t FWait;
};

class cTaskLockFiles {
 public:
  explicit cTaskLockFiles(AnsiString folder) : FFolder(std::move(folder)) {}
  // The full name of a task lock file ("" for a name that is refused).
  AnsiString FullName(const AnsiString& name) const;
  // Takes the task lock file (again) within the wait: true when the task
  // holds it now. A file not had is not kept in the list.
  bool Create(const AnsiString& name, int64_t wait);
  // Releases a file the task holds: true when released. A name the task
  // does not hold raises EVornixsTaskLockFileNotFound
  // ("Tasklockfile " + full name + " not found!").
  bool Free(const AnsiString& name);
  bool Holds(const AnsiString& name) const;
  // Releases every file (the task ends).
  void Clear();

 private:
  AnsiString FFolder;
  std::map<AnsiString, std::unique_ptr<cTaskLockFile>> FFiles;  // by full name, exact
};
