/*
 * Loads the engine library, registers kTask with the lock file and swaps it in as the record-file
 * layer's engine handle; the destructor undoes only the steps that succeeded, and ok_ is set only
 * after all of them. ReplaceEntry rebuilds the whole entry table with one slot changed, and
 * RecordRewriteHook uses it to route IdxReWriteWrite through a counting wrapper whose state lives
 * in file-level globals. CreateFile and MakeKeyFile build engine files through DBMSClass as test
 * data.
 */
#include "tests/patcher/support/patch_engine.h"

#include <cstdio>
#include <sstream>
#include <utility>

#include "core/text/codec.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/VornixEntriesFill.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/records/RecordFileEngine.h"
#include "platform/win/win_error.h"

namespace patchtest {

PatchEngine::PatchEngine(const std::string& lockFolder) {
  path_ = std::string(QEL_BUILD_DIR) + "/program/libVORNIX32.so";
  if (!vorx::LoadEngineLibrary(path_)) {
    error_ = path_ + ": error " + std::to_string(platform::GetLastError());
    return;
  }
  vorx::IdxVorxSetDoMsgBoxLogSilent(1);
  const std::string lock = lockFolder + "/LOCK.DAT";
  const int32_t result = vorx::InitIdxForProcess(kTask, lock.c_str(), 0);
  if (result != idxResOk) {
    error_ = "InitIdxForProcess: " + std::to_string(result);
    return;
  }
  registered_ = true;
  // The handle returned here is kept so the destructor can give the record-file layer back the
  // handle it had before.
  previous_handle_ = recordfile::ExchangeEngineHandle(kTask);
  ok_ = true;
}

PatchEngine::~PatchEngine() {
  if (ok_) recordfile::ExchangeEngineHandle(previous_handle_);
  if (registered_) vorx::QuitIdxForProcess(kTask);
  // Runs even when loading or registering failed.
  vorx::ReleaseEngine();
}

void* PatchEngine::ReplaceEntry(std::string_view name, void* address) {
  vorx::EntryAddresses addresses{};
  // Every current slot is copied first so all other entries keep their addresses when the table is
  // replaced.
  for (size_t i = 0; i < addresses.size(); ++i) addresses[i] = vorx::EntryAddress(i);
  const size_t slot = vorx::Slot(name);
  // A slot outside the table replaces nothing and answers nullptr.
  if (slot >= addresses.size()) return nullptr;
  void* old = addresses[slot];
  addresses[slot] = address;
  // The table gives up the library it holds: it takes a use of its own.
  vorx::ReplaceEntries(addresses, platform::LoadModule(path_));
  return old;
}

namespace {

using ReWriteWriteFn = int32_t (*)(int32_t, int32_t, void*, int32_t*);
ReWriteWriteFn g_rewrite_original = nullptr;
std::function<void()> g_rewrite_action;
int g_rewrite_at = 0;
int g_rewrites = 0;

int32_t CountingReWriteWrite(int32_t task, int32_t file, void* buffer, int32_t* position) {
  const int32_t result = g_rewrite_original(task, file, buffer, position);
  // The original write runs first, so the action sees the record already written; with n = 3 the
  // action fires after the third write only, because later writes count past n.
  if (++g_rewrites == g_rewrite_at && g_rewrite_action) g_rewrite_action();
  return result;
}

}  // namespace

RecordRewriteHook::RecordRewriteHook(PatchEngine& engine, int n)
    : engine_(engine),
      original_(engine.ReplaceEntry("IdxReWriteWrite", reinterpret_cast<void*>(&CountingReWriteWrite))) {
  g_rewrite_original = reinterpret_cast<ReWriteWriteFn>(original_);
  g_rewrite_at = n;
  // Clears the count and any action left in the shared globals by an earlier hook.
  Reset(nullptr);
}

RecordRewriteHook::~RecordRewriteHook() {
  engine_.ReplaceEntry("IdxReWriteWrite", original_);
  // The action is dropped only after the engine's own entry is back, so the wrapper is no longer
  // reached.
  g_rewrite_action = nullptr;
}

void RecordRewriteHook::Reset(std::function<void()> action) {
  g_rewrites = 0;
  g_rewrite_action = std::move(action);
}

int32_t PatchEngine::CreateFile(const std::string& name, int32_t recLen, const std::string& keys, int32_t fileNo,
                                int32_t version, int32_t fileArt) {
  DBMSClass maker;
  std::stringstream list(keys);
  std::string key;
  while (std::getline(list, key, ';')) {
    int pos = 0, len = 0, kind = 0;
    // Key entries that do not parse as three integers are skipped without error.
    if (std::sscanf(key.c_str(), "%d,%d,%d", &pos, &len, &kind) == 3)
      maker.AddKey(pos, len, String(), static_cast<uint8_t>(kind));
  }
  maker.CreateEngineFile(Utf8ToUnicode(name), recLen, true, true, version, fileArt, fileNo);
  return maker.TakeLastError();
}

std::string PatchEngine::MakeKeyFile(const std::string& name, const std::vector<std::string>& keys, int32_t fileNo) {
  const int32_t created = CreateFile(name, 20, "0,4,1", fileNo);
  if (created != 0) return "IdxCreate " + name + ": " + std::to_string(created);
  DBMSClass file;
  if (!file.Open(Utf8ToUnicode(name))) return "open " + name + ": " + std::to_string(file.TakeLastError());
  for (const std::string& key : keys) {
    file.FillRecord(' ');
    file.PutText(key, 0, 4);
    file.PutText("t" + key.substr(1), 10, 4);
    if (!file.Write()) return "write " + key + ": " + std::to_string(file.TakeLastError());
  }
  // An empty string answers success.
  return file.Close() ? std::string() : "close " + name;
}

}  // namespace patchtest
