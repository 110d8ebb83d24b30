// DataFile: names, creation from a definition file, opening and closing,
// transactions, the exclusive hold, the data page cache and header values.
// (Records: DataFileRecords.cpp; starts and reads: DataFileReads.cpp; filters
// and range walks: DataFileFilter.cpp.)
#include "engine/data/DataFile.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/EngineText.h"
#include "engine/base/KillPoints.h"
#include "engine/base/Ticks.h"
#include "engine/data/LockFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace {

// Whether a handle other than this process's tasks' has the file open: an
// open that shares nothing then fails with a sharing violation. (A missing
// file, or one this process cannot read, counts as not open.)
bool OpenElsewhere(const AnsiString& name) {
  const platform::FileHandle h =
      platform::OpenFileInFolder(AnsiToUtf8(name), platform::kGenericRead, 0, platform::kOpenExisting, 0);
  if (h != platform::kInvalidFileHandle) {
    platform::CloseHandle(h);
    return false;
  }
  return platform::GetLastError() == platform::kErrorSharingViolation;
}

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.dtafile"); }

// An exclusive hold older than this gives other processes a turn.
constexpr uint32_t kExternalHoldTurnMs = 200;

// The largest definition file read (65 lines of at most 255 characters are
// far less; more is not a definition file).
constexpr int32_t kMaxDefFileSize = 1 << 20;

AnsiString ExceptionText(const std::exception* e) {
  if (e == nullptr) return "Unknown Exception or Exception is NIL";
  if (const auto* own = dynamic_cast<const Exception*>(e)) return UnicodeToAnsi(own->Message());
  return Utf8ToAnsi(e->what());
}

}  // namespace

DataFile::DataFile(cIdxCache* cache, LockFile* lock_file) : IdxFile(cache), FLockFile(lock_file) {}

DataFile::~DataFile() { DataFile::Done(); }

// ---- names ----

AnsiString DataFile::DataFileName(AnsiStringView name) {
  AnsiString ext;
  engine_text::SplitFileName(name, nullptr, nullptr, &ext);
  AnsiString out = AnsiUpperCase(ext) == ".IDX" ? engine_text::ChangeExt(name, "DAT") : AnsiString(name);
  AnsiUpperCaseInPlace(out.data(), out.size());
  return out;
}

AnsiString DataFile::IndexFileName(AnsiStringView data_name) { return engine_text::ChangeExt(data_name, "IDX"); }

AnsiString DataFile::DefFileName(AnsiStringView data_name) { return engine_text::ChangeExt(data_name, "def"); }

AnsiString DataFile::NewIndexFileName(AnsiStringView data_name) { return engine_text::ChangeExt(data_name, "idx"); }

// ---- creating and opening ----

bool DataFile::CreateFromDef(const AnsiString& name) {
  const AnsiString data_name = DataFileName(name);
  const AnsiString def_name = DefFileName(data_name);
  SetFileError(FTask, data_name, false, 0, kFnDtaCreate);
  if (DataOpen() || IsOpen()) {
    SetFileError(FTask, data_name, false, kWeAlreadyOpen, kFnDtaCreate);
    return false;
  }
  // 1. The definition file (single-open: nobody of this task reads it twice).
  AnsiString text;
  {
    DosFileVar def;
    if (!MulReset(def, FTask, def_name, true)) return false;
    int32_t size = MulFileSize(def);
    if (size > kMaxDefFileSize) size = kMaxDefFileSize;
    if (size > 0) {
      text.resize(static_cast<size_t>(size));
      int32_t got = MulReadAt(def, 0, size, text.data());
      text.resize(static_cast<size_t>(got > 0 ? got : 0));
    }
    ErrorPair pair = GetErrorPair(FTask);
    MulClose(def);
    if (pair.code != 0) {
      SetErrorPair(FTask, pair);
      return false;
    }
  }
  // 2. Its values.
  DefFileValues values;
  AnsiString why;
  if (!ParseDefFile(text, &values, &why)) {
    Log()->error("Definitionsdatei ungueltig: " + why + " - " + def_name);
    if (PeekWorkError(FTask) == 0) SetFileError(FTask, def_name, false, kWeBadDefFile, kFnDtaCreate);
    return false;
  }
  // A file that a task of the process has open, or that is a task's record
  // lock file, must not be emptied or rebuilt under its users (a lock file
  // holds every workstation's locks).
  for (const AnsiString& target : {data_name, IndexFileName(data_name)}) {
    if (MulAnyTaskHasOpen(target) || LockFile::IsTaskLockFile(target)) {
      Log()->error("IdxCreate: Datei ist in Gebrauch - " + target);
      SetFileError(FTask, target, false, kWeAlreadyOpen, kFnDtaCreate);
      return false;
    }
  }
  // Nor one that another program has open, or a lock file of another folder
  // while programs are registered with it: each of them holds its ".ALK"
  // open for the life of its tasks (the lock file itself is opened only for
  // the moment of an operation).
  for (const AnsiString& target :
       {data_name, IndexFileName(data_name), engine_text::ChangeExt(data_name, "ALK")}) {
    if (OpenElsewhere(target)) {
      Log()->error("IdxCreate: Datei ist von einem anderen Programm geoeffnet - " + target);
      SetFileError(FTask, target, false, kWeNoSharing, kFnDtaCreate);
      return false;
    }
  }
  // 3. An existing record file is re-created in place.
  bool opened;
  {
    ScopedShowFlag quiet(FTask, false);
    opened = Open(data_name);
  }
  if (opened) {
    bool ok = ReCreateFile(values);
    ErrorPair pair = GetErrorPair(FTask);
    Close();
    if (pair.code != 0) SetErrorPair(FTask, pair);
    return ok && pair.code == 0;
  }
  // 4. Otherwise a new one: an empty data file and a new index.
  SetErrorSilently(FTask, 0, 0);
  {
    DosFileVar data;
    if (!MulRewrite(data, FTask, data_name)) return false;
    MulClose(data);
    if (PeekWorkError(FTask) != 0) return false;
  }
  return IdxFile::Create(FTask, NewIndexFileName(data_name), values.keys, values.rec_len, values.keys_used,
                         values.file_no, values.file_vers, values.file_type);
}

