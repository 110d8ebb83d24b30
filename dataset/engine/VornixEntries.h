// The dataset layer's one road to the record engine: a table of the engine's
// entry points that each module (program or library) fills once, and the
// entry points through which the layer calls them.
//
// The layer never links the engine and never names its C symbols: it calls
// `vorx::IdxOpen(task, name)` and so on, with the arguments and results of
// include/vornix32.h. Each call goes to the address in this module's
// table; an empty slot (nothing filled, or a library without that export)
// answers what the run-time binding answers without engine
// (core/binding/EngineEntries.h: -120 for the status functions, 0 for the
// -1/0 functions, nothing for procedures). No exception leaves an entry
// point.
//
// Filling the table (once, at the module's start, before the first database
// connects):
//   - the setup menu: UseFileUseBinding(); every call then goes through the
//     menu's run-time binding (core/binding/FileUse.h), which loads the
//     engine on the first call and answers -120 without one;
//   - the installer support library and the patcher, which on Windows import
//     "VORNIX32.DLL": LoadEngineBesideModule(), the engine or proxy file in
//     the folder of the library itself;
//   - tests and tools: LoadEngineLibrary(path), an engine or proxy by
//     absolute path.
// A module that fills nothing reaches no engine (every call answers as
// above). Filling again replaces the table and lets go of a library loaded
// for the earlier filling.
//
// Meant for the module's one calling thread, like the rest of the layer.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/binding/EngineEntries.h"
#include "include/vornix32.h"

namespace vorx {

// The entry points of the table, in order, with what each answers from an
// empty slot: every engine export the run-time binding answers for.
inline constexpr std::array<engine_entries::Fallback, 91> kEntries =
    engine_entries::FallbacksOf<91>(engine_entries::AnsweredByBinding);

// The slot of an entry point's name; kEntries.size() when it has none.
constexpr size_t Slot(std::string_view name) {
  for (size_t i = 0; i < kEntries.size(); ++i)
    if (kEntries[i].name == name) return i;
  return kEntries.size();
}

// Loads the library at an absolute path (the engine, or the proxy in front
// of it; platform::LoadModule: regular file, not writable by group or
// others) and fills the table from its exports; names it lacks stay empty.
// Answers false, with the table left as it was, when the library cannot be
// loaded. The library stays loaded until ReleaseEngine or the module's end.
bool LoadEngineLibrary(const std::string& path);

// LoadEngineLibrary of "VORNIX32.DLL" (libVORNIX32.so) in the folder of the
// module that calls it: the installer support library and the patcher load
// the engine (or proxy) installed beside themselves, by absolute path, never
// through the library search path.
bool LoadEngineBesideModule();

// Fills the table with the menu's run-time binding (core/binding/FileUse.h):
// each entry point calls FileUse's entry point of the same name.
void UseFileUseBinding();

// Empties the table (every call answers as without engine) and frees a
// library loaded for it. The module's end does the same.
void ReleaseEngine();

// The native path of the library the table was filled from; "" when it was
// filled from the run-time binding or not at all.
std::string EngineLibraryPath();

// Whether the slot of that name holds an address.
bool IsEntryFilled(std::string_view name);

// The address in a slot (nullptr when empty). For the entry points below.
void* EntryAddress(size_t slot);

// An entry point: calls the table's address with the arguments unchanged and
// returns its result unchanged, or answers the empty slot's fallback.
template <typename Fn, size_t Index>
struct EntryPoint;

template <typename R, typename... P, size_t Index>
struct EntryPoint<R(P...), Index> {
  static_assert(Index < kEntries.size(), "the engine export is an entry point of the table");
  static_assert(kEntries[Index].procedure == std::is_void_v<R>, "the fallback agrees on the result");

