// The record engine as the benchmark runs it: through its exported functions
// (include/vornix32.h), loaded from the engine's shared library, exactly
// as a program of the family calls them. The file is created from a
// definition file: fixed-length records (kind I) of kRecordSize bytes, key 1
// the main key, key 2 the secondary key, both compared as raw bytes.
//
// Every export is a transaction of its own whose changes are written to the
// files when it returns (not forced to the disk). In the per-call modes
// (local, network) the workload's batches mean nothing here. In the bulk
// mode (local, "hold") each batch runs inside the engine's exclusive hold
// (IdxDangerLockFileExclusiv for reading or writing, released by
// IdxDangerUnLockFileExclusiv), which is what the engine offers in place of
// a transaction of several calls, and the scan in key order runs inside
// boost mode (IdxBoostStart over the whole key range, IdxBoostEnd).
//
// The library is the one the build made (QEL_ENGINE_LIBRARY), or the file
// named by the environment variable QEL_BENCH_ENGINE (an absolute path).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/records/record_store.h"
#include "engine/api/export_binder.h"
#include "include/vornix32.h"
#include "platform/module.h"
#include "platform/win/win_error.h"

namespace recbench {
namespace {

constexpr int32_t kTask = 4711;

// The exports the store calls, bound by name.
struct EngineApi {
  decltype(&::InitIdxForProcess) InitIdxForProcess = nullptr;
  decltype(&::QuitIdxForProcess) QuitIdxForProcess = nullptr;
  decltype(&::IdxVorxSetDoMsgBoxLogSilent) IdxVorxSetDoMsgBoxLogSilent = nullptr;
  decltype(&::IdxCreate) IdxCreate = nullptr;
  decltype(&::IdxOpen) IdxOpen = nullptr;
  decltype(&::IdxClose) IdxClose = nullptr;
  decltype(&::IdxWrite) IdxWrite = nullptr;
  decltype(&::IdxRead) IdxRead = nullptr;
  decltype(&::IdxRewrite) IdxRewrite = nullptr;
  decltype(&::IdxDelete) IdxDelete = nullptr;
  decltype(&::IdxStartGroeGleich) IdxStartGroeGleich = nullptr;
  decltype(&::IdxReadNext) IdxReadNext = nullptr;
  decltype(&::IdxGetRecCountInRange) IdxGetRecCountInRange = nullptr;
  decltype(&::IdxDangerLockFileExclusiv) IdxDangerLockFileExclusiv = nullptr;
  decltype(&::IdxDangerUnLockFileExclusiv) IdxDangerUnLockFileExclusiv = nullptr;
  decltype(&::IdxBoostStart) IdxBoostStart = nullptr;
  decltype(&::IdxBoostEnd) IdxBoostEnd = nullptr;

  // Loads the library and binds every name: false with the reason.
  bool Load(std::string& why) {
    std::string path;
    if (const char* env = std::getenv("QEL_BENCH_ENGINE"); env && *env) path = env;
#ifdef QEL_ENGINE_LIBRARY
    if (path.empty()) path = QEL_ENGINE_LIBRARY;
#endif
    if (path.empty()) {
      why = "this build has no engine library (set QEL_BENCH_ENGINE to its file)";
      return false;
    }
    platform::ModuleHandle lib = platform::LoadModule(path);
    if (lib == nullptr) {
      why = "cannot load " + path + " (error " + std::to_string(platform::GetLastError()) + ")";
      return false;
    }
    vornix32::ExportBinder bind(lib);
    bind(InitIdxForProcess, "InitIdxForProcess");
    bind(QuitIdxForProcess, "QuitIdxForProcess");
    bind(IdxVorxSetDoMsgBoxLogSilent, "IdxVorxSetDoMsgBoxLogSilent");
    bind(IdxCreate, "IdxCreate");
    bind(IdxOpen, "IdxOpen");
    bind(IdxClose, "IdxClose");
    bind(IdxWrite, "IdxWrite");
    bind(IdxRead, "IdxRead");
    bind(IdxRewrite, "IdxRewrite");
    bind(IdxDelete, "IdxDelete");
    bind(IdxStartGroeGleich, "IdxStartGroeGleich");
    bind(IdxReadNext, "IdxReadNext");
    bind(IdxGetRecCountInRange, "IdxGetRecCountInRange");
    bind(IdxDangerLockFileExclusiv, "IdxDangerLockFileExclusiv");
    bind(IdxDangerUnLockFileExclusiv, "IdxDangerUnLockFileExclusiv");
    bind(IdxBoostStart, "IdxBoostStart");
    bind(IdxBoostEnd, "IdxBoostEnd");
    if (bind.Complete()) return true;
    why = path + " lacks " + bind.Missing().front();
    return false;
  }
};

// The definition file of the benchmark's record file (65 lines, CR LF).
std::string DefinitionText() {
  std::string text;
  char line[64];
  std::snprintf(line, sizeof line, "0,%zu,A\r\n", kMainKeySize);
  text += line;
  std::snprintf(line, sizeof line, "%zu,%zu,A\r\n", kSecondaryKeyOffset, kSecondaryKeySize);
  text += line;
  for (int k = 3; k <= 60; ++k) text += "0,0,A\r\n";
  std::snprintf(line, sizeof line, "%zu,Recordl\xE4nge\r\n", kRecordSize);
  text += line;
  text += "2,Anz. verwendete Keys\r\n";
  text += "4711,Filenummer\r\n";
  text += "I,Dateityp\r\n";
  text += "1,Fileversion\r\n";
  return text;
}

class EngineStore : public RecordStore {
 public:
  EngineStore(bool network, bool bulk) : network_(network), bulk_(bulk) {}
  ~EngineStore() override { Close(); }

