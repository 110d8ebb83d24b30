// A whole working session against an engine loaded from a shared library
// (the engine itself, or the proxy in front of it), through its exports
// only, as a program of the family works: register a task, create a record
// file from a definition file, write, read by two keys forwards and
// backwards, filter, count a range, lock a record against a second task,
// close and end the tasks.
//
// Used by the library tests in this process, and by the helper program
// engine_session (a second process, or a program with the proxy beside it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/vornix32.h"

namespace enginetest {

// The exports a session calls, bound by name.
struct EngineApi {
  decltype(&::InitIdxForProcessExt) InitIdxForProcessExt = nullptr;
  decltype(&::QuitIdxForProcess) QuitIdxForProcess = nullptr;
  decltype(&::IdxVorxSetDoMsgBoxLogSilent) IdxVorxSetDoMsgBoxLogSilent = nullptr;
  decltype(&::IdxCreate) IdxCreate = nullptr;
  decltype(&::IdxOpen) IdxOpen = nullptr;
  decltype(&::IdxClose) IdxClose = nullptr;
  decltype(&::IdxWrite) IdxWrite = nullptr;
  decltype(&::IdxRead) IdxRead = nullptr;
  decltype(&::IdxStartGroeGleich) IdxStartGroeGleich = nullptr;
  decltype(&::IdxReadNext) IdxReadNext = nullptr;
  decltype(&::IdxReadPrev) IdxReadPrev = nullptr;
  decltype(&::IdxSetFilter) IdxSetFilter = nullptr;
  decltype(&::IdxClearFilters) IdxClearFilters = nullptr;
  decltype(&::IdxGetRecCount) IdxGetRecCount = nullptr;
  decltype(&::IdxGetRecCountInRange) IdxGetRecCountInRange = nullptr;
  decltype(&::IdxLockRec) IdxLockRec = nullptr;
  decltype(&::IdxUnlockRec) IdxUnlockRec = nullptr;
  decltype(&::GetAnzActiveApp) GetAnzActiveApp = nullptr;

  // Binds every name from a loaded library (platform::LoadModule); false,
  // with the first missing name in *why, when one is missing.
  bool Bind(void* module, std::string* why);
};

// The outcome of a session: ok, or the first step that went wrong; and
// what it did, one line per step.
struct SessionReport {
  bool ok = true;
  std::string failure;
  std::vector<std::string> steps;
};

// Runs the session with the data in `folder` (native path; the lock file is
// folder + "/LOCK.DAT") under the task numbers task and task + 1.
SessionReport RunSession(const EngineApi& api, const std::string& folder, int32_t task);

}  // namespace enginetest