void DataFile::SetKillPointHookForTests(void (*hook)(const char* point)) { engine_kill_points::SetHook(hook); }

void DataFile::KillPointForTests(const char* point) { engine_kill_points::Reach(point); }

bool DataFile::ReCreateFile(const DefFileValues& values) {
  if (!CheckOpen(kFnDtaCreate)) return false;
  bool ok = false;
  RunTransaction(true, "DataFile.ReCreateFile", [&](cTransActionData&, bool& changed) {
    // The data file is emptied after the re-creation's journal is written
    // and the modify flag set: a re-creation killed half-way is finished by
    // the next program.
    changed = true;
    IdxKeyTable keys = values.keys;
    for (int k = values.keys_used; k < idx::kMaxKeys; ++k) keys[static_cast<size_t>(k)].Clear();
    ok = RebuildHeader(keys, values.rec_len, values.keys_used, values.file_no, values.file_vers, values.file_type,
                       true);
  });
  return ok && PeekWorkError(FTask) == 0;
}

bool DataFile::EmptyDataFile() {
  Identity()->FDataSize = -1;
  Cache().Records().Forget(Identity(), 0, -1);
  Identity()->NoteChange(cGenerationMark::kDataBytes, 0, -1);
  if (!MulTruncate(FData, 0)) return false;
  KillPointForTests("data file emptied");
  return true;
}

bool DataFile::ReCreate() {
  if (!CheckOpen(kFnDtaCreate)) return false;
  DefFileValues values;
  bool loaded = false;
  RunTransaction(false, "DataFile.ReCreate", [&](cTransActionData&, bool&) {
    const idx::IdxHeader& h = Identity()->Header();
    values.rec_len = h.rec_len;
    values.keys_used = h.max_keys;
    values.file_no = h.file_no;
    values.file_vers = h.file_vers;
    values.file_type = h.file_type;
    for (int k = 0; k < h.max_keys; ++k) {
      const IdxKeyDescriptor& d = h.keys[static_cast<size_t>(k)];
      values.keys[static_cast<size_t>(k)].Set(d.offset, d.length, d.kind);
    }
    loaded = true;
  });
  return loaded && PeekWorkError(FTask) == 0 && ReCreateFile(values);
}

