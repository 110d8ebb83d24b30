// The record lock file and its ".ALK" slot file; the formats are described
// at the top of LockFile.h.
#include "engine/data/LockFile.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/EngineText.h"
#include "engine/base/Ticks.h"
#include "engine/data/DataFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"
#include "platform/file.h"
#include "platform/file_stamp.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.uidxfile.lockobject"); }

// The slot file holds at most this much of a key text.
constexpr int32_t kAlkTextMax = kAlkSlotSize - 1;

IdxKeyTable LockKeys() {
  IdxKeyTable keys{};
  keys[0].Set(0, kLockKeyLength, kaAlphaNumerisch);
  return keys;
}

}  // namespace

namespace {

// The identities of the lock files of this process's tasks, each with the
// count of tasks using it. Made with the first, freed with the last.
std::map<platform::FileIdentity, int>* g_lock_files = nullptr;

}  // namespace

LockFile::LockFile(cIdxCache* cache) : IdxFile(cache) { KeepJournal(&FJournal); }

LockFile::~LockFile() {
  LockFile::Close();
  Unregister();
}

void LockFile::Register() {
  Unregister();
  // The identity is the lock file's as this task opened it (the index
  // file open now), never what its name may lead to a moment later.
  if (Identity() == nullptr) return;
  FIdentity = Identity()->FileId();
  // Held open for the task's life; a lock file this process may not read
  // is not held (its users are found by its ".ALK" only), nor another file
  // put under its name since.
  FHold = platform::OpenFileInFolder(AnsiToUtf8(FName), platform::kGenericRead,
                                     platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete,
                                     platform::kOpenExisting, 0);
  platform::FileStamp held;
  if (FHold != platform::kInvalidFileHandle &&
      !(platform::GetFileStamp(FHold, &held) && held.identity == FIdentity)) {
    platform::CloseHandle(FHold);
    FHold = platform::kInvalidFileHandle;
  }
  if (g_lock_files == nullptr) g_lock_files = new std::map<platform::FileIdentity, int>();
  ++(*g_lock_files)[FIdentity];
  FRegistered = true;
}

void LockFile::Unregister() {
  if (FHold != platform::kInvalidFileHandle) {
    platform::CloseHandle(FHold);
    FHold = platform::kInvalidFileHandle;
  }
  if (!FRegistered) return;
  FRegistered = false;
  auto it = g_lock_files->find(FIdentity);
  if (it != g_lock_files->end() && --it->second <= 0) g_lock_files->erase(it);
  if (g_lock_files->empty()) {
    delete g_lock_files;
    g_lock_files = nullptr;
  }
}

bool LockFile::IsTaskLockFile(const AnsiString& name) {
  platform::FileIdentity id;
  return g_lock_files != nullptr && platform::GetFileIdentity(AnsiToUtf8(name), &id) && g_lock_files->count(id) != 0;
}

AnsiString LockFile::LockKey(int32_t file_no, AnsiStringView key_text) {
  AnsiString key = IntAsKey(file_no);
  key += key_text.substr(0, std::min<size_t>(key_text.size(), kLockKeyTextMax));
  key.resize(kLockKeyLength, ' ');
  return key;
}

// ---- the lock file ----

bool LockFile::CreateLockFile() {
  // Written under a name of its own and then renamed, which never replaces:
  // when another process made the lock file meanwhile, that one stays.
  // The folder is the lock file's, others may write it: the temporary is
  // made, moved and removed inside it (platform/shared_folder.h).
  platform::SharedFolder folder;
  std::string temp;
  if (folder.OpenFolderOf(AnsiToUtf8(FName))) temp = folder.CreateUniqueFile("QELLCK", 0666);
  if (temp.empty()) {
    SetDosError(FTask, FName, false, platform::GetLastError(), kFnMulRewrite);
    return false;
  }
  const AnsiString temp_name = Utf8ToAnsi(temp);
  bool ok = IdxFile::Create(FTask, temp_name, LockKeys(), kLockKeyLength, 1, kLockFileNo, 1, 'I');
  if (ok && !folder.Move(temp, AnsiToUtf8(FName))) {
    uint32_t error = platform::GetLastError();
    if (error != platform::kErrorAlreadyExists) {
      SetDosError(FTask, FName, false, error, kFnMulRewrite);
      ok = false;
    }
  }
  folder.Remove(temp);
  return ok;
}

