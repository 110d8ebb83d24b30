/*
 * Carries out DosFile's calls on one platform handle. Each operation checks that the handle is
 * open, calls the platform and, on failure, records the mapped work error for the task through
 * SetDosError. Open and Reopen share DoOpen, and Reopen compares the file it opens with the
 * identity CloseForNow noted to count renewals. The unchecked-hold count outlives the handle and
 * is applied again by Create and DoOpen, so it holds across reopenings.
 */
#include "engine/io/DosFile.h"

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/io/FileErrors.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.multfile.dosfile"); }

// The tries follow one another at once, with no wait between them.
constexpr int kLockViolationAttempts = 3;

}  // namespace

DosFile::~DosFile() {
  if (IsOpen()) platform::CloseHandle(FHandle);
}

// A new handle holds no region locks, so the lock count starts again at 0.
bool DosFile::Create() {
  FHandle = platform::OpenFileInFolder(AnsiToUtf8(FName), platform::kGenericRead | platform::kGenericWrite, 0,
                                       platform::kCreateAlways,
                                       platform::kFileFlagRandomAccess | platform::kFileAttributeNormal);
  if (FHandle == platform::kInvalidFileHandle) {
    SetDosError(FTask, FName, false, platform::GetLastError(), kFnCreate);
    return false;
  }
  FReadOnly = false;
  FLockCount = 0;
  if (FUncheckedHolds > 0) platform::SetMandatoryLockCheck(FHandle, false);
  return true;
}

bool DosFile::DoOpen(int32_t function) {
  const std::string native = AnsiToUtf8(FName);
  const uint32_t flags = platform::kFileFlagRandomAccess | platform::kFileAttributeNormal;
  FHandle = platform::OpenFileInFolder(native, platform::kGenericRead | platform::kGenericWrite,
                                       platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting,
                                       flags);
  // Reset first so that an earlier read-only opening does not carry over when the read-write
  // opening succeeds.
  FReadOnly = false;
  // Only a file that may not be written is opened for reading instead: one
  // that another handle holds for a moment (a sharing violation) is not, or
  // this handle would deny writing to every other program while it is open.
  if (FHandle == platform::kInvalidFileHandle && platform::GetLastError() == platform::kErrorAccessDenied) {
    FHandle = platform::OpenFileInFolder(native, platform::kGenericRead, platform::kFileShareRead,
                                         platform::kOpenExisting, flags);
    FReadOnly = FHandle != platform::kInvalidFileHandle;
  }
  if (FHandle == platform::kInvalidFileHandle) {
    SetDosError(FTask, FName, false, platform::GetLastError(), function);
    return false;
  }
  FLockCount = 0;
  if (FUncheckedHolds > 0) platform::SetMandatoryLockCheck(FHandle, false);
  // A renewal is counted when no identity was noted at closing, when the new handle's stamp fails,
  // or when device and inode differ. For example, CloseForNow on a closed handle notes nothing, so
  // the next Reopen counts one. Clearing the known flag makes a later Reopen without a CloseForNow
  // count as a renewal as well.
  if (function == kFnReopen) {
    // Another program's write changes the file's times, not the file: only
    // another device and inode is another file.
    platform::FileStamp now;
    if (!FClosedIdentityKnown || !Stamp(&now) || !(now.identity == FClosedIdentity)) ++FRenewals;
    ++FReopens;
    FClosedIdentityKnown = false;
  }
  return true;
}

// When the stamp fails, the known flag stays false and FClosedIdentity is never compared, whatever
// it holds.
bool DosFile::CloseForNow() {
  platform::FileStamp stamp;
  FClosedIdentityKnown = Stamp(&stamp);
  FClosedIdentity = stamp.identity;
  return Close();
}

bool DosFile::Stamp(platform::FileStamp* stamp) const { return IsOpen() && platform::GetFileStamp(FHandle, stamp); }

bool DosFile::Rights(platform::FileRights* rights) const { return IsOpen() && platform::GetFileRights(FHandle, rights); }

bool DosFile::Links(uint64_t* links) const { return IsOpen() && platform::GetFileLinkCount(FHandle, links); }

// Only a step between zero and non-zero holds touches the handle. From 1 to 2 holds there is no
// call, and from 1 to 0 checking comes back on. A release at zero is ignored. While the handle is
// closed, the next Create or DoOpen applies the state.
void DosFile::HoldUnchecked(bool take) {
  const bool was = FUncheckedHolds > 0;
  if (take) ++FUncheckedHolds;
  else if (FUncheckedHolds > 0) --FUncheckedHolds;
  const bool now = FUncheckedHolds > 0;
  if (was != now && IsOpen()) platform::SetMandatoryLockCheck(FHandle, !now);
}