bool DataFile::Open(const AnsiString& name) {
  const AnsiString data_name = DataFileName(name);
  SetFileError(FTask, data_name, false, 0, kFnDtaOpen);
  if (DataOpen() || IsOpen()) {
    SetFileError(FTask, data_name, false, kWeAlreadyOpen, kFnDtaOpen);
    return false;
  }
  // Several openings of one data file in a task share its handle.
  if (!MulReset(FData, FTask, data_name, false)) return false;
  if (!IdxFile::Open(IndexFileName(data_name))) {
    ErrorPair pair = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);
    MulClose(FData);
    SetErrorPair(FTask, pair);
    return false;
  }
  FDataName = data_name;
  // Fixed-length records fill the data file exactly: a file of another size
  // belongs to another record length than the header's (a damaged header).
  if (!IsVariable()) {
    int32_t size = MulFileSize(FData);
    bool sound = size < 0 || size % RecLength() == 0 || (DataSizeUnderLock(&size) && size % RecLength() == 0);
    if (!sound && PeekWorkError(FTask) == 0)
      ReportDataDamage("Dateigr\xF6sse " + std::to_string(size) + " passt nicht zur Satzl\xE4nge " +
                       std::to_string(RecLength()));
    if (!sound) {
      ErrorPair pair = GetErrorPair(FTask);
      SetErrorSilently(FTask, 0, 0);
      IdxFile::Close();
      MulClose(FData);
      FDataName.clear();
      SetErrorPair(FTask, pair);
      return false;
    }
  }
  FLastReadFileVersion = -1;
  DataFile::ClearFilters();
  // Nobody takes region locks on a data file (record locks live in the lock
  // file's ".ALK"), so its reads and writes need no probe for them.
  MulHoldUnchecked(FData, true);
  FDataUnchecked = true;
  return true;
}

bool DataFile::DataSizeUnderLock(int32_t* size) {
  // A writer appending a record may leave the file no multiple of the record
  // length for a moment (its bytes reach the file in steps): the size is
  // asked again where no writer is, under the transaction lock.
  bool asked = false;
  RunTransaction(false, "DataFile.Open", [&](cTransActionData&, bool&) {
    *size = MulFileSize(FData);
    asked = PeekWorkError(FTask) == 0;
  });
  if (!asked && PeekWorkError(FTask) == 0) SetFileError(FTask, FDataName, false, kWeLocked, kFnDtaOpen);
  return asked;
}

// ---- slots of this file ----

void DataFile::Done() {
  if (DataOpen() || IsOpen()) {
    ErrorPair pair = GetErrorPair(FTask);
    Close();
    SetErrorPair(FTask, pair);
  }
  FDataCache.reset();
  if (FExternal) {
    ReportWithPlace(Log(), "CheckTransactionData.Transactiondata <> NIL", "DataFile.Done");
    FExternal.reset();
  }
}

bool DataFile::LastReadWasCD() { return false; }

bool DataFile::IsLokalOpen() { return true; }

bool DataFile::WriteNewFileNo(int32_t number) {
  if (!CheckOpen(kFnDtaWriteNewFileNo)) return false;
  bool ok = false;
  RunTransaction(true, "DataFile.WriteNewFileNo", [&](cTransActionData&, bool& changed) {
    ok = WriteFileNo(number);
    changed = ok;
  });
  return ok && PeekWorkError(FTask) == 0;
}

int32_t DataFile::GetFileVers() {
  if (!CheckOpen(kFnDtaSetFileVers)) return 0;
  int32_t version = 0;
  RunTransaction(false, "DataFile.GetFileVers", [&](cTransActionData&, bool&) { version = FileVers(); });
  return version;
}

int32_t DataFile::SetFileVers(int32_t version) {
  if (!CheckOpen(kFnDtaSetFileVers)) return 0;
  bool ok = false;
  RunTransaction(true, "DataFile.SetFileVers", [&](cTransActionData&, bool& changed) {
    ok = IdxFile::SetFileVers(version);
    changed = ok;
  });
  return ok && PeekWorkError(FTask) == 0 ? -1 : 0;
}

void DataFile::Close() {
  if (!DataOpen()) {
    SetFileError(FTask, FDataName, false, kWeFileNotOpen, kFnDtaClose);
    if (IsOpen()) IdxFile::Close();
    return;
  }
  DataFile::ClearFilters();
  UnLockFileExclusivExt();
  FDataCache.reset();
  IdxFile::Close();
  // A failure to write back what the index still held is the close's answer.
  const ErrorPair failure = GetErrorPair(FTask);
  SetErrorSilently(FTask, 0, 0);
  if (FDataUnchecked) MulHoldUnchecked(FData, false);
  FDataUnchecked = false;
  MulClose(FData);
  if (failure.code != 0) SetErrorPair(FTask, failure);
}

int32_t DataFile::GetRecLength() { return RecLength(); }