bool LockFile::OpenWhileOthersMakeIt() {
  ScopedShowFlag quiet(FTask, false);
  const uint32_t start = EngineTickCount();
  for (;;) {
    if (IdxFile::Open(FName)) return true;
    // Another program that has just made the lock file may hold it for a
    // moment (its rename into place): that passes. Nothing else does (a
    // FIFO, a stranger's link or a file of two names at the name): refused
    // at once.
    if (PeekWorkError(FTask) != kWeUnknownDosError || PeekSystemError(FTask) != platform::kErrorSharingViolation ||
        TicksSince(start) > kOpenWait)
      return false;
    SetErrorSilently(FTask, 0, 0);
    platform::PauseBetweenAttempts();
  }
}

bool LockFile::Init(const AnsiString& name) {
  FUsable = true;
  Close();
  FName = AnsiUpperCase(engine_text::ExpandFileNameP(name));
  FAlkName = engine_text::ChangeExt(FName, "ALK");
  bool opened = OpenWhileOthersMakeIt();
  if (opened) {
    Register();
    IdxFile::Close();
    return FUsable;
  }
  // Only a lock file that does not exist is made. One that exists but cannot
  // be opened holds every workstation's locks: it is never replaced.
  if (PeekWorkError(FTask) != kWeFileNotFound) {
    const uint32_t cause = PeekSystemError(FTask);
    Log()->error("Lockfile kann nicht geoeffnet werden: " + FName +
                 (cause != 0 ? ": " + Utf8ToAnsi(platform::ErrorMessageText(cause)) : AnsiString()));
    FUsable = false;
    return false;
  }
  SetErrorSilently(FTask, 0, 0);
  Log()->debug("Please ignore Errormessages");
  FUsable = CreateLockFile() && OpenWhileOthersMakeIt();
  if (FUsable) {
    Register();
    IdxFile::Close();
  }
  return FUsable;
}

bool LockFile::MakeNewLockFile() {
  bool opened;
  {
    ScopedShowFlag quiet(FTask, false);
    opened = IdxFile::Open(FName);
  }
  if (!opened) {
    if (PeekWorkError(FTask) != kWeFileNotFound) return false;
    SetErrorSilently(FTask, 0, 0);
    Log()->debug("Please ignore Errormessages");
    bool made = CreateLockFile() && PeekWorkError(FTask) == 0;
    if (made) {
      // The new file is the one in use.
      ScopedShowFlag quiet(FTask, false);
      made = IdxFile::Open(FName);
      if (made) {
        Register();
        IdxFile::Close();
      }
    }
    return made;
  }
  Close();
  cTransActionData t(true, false);
  if (IdxFile::StartTransaction(t)) {
    try {
      RebuildHeader(LockKeys(), kLockKeyLength, 1, kLockFileNo, 1, 'I');
    } catch (const std::exception& e) {
      t.SetAborted(true);
      ReportWithPlace(Log(), Utf8ToAnsi(e.what()), "LockFile.MakeNewLockFile");
    }
    IdxFile::EndTransaction(true, true, t);
  }
  ErrorPair pair = GetErrorPair(FTask);
  SetErrorSilently(FTask, 0, 0);  // the close must not show it
  IdxFile::Close();
  SetErrorPair(FTask, pair);
  return PeekWorkError(FTask) == 0;
}

// ---- the slot file ----

