// The run-time binding of the engine for the setup menu (unit FileUse).
//
// The menu does not link against the engine: on the first engine call it
// loads "VORNIX32.DLL" (libVORNIX32.so) once and binds the entry points by
// name; without library or entry point every call answers a fixed result
// (FileUseTables.h: -120, 0, -1 or nothing). So the menu starts on a
// machine without installation.
//
// Where the library is looked for (EnsureEngineLoaded, once per module
// lifetime; a failed attempt is not repeated until UnloadEngineLibrary):
//   1. the folder "EXEPfad" of section "Login" of the main ini file
//      (cMainIniFile without the memory ini, ReadNetString with the
//      workstation key "EXEPfad"); when the main ini file cannot be had,
//      nothing is loaded;
//   2. folder + one "\" + "VORNIX32.DLL"; when that gives no library (or the
//      folder is empty), the program's folder + "VORNIX32.DLL", by its
//      absolute path: never the working folder or the library search path.
// Libraries are loaded by platform::LoadModule (absolute path, regular
// file, not writable by group or others). A folder or a full name longer
// than 255 characters counts as not given. The file loaded is logged
// (category "qel.core.fileuse").
//
// Entry points are in this namespace under the engine's names, with the
// arguments and results of include/vornix32.h: FileUse::IdxOpen(task,
// name). No exception leaves them. Meant for one thread (the menu's main
// thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/binding/FileUseTables.h"
#include "core/text/text.h"
#include "include/vornix32.h"

namespace FileUse {

// Loads and binds on the first call; true when a library is held.
bool EnsureEngineLoaded();

// The bound address of a slot of kBindNames after EnsureEngineLoaded,
// nullptr when the library or the name is missing.
void* BoundEntry(size_t slot);

// True when the library is loaded and binds that name (one of kBindNames).
bool IsEngineProcBound(std::string_view name);

// Frees the library when it is loaded and clears the "tried" flag, so that
// the next call loads again. The module's end calls it.
void UnloadEngineLibrary();

// The native path of the library loaded, "" when none.
String EngineLibraryPath();

// An entry point: calls the bound address with the arguments unchanged and
// returns its result unchanged, or answers the fallback.
template <typename Fn, size_t Slot>
struct EntryPoint;

template <typename R, typename... P, size_t Slot>
struct EntryPoint<R(P...), Slot> {
  static_assert(Slot < kBindNames.size(), "the name is bound");
  static constexpr Fallback kFallback = FallbackOf(kBindNames[Slot]);
  static_assert(!kFallback.name.empty(), "the entry point has a fallback");
  static_assert(kFallback.procedure == std::is_void_v<R>, "the fallback agrees on the result");