bool DataFile::OpenLinkFile(const AnsiString& /*local_name*/) {
  SetFileError(FTask, FDataName, false, kWeNotLinked, kFnDtaOpenLinkFile);
  return false;
}

// ---- record locks ----

bool DataFile::LockRecord(const void* buffer) {
  if (!CheckOpen(kFnDtaLockRecord)) return false;
  if (FLockFile == nullptr) {
    SetFileError(FTask, FDataName, false, kWeLockFileUnusable, kFnDtaLockSatz);
    return false;
  }
  return FLockFile->LockSatz(FileNo(), KeyBytes(1, buffer));
}

bool DataFile::UnlockRecord(const void* buffer) {
  if (!CheckOpen(kFnDtaLockRecord)) return false;
  if (FLockFile == nullptr) {
    SetFileError(FTask, FDataName, false, kWeLockFileUnusable, kFnDtaUnLockSatz);
    return false;
  }
  return FLockFile->UnLockSatz(FileNo(), KeyBytes(1, buffer));
}

// ---- transactions ----

bool DataFile::StartTransaction(cTransActionData& t) {
  // 1. A caller's exclusive hold gives other processes a turn now and then.
  if (FExternal && TicksSince(FExternal->FStartTick) > kExternalHoldTurnMs) {
    ErrorPair pair = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);
    try {
      if (!FExternal->FExternal)
        ReportWithPlace(Log(), "UnLockFileExclusivExt temp. Not externaltransaction", "DataFile.StartTransaction");
      const bool write = FExternal->FWrite, external = FExternal->FExternal;
      IdxFile::UnlockExclusive(*FExternal);
            // A moment for a process that waits for the file to take it.
      platform::PauseBetweenAttempts();
      FExternal = std::make_unique<cTransActionData>(write, external);
      if (!IdxFile::LockExclusive(*FExternal)) {
        ReportWithPlace(Log(), "LockFileExclusivExt AGAIN FAILED", "DataFile.StartTransaction");
        FExternal.reset();
        SwitchDataCache(false);
      }
    } catch (const std::exception& e) {
      ReportWithPlace(Log(), ExceptionText(&e), "DataFile.StartTransaction");
    }
    SetErrorPair(FTask, pair);
  }
  // 2. A write parks the data page cache: the file has none meanwhile.
  if (t.FWrite && FDataCache) t.FParkedDataCache = FDataCache.release();
  // 3. The index file takes the lock and refreshes its header.
  bool ok = false;
  try {
    ok = IdxFile::StartTransaction(t);
  } catch (const std::exception& e) {
    ReportWithPlace(Log(), ExceptionText(&e), "DataFile.StartTransaction");
    ok = false;
  }
  if (ok && t.FBoost && Identity() != nullptr) Identity()->SetBulkRead(true);
  if (!ok && t.FParkedDataCache != nullptr) {
    delete t.FParkedDataCache;
    t.FParkedDataCache = nullptr;
    if (!FDataCache) SwitchDataCache(true);
  }
  return ok;
}

void DataFile::EndTransaction(bool /*changed*/, cTransActionData& t) {
  // The index steps its generation counter for every write transaction, so
  // other processes notice a data-only change too.
  ErrorPair saved = GetErrorPair(FTask);
  try {
    IdxFile::EndTransaction(t.FWrite, true, t);
  } catch (const std::exception&) {
    ShowReport(113, 0, 0);
  }
  if (t.FBoost && Identity() != nullptr) Identity()->SetBulkRead(false);
  if (t.FParkedDataCache != nullptr) {
    delete t.FParkedDataCache;  // its pages are dropped: it starts empty
    t.FParkedDataCache = nullptr;
    if (!FDataCache) SwitchDataCache(true);
  }
  if (PeekWorkError(FTask) == 0) SetErrorPair(FTask, saved);
}

bool DataFile::RunTransaction(bool write, const char* place,
                              const std::function<void(cTransActionData&, bool& changed)>& work, bool boost) {
  cTransActionData t(write, false);
  t.FBoost = boost;
  if (!StartTransaction(t)) return false;
  bool changed = false;
  try {
    work(t, changed);
  } catch (const std::exception& e) {
    t.SetAborted(true);
    ShowException(place, &e);
  }
  // A change that failed after it had begun is taken back whole: its index
  // changes are dropped unwritten and what reached the files is put back
  // from its journal, whatever the undo of its steps could do on the way.
  // Inside an exclusive hold, which spans earlier changes, the steps' undo
  // stands.
  if (write && !t.FAborted && PeekWorkError(FTask) != 0 && Identity()->ChangeBegun() &&
      Identity()->FExclusiveMode == kExclNone)
    t.SetAborted(true);
  EndTransaction(changed, t);
  return true;
}