bool LockFile::OpenAlk() {
  if (MulIsOpen(FAlk)) return true;
  ScopedShowFlag quiet(FTask, false);
  if (MulReset(FAlk, FTask, FAlkName, true)) return true;
  if (PeekWorkError(FTask) != kWeFileNotFound) return false;
  // Missing: made empty (a create refused because another process holds it
  // now leaves it alone), then opened.
  SetErrorSilently(FTask, 0, 0);
  {
    DosFileVar made;
    if (MulRewrite(made, FTask, FAlkName)) MulClose(made);
    SetErrorSilently(FTask, 0, 0);
  }
  return MulReset(FAlk, FTask, FAlkName, true);
}

LockFile::SlotResult LockFile::SlotLock(int32_t s, AnsiStringView text) {
  if (!OpenAlk()) return SlotResult::kFailed;
  ScopedShowFlag quiet(FTask, false);
  const int32_t size = MulFileSize(FAlk);
  if (size < 0) return SlotResult::kFailed;
  bool someone = false;
  if (s < size) {
    uint8_t byte = 0;
    if (MulReadAt(FAlk, s, 1, &byte) != 1) {
      // The read of a byte another handle holds fails: the slot is taken.
      if (PeekWorkError(FTask) != kWeLocked) return SlotResult::kFailed;
      SetErrorSilently(FTask, 0, 0);
      someone = true;
    }
  }
  if (!someone) {
    if (!MulLock(FAlk, s, 1, true)) {
      if (PeekWorkError(FTask) != kWeLocked) return SlotResult::kFailed;
      SetErrorSilently(FTask, 0, 0);
      return SlotResult::kBusy;
    }
    const auto n = static_cast<int32_t>(text.size());
    if (MulWriteAt(FAlk, s + 1, n, text.data()) != n) {
      ErrorPair pair = GetErrorPair(FTask);
      SetErrorSilently(FTask, 0, 0);
      MulUnlock(FAlk, s, 1);
      SetErrorPair(FTask, pair.code != 0 ? pair : ErrorPair{kWeWriteError, kFnDtaLockSatz});
      return SlotResult::kFailed;
    }
    FHeldSlots.insert(s);
    return SlotResult::kTaken;
  }
  // The holder's text is compared as far as the lock key holds it: two texts
  // that share one entry are one lock (a longer text never steals it).
  const AnsiStringView same = text.substr(0, std::min<size_t>(text.size(), kLockKeyTextMax));
  AnsiString holder(same.size(), '\0');
  const auto n = static_cast<int32_t>(same.size());
  int32_t got = n > 0 ? MulReadAt(FAlk, s + 1, n, holder.data()) : 0;
  SetErrorSilently(FTask, 0, 0);
  if (got < n || holder == same) return SlotResult::kHeldByThisKey;
  return SlotResult::kBusy;
}

void LockFile::Close() {
  if (MulIsOpen(FAlk)) {
    ErrorPair pair = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);  // the close must not show it
    MulClose(FAlk);
    SetErrorPair(FTask, pair);
  }
  FHeldSlots.clear();
}

// ---- record locks ----