  R operator()(P... args) const {
    void* entry = BoundEntry(Slot);
    if (entry != nullptr) return reinterpret_cast<R (*)(P...)>(entry)(args...);
    if constexpr (Slot == BindSlot("IdxGetNetworkName") || Slot == BindSlot("IdxGetVersionsInfo")) {
      // A text buffer is never left as it was: an empty text when it has
      // room for the terminating zero.
      auto [buffer, size] = std::tuple<P...>(args...);
      if (buffer != nullptr && size >= 1) buffer[0] = '\0';
    }
    if constexpr (std::is_void_v<R>)
      return;
    else
      return static_cast<R>(kFallback.result);
  }
};

#define QEL_FILEUSE_ENTRY(name) inline constexpr EntryPoint<decltype(::name), BindSlot(#name)> name{};

// clang-format off
QEL_FILEUSE_ENTRY(IdxClearFilters) QEL_FILEUSE_ENTRY(IdxSetFilter) QEL_FILEUSE_ENTRY(IdxNewFilter)
QEL_FILEUSE_ENTRY(IdxSetOldFilter) QEL_FILEUSE_ENTRY(IdxOpen) QEL_FILEUSE_ENTRY(IdxLinkedOpen)
QEL_FILEUSE_ENTRY(IdxOpenLinkFile) QEL_FILEUSE_ENTRY(IdxCreate) QEL_FILEUSE_ENTRY(IdxGetHeaderRecord)
QEL_FILEUSE_ENTRY(IdxGetCachedHeaderRecord) QEL_FILEUSE_ENTRY(IdxGetFileSize) QEL_FILEUSE_ENTRY(IdxClose)
QEL_FILEUSE_ENTRY(IdxRead) QEL_FILEUSE_ENTRY(IdxWrite) QEL_FILEUSE_ENTRY(IdxRewrite)
QEL_FILEUSE_ENTRY(IdxChangeKey) QEL_FILEUSE_ENTRY(IdxDelete) QEL_FILEUSE_ENTRY(IdxStartGroesser)
QEL_FILEUSE_ENTRY(IdxStartGleich) QEL_FILEUSE_ENTRY(IdxStartGroeGleich) QEL_FILEUSE_ENTRY(IdxReadNext)
QEL_FILEUSE_ENTRY(IdxReadPrev) QEL_FILEUSE_ENTRY(IdxLockFileExclusiv) QEL_FILEUSE_ENTRY(IdxLockFileExclusivExt)
QEL_FILEUSE_ENTRY(IdxUnLockFileExclusiv) QEL_FILEUSE_ENTRY(IdxLockRec) QEL_FILEUSE_ENTRY(IdxUnlockRec)
QEL_FILEUSE_ENTRY(IdxGetRecLength) QEL_FILEUSE_ENTRY(IdxGetFileNo) QEL_FILEUSE_ENTRY(IdxSetFileNo)
QEL_FILEUSE_ENTRY(IdxGetFileNoAsLongInt) QEL_FILEUSE_ENTRY(IdxSetFileNoAsLongInt)
QEL_FILEUSE_ENTRY(IdxWriteNewFileNo) QEL_FILEUSE_ENTRY(IdxSetFileVers) QEL_FILEUSE_ENTRY(IdxGetFileVers)
QEL_FILEUSE_ENTRY(IdxNetworkIsInstalled) QEL_FILEUSE_ENTRY(IdxSetNetworkIsInstalled)
QEL_FILEUSE_ENTRY(IdxGetNetworkName) QEL_FILEUSE_ENTRY(IdxGetNetworkId) QEL_FILEUSE_ENTRY(IdxSetRetries)
QEL_FILEUSE_ENTRY(IdxSetMaxCachePages) QEL_FILEUSE_ENTRY(IdxGetMaxCachePages)
QEL_FILEUSE_ENTRY(InitIdxForProcess) QEL_FILEUSE_ENTRY(InitIdxForProcessExt)
QEL_FILEUSE_ENTRY(QuitIdxForProcess) QEL_FILEUSE_ENTRY(IdxCloseTemp) QEL_FILEUSE_ENTRY(IdxCloseTempExt)
QEL_FILEUSE_ENTRY(IdxGetRecCount) QEL_FILEUSE_ENTRY(IdxGetRecCountInRange) QEL_FILEUSE_ENTRY(IdxExtTableInitFunc)
QEL_FILEUSE_ENTRY(IdxReadNextAbsolute) QEL_FILEUSE_ENTRY(IdxReadNextAbsoluteExt) QEL_FILEUSE_ENTRY(ConvertHeader)
QEL_FILEUSE_ENTRY(IdxFlushAllData) QEL_FILEUSE_ENTRY(TestDublNo) QEL_FILEUSE_ENTRY(SetShowWrite)
QEL_FILEUSE_ENTRY(IdxBoostEnd) QEL_FILEUSE_ENTRY(IdxBoostStart) QEL_FILEUSE_ENTRY(SetOnlyOneApp)
QEL_FILEUSE_ENTRY(ClearOnlyOneApp) QEL_FILEUSE_ENTRY(FreeTaskLockFile) QEL_FILEUSE_ENTRY(CreateTaskLockFile)
QEL_FILEUSE_ENTRY(CreateNewLockFile) QEL_FILEUSE_ENTRY(GetAnzActiveApp) QEL_FILEUSE_ENTRY(LockDLLBrisko)
QEL_FILEUSE_ENTRY(ClearDLLBrisko) QEL_FILEUSE_ENTRY(AddSemaphorVal) QEL_FILEUSE_ENTRY(GetSemaphorVal)
QEL_FILEUSE_ENTRY(IdxGetLastReadFileVersion) QEL_FILEUSE_ENTRY(IdxGetLastReadWasCD) QEL_FILEUSE_ENTRY(IdxReCreate)
QEL_FILEUSE_ENTRY(IdxReadExt) QEL_FILEUSE_ENTRY(IdxReadNextExt) QEL_FILEUSE_ENTRY(IdxReadPrevExt)
QEL_FILEUSE_ENTRY(IdxGetRecCountInRangeExt) QEL_FILEUSE_ENTRY(IdxWriteExt) QEL_FILEUSE_ENTRY(IdxRewriteExt)
QEL_FILEUSE_ENTRY(IdxReWriteWrite) QEL_FILEUSE_ENTRY(IdxGetIsLokalOpen)
QEL_FILEUSE_ENTRY(IdxVorxSetDoMsgBoxLogSilent) QEL_FILEUSE_ENTRY(IdxDangerLockFileExclusiv)
QEL_FILEUSE_ENTRY(IdxDangerUnLockFileExclusiv) QEL_FILEUSE_ENTRY(IdxStartBurstMode)
QEL_FILEUSE_ENTRY(IdxEndBurstMode) QEL_FILEUSE_ENTRY(IdxSetUseCommandQueue) QEL_FILEUSE_ENTRY(IdxSetCheckCmdQueueErr)
QEL_FILEUSE_ENTRY(IdxGetRecCountInBurstList) QEL_FILEUSE_ENTRY(IdxGetIsMultiThreadVornixs)
QEL_FILEUSE_ENTRY(IdxReInitThreadData) QEL_FILEUSE_ENTRY(IdxFlushCommandQueue) QEL_FILEUSE_ENTRY(IdxGetVersionsInfo)
// clang-format on

#undef QEL_FILEUSE_ENTRY

// ---- Derived entry points ----

// InitIdxForProcess with the lock-file name converted to Windows-1252; a name
// that Windows-1252 cannot hold is refused with -104 (idxResBadLockFile)
// instead of registering a different file.
int32_t InitIdxForProcessStr(int32_t task, const String& lockFile, int32_t network);

// IdxReadExt (-120 when missing); the engine's prefetching read is not used.
int32_t IdxReadExtPrefetched(int32_t task, int32_t file, void* buffer, int32_t* position);

// The engine's IdxStartBurstModeExt when bound, else IdxStartBurstMode with
// the first three arguments (0 when that is missing too).
int32_t IdxStartBurstModeExt(int32_t task, int32_t file, int32_t mode, int32_t flag);

}  // namespace FileUse