void DataFile::ShowException(const AnsiString& place, const std::exception* exception) {
  AnsiString text = "File\t\t" + (FDataName.empty() ? FileName() : FDataName) + "\r\nException\t\t" +
                    ExceptionText(exception) + "\r\nFunction\t\t" + place + "\r\nAdresse\t\t00000000";
  ShowError(Log(), text, place);
}

// ---- exclusive hold ----

bool DataFile::LockFileExclusivExt(bool write, bool external) {
  if (!CheckOpen(kFnIdxExclusive)) return false;
  if (FExternal) {
    ReportWithPlace(Log(), "CheckTransactionData.Transactiondata <> NIL", "DataFile.LockFileExclusivExt");
    return false;
  }
  auto t = std::make_unique<cTransActionData>(write, external);
  try {
    if (!IdxFile::LockExclusive(*t)) return false;
  } catch (const std::exception& e) {
    ShowException("DataFile.LockFileExclusivExt", &e);
    return false;
  }
  FExternal = std::move(t);
  SwitchDataCache(true);
  return true;
}

void DataFile::UnLockFileExclusivExt() {
  if (!FExternal) return;
  SwitchDataCache(false);
  std::unique_ptr<cTransActionData> t = std::move(FExternal);
  try {
    IdxFile::UnlockExclusive(*t);
  } catch (const std::exception& e) {
    ShowException("DataFile.UnLockFileExclusivExt", &e);
  }
}

// ---- data page cache ----

void DataFile::SwitchDataCache(bool on) {
  if (!on) {
    FDataCache.reset();
    return;
  }
  if (FDataCache || !DataOpen() || !IsOpen()) return;
  const int32_t limit = IsVariable() ? 16384 : 4096;
  if (RecLength() < limit) FDataCache = std::make_unique<cDtaFileCache>(&FData, Identity());
}

void DataFile::SetDataCache(bool on) {
  SetBoostRead(on);
  SwitchDataCache(false);
  if (on) SwitchDataCache(true);
}

void DataFile::DropDataCache() {
  // Another process changed the file: the cached pages are stale.
  if (FDataCache) FDataCache = std::make_unique<cDtaFileCache>(&FData, Identity());
}

// ---- header values ----

void DataFile::GetHeaderRecord(void* record) const { FillHeaderRecord(static_cast<uint8_t*>(record)); }

int32_t DataFile::GetDataFileSize() { return DataOpen() ? MulFileSize(FData) : -1; }

int32_t DataFile::LastReadFileVersion() {
  if (FLastReadFileVersion == -1) FLastReadFileVersion = GetFileVers();
  return FLastReadFileVersion;
}

bool DataFile::SameFileNo(DataFile* other) {
  if (other == nullptr || other == this || !other->IsOpen() || !IsOpen()) return true;
  if (other->FileNo() != FileNo()) return true;
  AnsiString text = FDataName + "\n\r" + other->FDataName + "\n\rWeiter ?";
  int answer = ShowError(Log(), text, "SameFileNo", platform::kMbYesNo | platform::kMbIconQuestion);
  return answer == platform::kIdYes;
}

// ---- helpers ----

bool DataFile::CheckOpen(int32_t function) {
  if (DataOpen() && IsOpen()) {
    if (LayoutAsGiven()) return true;
    RefuseChangedLayout(function);
    return false;
  }
  SetFileError(FTask, FDataName, false, kWeFileNotOpen, function);
  return false;
}

bool DataFile::IsVariable() const {
  uint8_t kind = FileType();
  return kind == 'V' || kind == 'W';
}

bool DataFile::SkipsBlankKeys() const {
  uint8_t kind = FileType();
  return kind == 'J' || kind == 'W';
}

AnsiString DataFile::KeyBytes(int k, const void* record) const {
  const IdxKeyDescriptor& d = KeyData(k);
  return CopyBytes0(record, d.offset, d.length);
}

bool DataFile::IsUnindexedBlankKey(int k, const uint8_t* record) const {
  if (k < 2 || !SkipsBlankKeys()) return false;
  const IdxKeyDescriptor& d = KeyData(k);
  if (d.kind != kaAlphaNumerisch && d.kind != kaAlphaGross) return false;
  for (int i = 0; i < d.length; ++i)
    if (record[d.offset + i] != ' ') return false;
  return true;
}
