// The record engine through its C++ classes (a registered task and a
// DataFile), the same calls its exported functions make below their frame:
// the benchmark's engine columns while the engine's shared library with the
// exports is not built (and for profiling the engine without the frame).
#include <cstring>
#include <string>

#include "bench/records/record_store.h"
#include "core/text/codec.h"
#include "engine/base/EngineMessages.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/data/DefFile.h"
#include "engine/io/FileErrors.h"
#include "engine/tasks/cTaskList.h"

namespace recbench {
namespace {

// The task number every engine call here passes: Open registers it, Close removes it, and each
// TakeWorkError reads and clears the work error kept for it.
constexpr int32_t kTask = 4712;

class EngineClassesStore : public RecordStore {
 public:
  EngineClassesStore(bool network, bool bulk) : network_(network), bulk_(bulk) {}
  ~EngineClassesStore() override { Close(); }

  // Registers the task without message boxes, writes RECORDS.def and creates RECORDS.DAT from it,
  // then opens that file with a second DataFile kept in file_. A failure after registration leaves
  // registered_ true, so the destructor's Close still removes the task.
  bool Open(const std::string& folder, std::string& error) override {
    SetEngineSilent(true);
    std::string lock = folder + "/VORNIXS.LCK";
    int32_t rc = RegisterProcessTask(kTask, lock.c_str(), network_, nullptr, nullptr, nullptr);
    if (rc != kTaskOk) {
      error = "task registration answered " + std::to_string(rc);
      return false;
    }
    registered_ = true;
    cTaskVars& task = cTaskList::Instance().GetTask(kTask);
    DefFileValues v;
    // Key 1 covers bytes 0 to 15 of a record and key 2 bytes 16 to 23, matching the layout the
    // workload writes.
    v.keys[0].Set(0, kMainKeySize, 1);
    v.keys[1].Set(kSecondaryKeyOffset, kSecondaryKeySize, 1);
    v.rec_len = kRecordSize;
    v.keys_used = 2;
    v.file_no = 4711;
    v.file_type = 'I';
    AnsiString def = FormatDefFile(v);
    // Binary mode keeps the definition text byte for byte, without newline translation.
    std::FILE* f = std::fopen((folder + "/RECORDS.def").c_str(), "wb");
    if (!f || std::fwrite(def.data(), 1, def.size(), f) != def.size()) {
      if (f) std::fclose(f);
      error = "cannot write the definition file";
      return false;
    }
    std::fclose(f);
    const AnsiString data = Utf8ToAnsi(folder + "/RECORDS.DAT");
    {
      // The scope ends this creating object before file_ opens the same data file, so the two
      // never hold it at once.
      DataFile maker(&task.Cache(), &task.RecordLockFile());
      if (!maker.CreateFromDef(data)) {
        error = "CreateFromDef: work error " + std::to_string(TakeWorkError(kTask));
        return false;
      }
    }
    file_ = std::make_unique<DataFile>(&task.Cache(), &task.RecordLockFile());
    if (!file_->Open(data)) {
      error = "Open: work error " + std::to_string(TakeWorkError(kTask));
      return false;
    }
    return true;
  }

  // Can run twice, from an explicit Close and then the destructor: the second run finds file_ null
  // and registered_ false and does nothing but clear the error.
  void Close() override {
    if (file_) {
      if (file_->DataOpen()) file_->Close();
      file_.reset();
    }
    if (registered_) cTaskList::Instance().RemoveTask(kTask);
    registered_ = false;
    TakeWorkError(kTask);
  }

  // Bulk mode: each batch inside the exclusive hold, as IdxDangerLockFileExclusiv.
  void BeginBatch(bool write) override {
    // held_ records whether the hold was taken, so EndBatch releases only a hold that exists; if
    // the lock fails, the batch runs without it.
    if (bulk_) held_ = file_->LockFileExclusivExt(write, true);
    TakeWorkError(kTask);
  }
  void EndBatch() override {
    if (held_) file_->UnLockFileExclusivExt();
    held_ = false;
    TakeWorkError(kTask);
  }

  bool Insert(const uint8_t* record) override {
    std::memcpy(buffer_, record, kRecordSize);
    return Ok(file_->Write(buffer_, nullptr));
  }
  bool Read(const uint8_t* key, uint8_t* record) override {
    // The buffer is zeroed first, so only the 16 main-key bytes come from the caller and no
    // earlier record's bytes remain.
    std::memset(buffer_, 0, kRecordSize);
    std::memcpy(buffer_, key, kMainKeySize);
    if (!Ok(file_->Read(buffer_, nullptr))) return false;
    std::memcpy(record, buffer_, kRecordSize);
    return true;
  }
  bool Rewrite(const uint8_t* record) override {
    std::memcpy(buffer_, record, kRecordSize);
    return Ok(file_->ReWrite(buffer_, false, nullptr));
  }
  bool Delete(const uint8_t* key) override {
    std::memset(buffer_, 0, kRecordSize);
    std::memcpy(buffer_, key, kMainKeySize);
    return Ok(file_->Delete(buffer_));
  }
  int64_t ReadAllInKeyOrder() override {
    if (!bulk_) return Scan();
    // Boost mode, as IdxBoostStart and IdxBoostEnd switch it.
    cIdxCache& cache = cTaskList::Instance().GetTask(kTask).Cache();
    cache.SetBoost(true);
    file_->SetDataCache(true);
    // Boost and the data cache are switched off after the scan, whatever it answers.
    int64_t n = Scan();
    cache.SetBoost(false);
    file_->SetDataCache(false);
    return n;
  }
  int64_t Scan() {
    std::memset(buffer_, 0, kRecordSize);
    // After a failed start, only end of file means an empty file (0); any other work error answers
    // -1.
    if (!file_->StartGroeGleich(buffer_, 1)) return TakeWorkError(kTask) == kWeEndOfFile ? 0 : -1;
    int64_t n = 0;
    bool ordered = true;
    uint8_t last[kMainKeySize] = {};
    while (file_->ReadNext(buffer_, nullptr)) {
      // Keys must strictly ascend: a key equal to the previous one also clears ordered.
      if (n > 0 && std::memcmp(last, buffer_, kMainKeySize) >= 0) ordered = false;
      std::memcpy(last, buffer_, kMainKeySize);
      ++n;
    }
    // The loop ends on the first failed ReadNext; the count stands only if that failure was end of
    // file and no key went backwards.
    return TakeWorkError(kTask) == kWeEndOfFile && ordered ? n : -1;
  }
  int64_t CountRange(const uint8_t* low, const uint8_t* high) override {
    std::memset(buffer_, 0, kRecordSize);
    std::memcpy(buffer_, low, kMainKeySize);
    int32_t ordinal = 0;
    int32_t n = file_->GetRecCountInRange(1, buffer_, high, -1, &ordinal);
    TakeWorkError(kTask);
    return n;
  }

 private:
  // Takes the work error on failure, so it is not found later as if it belonged to the next call.
  static bool Ok(bool done) {
    if (!done) TakeWorkError(kTask);
    return done;
  }

  bool network_;
  bool bulk_;
  bool held_ = false;
  bool registered_ = false;
  std::unique_ptr<DataFile> file_;
  // A scratch record shared by every operation: callers' buffers are copied in and out and never
  // handed to the engine.
  uint8_t buffer_[kRecordSize] = {};
};

}  // namespace

std::unique_ptr<RecordStore> MakeEngineClassesStore(bool network, bool bulk) {
  return std::make_unique<EngineClassesStore>(network, bulk);
}

}  // namespace recbench