  bool Load(std::string& why) { return api_.Load(why); }

  bool Open(const std::string& folder, std::string& error) override {
    if (!Register(folder, error)) return false;
    std::string def = folder + "/RECORDS.def";
    std::FILE* f = std::fopen(def.c_str(), "wb");
    std::string text = DefinitionText();
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
      if (f) std::fclose(f);
      error = "cannot write " + def;
      return false;
    }
    std::fclose(f);
    std::string data = folder + "/RECORDS.DAT";
    if (int32_t rc = api_.IdxCreate(kTask, data.c_str()); rc != idxResOk) {
      error = "IdxCreate answered " + std::to_string(rc);
      return false;
    }
    return OpenRecords(folder, error);
  }

  // The store another process made in `folder`.
  bool Attach(const std::string& folder, std::string& error) override {
    return Register(folder, error) && OpenRecords(folder, error);
  }

  void Close() override {
    if (file_ > 0) api_.IdxClose(kTask, file_);
    file_ = 0;
    if (registered_) api_.QuitIdxForProcess(kTask);
    registered_ = false;
  }

  void BeginBatch(bool write) override {
    if (bulk_) held_ = api_.IdxDangerLockFileExclusiv(kTask, file_, write ? 1 : 0) != 0;
  }
  void EndBatch() override {
    if (held_) api_.IdxDangerUnLockFileExclusiv(kTask, file_);
    held_ = false;
  }

  bool Insert(const uint8_t* record) override {
    std::memcpy(buffer_, record, kRecordSize);
    return api_.IdxWrite(kTask, file_, buffer_) == idxResOk;
  }

  bool Read(const uint8_t* key, uint8_t* record) override {
    std::memset(buffer_, 0, kRecordSize);
    std::memcpy(buffer_, key, kMainKeySize);
    if (api_.IdxRead(kTask, file_, buffer_) != idxResOk) return false;
    std::memcpy(record, buffer_, kRecordSize);
    return true;
  }

  bool Rewrite(const uint8_t* record) override {
    std::memcpy(buffer_, record, kRecordSize);
    return api_.IdxRewrite(kTask, file_, buffer_) == idxResOk;
  }

  bool Delete(const uint8_t* key) override {
    std::memset(buffer_, 0, kRecordSize);
    std::memcpy(buffer_, key, kMainKeySize);
    return api_.IdxDelete(kTask, file_, buffer_) == idxResOk;
  }

  int64_t ReadAllInKeyOrder() override {
    if (!bulk_) return Scan();
    std::memset(buffer_, 0, kRecordSize);
    uint8_t end[kMainKeySize];
    std::memset(end, 0xFF, sizeof end);
    if (api_.IdxBoostStart(kTask, file_, 1, buffer_, end) < 0) return -1;
    int64_t n = Scan();
    api_.IdxBoostEnd(kTask, 0);
    return n;
  }

  int64_t CountRange(const uint8_t* low, const uint8_t* high) override {
    std::memset(buffer_, 0, kRecordSize);
    std::memcpy(buffer_, low, kMainKeySize);
    return api_.IdxGetRecCountInRange(kTask, file_, 1, buffer_, high);
  }

 private:
  // Registers this process with the folder's lock file.
  bool Register(const std::string& folder, std::string& error) {
    api_.IdxVorxSetDoMsgBoxLogSilent(1);
    std::string lock = folder + "/VORNIXS.LCK";
    int32_t rc = api_.InitIdxForProcess(kTask, lock.c_str(), network_ ? 1 : 0);
    if (rc != idxResOk) {
      error = "InitIdxForProcess answered " + std::to_string(rc);
      return false;
    }
    registered_ = true;
    return true;
  }

  bool OpenRecords(const std::string& folder, std::string& error) {
    std::string data = folder + "/RECORDS.DAT";
    file_ = api_.IdxOpen(kTask, data.c_str());
    if (file_ <= 0) {
      error = "IdxOpen answered " + std::to_string(file_);
      return false;
    }
    return true;
  }

  // IdxStartGroeGleich at the first key and IdxReadNext to the end.
  int64_t Scan() {
    std::memset(buffer_, 0, kRecordSize);
    int32_t rc = api_.IdxStartGroeGleich(kTask, file_, buffer_, 1);
    if (rc == idxResNoRecord) return 0;
    if (rc != idxResOk) return -1;
    int64_t n = 0;
    bool ordered = true;
    uint8_t last[kMainKeySize] = {};
    while ((rc = api_.IdxReadNext(kTask, file_, buffer_)) == idxResOk) {
      if (n > 0 && std::memcmp(last, buffer_, kMainKeySize) >= 0) ordered = false;
      std::memcpy(last, buffer_, kMainKeySize);
      ++n;
    }
    return ordered && rc == idxResNoRecord ? n : -1;
  }

  bool network_;
  bool bulk_;
  bool held_ = false;
  EngineApi api_;
  bool registered_ = false;
  int32_t file_ = 0;
  uint8_t buffer_[kRecordSize] = {};
};

}  // namespace

std::unique_ptr<RecordStore> MakeEngineStore(bool network, bool bulk, std::string& why) {
  auto store = std::make_unique<EngineStore>(network, bulk);
  if (!store->Load(why)) return nullptr;
  return store;
}

}  // namespace recbench