bool LockFile::LockSatz(int32_t file_no, AnsiStringView key_text) {
  if (!FUsable) {
    SetFileError(FTask, FName, false, kWeLockFileUnusable, kFnDtaLockSatz);
    return false;
  }
  SetFileError(FTask, FName, false, 0, kFnDtaLockSatz);
  {
    ScopedShowFlag quiet(FTask, false);
    if (!IdxFile::Open(FName)) return false;
  }
  bool held = false;
  cTransActionData t(true, false);
  if (IdxFile::StartTransaction(t)) {
    try {
      if (key_text.size() > static_cast<size_t>(kLockKeyTextMax))
        ReportWithPlace(Log(),
                        "Keyl\xE4nge beim Locken > 236.  L\xE4nge=" + std::to_string(key_text.size()) + " " +
                            engine_text::KeyDump(key_text),
                        "LockFile.LockSatz");
      const AnsiString key = LockKey(file_no, key_text);
      const AnsiStringView text = key_text.substr(0, std::min<size_t>(key_text.size(), kAlkTextMax));
      int32_t s;
      {
        ScopedShowFlag quiet(FTask, false);
        s = FindKey(1, key);
      }
      bool done = false;
      bool failed = false;
      if (s >= 0) {
        switch (SlotLock(s, text)) {
          case SlotResult::kTaken: done = true; break;
          case SlotResult::kHeldByThisKey: held = true; break;
          case SlotResult::kFailed: failed = true; break;
          case SlotResult::kBusy: break;  // stale: the slot went to another key
        }
      } else if (PeekWorkError(FTask) == kWeNotFound) {
        SetErrorSilently(FTask, 0, 0);
      } else {
        failed = true;
      }
      if (!done && !held && !failed) {
        if (s >= 0 && !IdxFile::Delete(1, key, s)) failed = true;
        int32_t slot = 0;
        for (; !failed; slot += kAlkSlotSize) {
          SlotResult r = SlotLock(slot, text);
          if (r == SlotResult::kTaken) break;
          if (r == SlotResult::kFailed) failed = true;
        }
        if (!failed) {
          bool inserted;
          {
            ScopedShowFlag quiet(FTask, false);
            inserted = IdxFile::Insert(1, key, slot);
          }
          if (!inserted) {
            // Another process entered the key meanwhile: it holds the record.
            bool duplicate = PeekWorkError(FTask) == kWeDuplicateMainKey;
            ErrorPair pair = GetErrorPair(FTask);
            SetErrorSilently(FTask, 0, 0);
            MulUnlock(FAlk, slot, 1);
            FHeldSlots.erase(slot);
            SetErrorSilently(FTask, 0, 0);
            if (duplicate) held = true;
            else SetErrorPair(FTask, pair);
          }
        }
      }
    } catch (const std::exception& e) {
      t.SetAborted(true);
      ReportWithPlace(Log(), Utf8ToAnsi(e.what()), "LockFile.LockSatz");
    }
    IdxFile::EndTransaction(true, true, t);
  }
  ErrorPair pair = GetErrorPair(FTask);
  SetErrorSilently(FTask, 0, 0);  // the close must not show it
  IdxFile::Close();
  SetErrorPair(FTask, pair);
  if (held && PeekWorkError(FTask) == 0) SetFileError(FTask, FName, false, kWeRecordLocked, kFnDtaLockSatz);
  return PeekWorkError(FTask) == 0;
}

bool LockFile::UnLockSatz(int32_t file_no, AnsiStringView key_text) {
  if (!FUsable) {
    SetFileError(FTask, FName, false, kWeLockFileUnusable, kFnDtaUnLockSatz);
    return false;
  }
  SetFileError(FTask, FName, false, 0, kFnDtaUnLockSatz);
  bool ok = false;
  bool opened;
  {
    ScopedShowFlag quiet(FTask, false);
    opened = IdxFile::Open(FName);
  }
  if (opened) {
    cTransActionData t(true, false);
    if (IdxFile::StartTransaction(t)) {
      try {
        const AnsiString key = LockKey(file_no, key_text);
        int32_t s;
        {
          ScopedShowFlag quiet(FTask, false);
          s = FindKey(1, key);
        }
        // Only a slot this task holds is released: another holder's lock is
        // never dropped from the lock file.
        if (s >= 0 && FHeldSlots.count(s) != 0 && MulUnlock(FAlk, s, 1)) {
          FHeldSlots.erase(s);
          ok = IdxFile::Delete(1, key, s);
        }
      } catch (const std::exception& e) {
        t.SetAborted(true);
        ReportWithPlace(Log(), Utf8ToAnsi(e.what()), "LockFile.UnLockSatz");
      }
      IdxFile::EndTransaction(true, true, t);
    }
    ErrorPair pair = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);  // the close must not show it
    IdxFile::Close();
    SetErrorPair(FTask, pair);
  }
  if (!ok || PeekWorkError(FTask) != 0) {
    SetErrorSilently(FTask, 0, 0);
    SetFileError(FTask, FName, false, kWeNotFound, kFnDtaUnLockSatz);
    return false;
  }
  return true;
}