// The handle is marked closed and the lock count cleared even when closing fails, so the DosFile
// never keeps using a handle it gave up.
bool DosFile::Close() {
  bool ok = true;
  if (IsOpen() && !platform::CloseHandle(FHandle)) {
    SetDosError(FTask, FName, true, platform::GetLastError(), kFnClose);
    ok = false;
  }
  FHandle = platform::kInvalidFileHandle;
  FLockCount = 0;
  return ok;
}

// A closed handle is logged and recorded as a path-not-found work error for the calling operation.
bool DosFile::CheckHandle(const char* what, int32_t function) {
  if (IsOpen()) return true;
  Log()->error(AnsiString(what) + ": Handle ist ung\xFC" "ltig " + FName);
  SetFileError(FTask, FName, false, kWePathNotFound, function);
  return false;
}

int32_t DosFile::Read(void* buffer, int32_t count) {
  if (!CheckHandle("ReadFile", kFnRead)) return 0;
  uint32_t read = 0;
  for (int attempt = 0; attempt < kLockViolationAttempts; ++attempt) {
    if (platform::ReadFile(FHandle, buffer, static_cast<uint32_t>(count), &read)) return static_cast<int32_t>(read);
    if (platform::GetLastError() != platform::kErrorLockViolation) break;
  }
  // After the loop the last error is still the final failure: after three lock violations in a row
  // it is the lock violation that gets recorded.
  SetDosError(FTask, FName, false, platform::GetLastError(), kFnRead);
  return 0;
}

int32_t DosFile::Write(const void* buffer, int32_t count) {
  if (!CheckHandle("WriteFile", kFnWrite)) return 0;
  uint32_t written = 0;
  for (int attempt = 0; attempt < kLockViolationAttempts; ++attempt) {
    if (platform::WriteFile(FHandle, buffer, static_cast<uint32_t>(count), &written))
      return static_cast<int32_t>(written);
    if (platform::GetLastError() != platform::kErrorLockViolation) break;
  }
  SetDosError(FTask, FName, false, platform::GetLastError(), kFnWrite);
  return 0;
}

// Cuts at the current position, so the caller seeks to the wanted size first.
bool DosFile::Truncate() {
  if (!CheckHandle("WriteFile", kFnWrite)) return false;
  for (int attempt = 0; attempt < kLockViolationAttempts; ++attempt) {
    if (platform::SetEndOfFile(FHandle)) return true;
    if (platform::GetLastError() != platform::kErrorLockViolation) break;
  }
  SetDosError(FTask, FName, false, platform::GetLastError(), kFnWrite);
  return false;
}

int32_t DosFile::Seek(int32_t position, SeekMethod method) {
  if (!CheckHandle("Seek", kFnSeek)) return -1;
  int64_t result = 0;
  if (!platform::SetFilePointer(FHandle, position, static_cast<platform::MoveMethod>(method), &result)) {
    SetDosError(FTask, FName, false, platform::GetLastError(), kFnSeek);
    return -1;
  }
  return static_cast<int32_t>(result);
}

// Only the low 32 bits are answered: a size of 0x100000010 gives 0x10.
int32_t DosFile::Size() {
  if (!CheckHandle("Seek", kFnSeek)) return -1;
  int64_t size = 0;
  if (!platform::GetFileSize(FHandle, &size)) {
    SetDosError(FTask, FName, false, platform::GetLastError(), kFnSeek);
    return -1;
  }
  return static_cast<int32_t>(size & 0xFFFFFFFF);
}

// The count rises only when the lock was granted.
bool DosFile::LockRegion(int32_t start, int32_t length, bool exclusive) {
  if (!CheckHandle("LockFile", kFnLockRegion)) return false;
  if (!platform::LockFile(FHandle, static_cast<uint32_t>(start), static_cast<uint32_t>(length), exclusive)) {
    SetDosError(FTask, FName, false, platform::GetLastError(), kFnLockRegion);
    return false;
  }
  ++FLockCount;
  return true;
}

// The count drops before the handle is checked, so it falls even when the handle is closed or
// unlocking fails, but it never goes below 0.
bool DosFile::UnlockRegion(int32_t start, int32_t length) {
  if (FLockCount > 0) --FLockCount;
  if (!CheckHandle("UnlockFile", kFnUnlockRegion)) return false;
  if (!platform::UnlockFile(FHandle, static_cast<uint32_t>(start), static_cast<uint32_t>(length))) {
    SetDosError(FTask, FName, false, platform::GetLastError(), kFnUnlockRegion);
    return false;
  }
  return true;
}