  R operator()(P... args) const {
    void* entry = EntryAddress(Index);
    if (entry != nullptr) return reinterpret_cast<R (*)(P...)>(entry)(args...);
    if constexpr (Index == Slot("IdxGetNetworkName") || Index == Slot("IdxGetVersionsInfo")) {
      // A text buffer is never left as it was: an empty text when it has
      // room for the terminating zero.
      auto [buffer, size] = std::tuple<P...>(args...);
      if (buffer != nullptr && size >= 1) buffer[0] = '\0';
    }
    if constexpr (std::is_void_v<R>)
      return;
    else
      return static_cast<R>(kEntries[Index].result);
  }
};

// The entry points, in the order of kEntries.
#define QEL_VORX_ENTRY_POINTS(X)                                                                                    \
  X(IdxClearFilters) X(IdxSetFilter) X(IdxNewFilter) X(IdxSetOldFilter) X(IdxOpen) X(IdxLinkedOpen)                \
  X(IdxOpenLinkFile) X(IdxCreate) X(IdxGetHeaderRecord) X(IdxGetCachedHeaderRecord) X(IdxGetFileSize) X(IdxClose)  \
  X(IdxRead) X(IdxWrite) X(IdxRewrite) X(IdxChangeKey) X(IdxDelete) X(IdxStartGroesser) X(IdxStartGleich)         \
  X(IdxStartGroeGleich) X(IdxReadNext) X(IdxReadPrev) X(IdxLockFileExclusiv) X(IdxLockFileExclusivExt)             \
  X(IdxUnLockFileExclusiv) X(IdxLockRec) X(IdxUnlockRec) X(IdxGetRecLength) X(IdxGetFileNo) X(IdxSetFileNo)        \
  X(IdxGetFileNoAsLongInt) X(IdxSetFileNoAsLongInt) X(IdxWriteNewFileNo) X(IdxSetFileVers) X(IdxGetFileVers)      \
  X(IdxNetworkIsInstalled) X(IdxSetNetworkIsInstalled) X(IdxGetNetworkName) X(IdxGetNetworkId) X(IdxSetRetries)   \
  X(IdxSetMaxCachePages) X(IdxGetMaxCachePages) X(InitIdxForProcess) X(InitIdxForProcessExt)                       \
  X(QuitIdxForProcess) X(IdxCloseTemp) X(IdxCloseTempExt) X(IdxGetRecCount) X(IdxGetRecCountInRange)               \
  X(IdxExtTableInitFunc) X(IdxReadNextAbsolute) X(IdxReadNextAbsoluteExt) X(ConvertHeader) X(IdxFlushAllData)     \
  X(TestDublNo) X(SetShowWrite) X(IdxBoostEnd) X(IdxBoostStart) X(SetOnlyOneApp) X(ClearOnlyOneApp)                \
  X(FreeTaskLockFile) X(CreateTaskLockFile) X(CreateNewLockFile) X(GetAnzActiveApp) X(LockDLLBrisko)              \
  X(ClearDLLBrisko) X(AddSemaphorVal) X(GetSemaphorVal) X(IdxGetLastReadFileVersion) X(IdxGetLastReadWasCD)       \
  X(IdxReCreate) X(IdxReadExt) X(IdxReadNextExt) X(IdxReadPrevExt) X(IdxGetRecCountInRangeExt) X(IdxWriteExt)     \
  X(IdxRewriteExt) X(IdxReWriteWrite) X(IdxGetIsLokalOpen) X(IdxVorxSetDoMsgBoxLogSilent)                          \
  X(IdxDangerLockFileExclusiv) X(IdxDangerUnLockFileExclusiv) X(IdxStartBurstMode) X(IdxEndBurstMode)             \
  X(IdxSetUseCommandQueue) X(IdxSetCheckCmdQueueErr) X(IdxGetRecCountInBurstList) X(IdxGetIsMultiThreadVornixs)   \
  X(IdxReInitThreadData) X(IdxFlushCommandQueue) X(IdxGetVersionsInfo)

#define QEL_VORX_ENTRY(name) inline constexpr EntryPoint<decltype(::name), Slot(#name)> name{};
QEL_VORX_ENTRY_POINTS(QEL_VORX_ENTRY)
#undef QEL_VORX_ENTRY

}  // namespace vorx
