/*
 * Holds named task lock files, NAME.LOK in one folder, each owned through an exclusive lock on its
 * byte 0. cTaskLockFiles keys its cTaskLockFile objects by full path. Create activates an existing
 * entry, or adds a new one only after its lock is had, and Free releases the lock before dropping
 * the entry.
 */
#include "engine/tasks/cTaskLockFiles.h"

#include "core/text/codec.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/tasks/cSemaphors.h"

cTaskLockFile::~cTaskLockFile() {
  if (FActive) Release();
  try {
    if (FFile.IsOpen()) FFile.Close();
  } catch (...) {
  }
}

bool cTaskLockFile::Activate() {
  if (FActive) return true;
  try {
    FFile.OpenAlways(FFileName, FWait);
  } catch (...) {
    return false;
  }
  try {
    FFile.LockRegion(0, 1, FWait);
    FActive = true;
  } catch (...) {
    // A file that was opened but not locked is closed again, so a later Activate starts afresh.
    try {
      FFile.Close();
    } catch (...) {
    }
  }
  return FActive;
}

bool cTaskLockFile::Release() {
  if (!FActive) return false;
  try {
    FFile.SeekTo(0);
    // A space at byte 0 marks the file free, which OnlyOneAppHeldFor in cTaskList reads as not
    // held.
    FFile.WriteText(" ");
    FFile.UnlockRegion(0, 1);
    FFile.Close();
    FActive = false;
  } catch (...) {
    // Closing drops the lock in any case.
    try {
      if (FFile.IsOpen()) FFile.Close();
      FActive = false;
    } catch (...) {
    }
  }
  return !FActive;
}

AnsiString cTaskLockFiles::FullName(const AnsiString& name) const {
  if (!IsPlainFileName(name)) return AnsiString();
  return FFolder + name + ".LOK";
}

bool cTaskLockFiles::Create(const AnsiString& name, int64_t wait) {
  const AnsiString full = FullName(name);
  if (full.empty()) return false;
  auto it = FFiles.find(full);
  if (it != FFiles.end()) return it->second->Activate();
  auto file = std::make_unique<cTaskLockFile>(full, wait);
  if (!file->Activate()) return false;
  FFiles.emplace(full, std::move(file));
  return true;
}

bool cTaskLockFiles::Free(const AnsiString& name) {
  const AnsiString full = FullName(name);
  auto it = FFiles.find(full);
  // An unknown or refused name raises rather than answering false.
  if (full.empty() || it == FFiles.end())
    throw EVornixsTaskLockFileNotFound(AnsiToUnicode("Tasklockfile " + (full.empty() ? name : full) + " not found!"));
  if (!it->second->Release()) return false;
  FFiles.erase(it);
  return true;
}

bool cTaskLockFiles::Holds(const AnsiString& name) const {
  auto it = FFiles.find(FullName(name));
  return it != FFiles.end() && it->second->Active();
}

void cTaskLockFiles::Clear() { FFiles.clear(); }
