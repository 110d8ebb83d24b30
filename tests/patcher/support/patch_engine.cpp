#include "tests/patcher/support/patch_engine.h"

#include <cstdio>
#include <sstream>

#include "core/text/codec.h"
#include "engine/api/export_binder.h"
#include "patcher/records/DBMSClass.h"
#include "platform/win_error.h"

namespace patchtest {

PatchEngine::PatchEngine(const std::string& lockFolder) {
  const std::string path = std::string(QEL_BUILD_DIR) + "/program/libVORNIX32.so";
  module_ = platform::LoadModule(path);
  if (module_ == nullptr) {
    error_ = path + ": error " + std::to_string(platform::GetLastError());
    return;
  }
  if (!recordfile::BindEngineEntries(module_, &entries_)) {
    error_ = "an entry point is missing";
    return;
  }
  decltype(&::InitIdxForProcess) init = nullptr;
  decltype(&::IdxVorxSetDoMsgBoxLogSilent) silent = nullptr;
  vornix32::ExportBinder bind(module_);
  bind(init, "InitIdxForProcess");
  bind(silent, "IdxVorxSetDoMsgBoxLogSilent");
  bind(quit_, "QuitIdxForProcess");
  if (!bind.Complete()) {
    error_ = bind.Missing().front();
    return;
  }
  silent(1);
  const std::string lock = lockFolder + "/LOCK.DAT";
  const int32_t result = init(kTask, lock.c_str(), 0);
  if (result != idxResOk) {
    error_ = "InitIdxForProcess: " + std::to_string(result);
    return;
  }
  registered_ = true;
  previous_entries_ = recordfile::SetEngineEntries(&entries_);
  previous_handle_ = recordfile::ExchangeEngineHandle(kTask);
  ok_ = true;
}

PatchEngine::~PatchEngine() {
  if (ok_) {
    recordfile::ExchangeEngineHandle(previous_handle_);
    recordfile::SetEngineEntries(previous_entries_);
  }
  if (registered_) quit_(kTask);
  if (module_ != nullptr) platform::FreeModule(module_);
}

int32_t PatchEngine::CreateFile(const std::string& name, int32_t recLen, const std::string& keys, int32_t fileNo,
                                int32_t version, int32_t fileArt) {
  DBMSClass maker;
  std::stringstream list(keys);
  std::string key;
  while (std::getline(list, key, ';')) {
    int pos = 0, len = 0, kind = 0;
    if (std::sscanf(key.c_str(), "%d,%d,%d", &pos, &len, &kind) == 3)
      maker.AddKey(pos, len, String(), static_cast<uint8_t>(kind));
  }
  maker.CreateEngineFile(Utf8ToUnicode(name), recLen, true, true, version, fileArt, fileNo);
  return maker.TakeLastError();
}

}  // namespace patchtest
