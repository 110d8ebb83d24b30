#include "patcher/bookkeeping/cPatchItemClaim.h"

#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "core/strings/Conversions.h"
#include "patcher/bookkeeping/cPatchInfo.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/script/EQELPatch.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/ui_hooks.h"
#include "platform/win/win_error.h"

namespace {

constexpr uint32_t kPauseMs = 20;

}  // namespace

String cPatchItemClaim::lockFileName() { return SetFileExt(cPatchInfo::fileName(), u".LCK"); }

uint64_t cPatchItemClaim::lockOffset(const String& testVal) {
  // FNV-1a over the upper-cased Windows-1252 bytes, kept below 2^40.
  uint64_t hash = 1469598103934665603ull;
  for (const char c : AnsiUpperCase(UnicodeToAnsi(testVal))) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  return hash & ((uint64_t{1} << 40) - 1);
}

cPatchItemClaim::cPatchItemClaim(const String& testVal) {
  const String file = lockFileName();
  FHandle = platform::CreateFile(UnicodeToUtf8(file), platform::kGenericRead | platform::kGenericWrite,
                                 platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete,
                                 platform::kOpenAlways, platform::kFileFlagRegularFileOnly);
  // Where no lock file can be made the done list cannot be written either
  // (only "DoAlways" items run there), so no run could find the item done:
  // it runs without a claim, as before.
  if (FHandle == platform::kInvalidFileHandle) return;
  // A second name elsewhere (a hard link) makes it another file: one whose
  // rights this run must not change and whose bytes it must not lock.
  uint32_t links = 0;
  if (!platform::GetFileLinkCount(FHandle, &links) || links != 1) {
    const uint32_t error = links > 1 ? static_cast<uint32_t>(platform::kErrorCantAccessFile) : platform::GetLastError();
    platform::CloseHandle(FHandle);
    FHandle = platform::kInvalidFileHandle;
    const String text = u"Patchsperre zurückgewiesen (Datei mit mehr als einem Namen, ein harter Link): " + file;
    ShowPatchFailure(testVal, text, error);
    throw EQELPatch(text);
  }
  const String doneList = cPatchInfo::fileName();
  platform::FileAttributes attributes;
  const String model = platform::GetFileAttributes(UnicodeToUtf8(doneList), &attributes) ? doneList
                                                                                       : ExtractFilePath(doneList);
  // A file another user owns keeps its rights: the bounded wait below is
  // all that helps against a lock taken there.
  platform::RestrictToGroupOf(FHandle, UnicodeToUtf8(model));

  const uint64_t offset = lockOffset(testVal);
  const uint64_t start = platform::TickCount64();
  while (!platform::LockFile(FHandle, offset, 1, true)) {
    const uint32_t error = platform::GetLastError();
    const bool timedOut = error == platform::kErrorLockViolation && platform::TickCount64() - start >= kTimeoutMs;
    if (error != platform::kErrorLockViolation || timedOut) {
      platform::CloseHandle(FHandle);
      FHandle = platform::kInvalidFileHandle;
      const String text =
          u"Patchsperre kann nicht gesetzt werden: " + file + u" Lasterror " + IntToString(static_cast<int32_t>(error));
      if (timedOut) ShowPatchFailure(testVal, text, error);
      throw EQELPatch(text);
    }
    // Another run holds the item: wait for it, the window kept alive.
    platform::ProcessMessages();
    platform::Sleep(kPauseMs);
  }
}

cPatchItemClaim::~cPatchItemClaim() {
  if (FHandle != platform::kInvalidFileHandle) platform::CloseHandle(FHandle);
}
