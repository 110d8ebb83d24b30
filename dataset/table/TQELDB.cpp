// TQELDB: open and close, the second handle, -24 retries, time stamps,
// record locks, exclusive locks and burst mode, keys and filters. Reading is
// in TQELDBRead.cpp, writing in TQELDBWrite.cpp, ranges and positions in
// TQELDBRange.cpp, field definitions in TQELDBFieldDefs.cpp.
#include "dataset/table/TQELDB.h"

#include <cstring>

#include "core/text/case_map.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/filter/FieldFilterCallbacks.h"
#include "dataset/locks/cQELLockList.h"
#include "dataset/table/TQELDataSet.h"

// ShouldLock is taken from the module settings when the table is made, so later changes to
// DefaultShouldLock leave existing tables as they are.
TQELDB::TQELDB(TQELDataSet* DataSet)
    : FDataSet(DataSet),
      FCompressor(std::make_unique<cQELDBCompressor>()),
      FFields(std::make_unique<TQELFlds>()),
      FShouldLock(QELDBSettings().DefaultShouldLock) {
  // The tester is built over this table's field list, so filters are tested against its record
  // layout.
  FTester = MakeFieldFilterTester(*FFields);
  // Pairs with the UnLockLockList in the destructor, one pair for each TQELDB.
  cQELLockList::LockLockList();
}

TQELDB::~TQELDB() {
  // Errors from Close are swallowed so that the lock-list release below always runs.
  try {
    Close();
  } catch (...) {
  }
  cQELLockList::UnLockLockList();
}

void TQELDB::CheckOpen() const {
  if (hFile < 0) RaiseQELDataSetError(kQELErrGeneral, u"File not open");
}

// ---- Open and close ----

// Opens Name into Handle directly or through the open callback (see
// QELDBSettings.h): 0, or the negative result.
int32_t TQELDB::OpenFile(const String& Name, int32_t& Handle) {
  // Handle stays -1 on every failure path, so callers can test it as well as the result.
  Handle = -1;
  const TQELDBSettings& settings = QELDBSettings();
  // Disk tables, or every table when the callback is to be ignored, open straight through the
  // engine, which answers the handle or a negative error.
  if (FOpenMedium == TAOMDisk || settings.IgnoreOpenMediumFunction) {
    const int32_t result = vorx::IdxOpenStr(FhVornixs, Name);
    if (result < 0) return result;
    Handle = result;
    return 0;
  }
  // Non-disk tables cannot open without the program's callback; that is raised rather than
  // answered.
  if (!settings.OpenMediumFunction) RaiseQELDataSetError(kQELErrNoOpenFunc, u"OpenFunction not set !");
  int32_t ident = -1;
  const int32_t result = settings.OpenMediumFunction(FDataSet, omOpen, FhVornixs, ident, Name);
  // The callback's answer is mapped: -23 becomes medium missing, the open error passes through,
  // and any other negative answer or an unset ident becomes the general error.
  if (result == -23) return kQELErrMediumMissing;
  if (result == kQELErrOpen) return kQELErrOpen;
  if (result < 0 || ident < 0) return kQELErrGeneral;
  Handle = ident;
  return 0;
}

void TQELDB::CloseFile(int32_t& Handle) {
  if (Handle < 0) return;
  const TQELDBSettings& settings = QELDBSettings();
  // The callback hears of the close before the engine closes the handle, under the same conditions
  // in which it opened the file.
  if (FOpenMedium != TAOMDisk && settings.OpenMediumFunction && !settings.IgnoreOpenMediumFunction) {
    int32_t ident = Handle;
    settings.OpenMediumFunction(FDataSet, omClose, FhVornixs, ident, FDBName);
  }
  vorx::IdxClose(FhVornixs, Handle);
  Handle = -1;
}

// Returns 0 or the negative open error, which is also kept in hFile so that the file counts as not
// open.
int32_t TQELDB::Open(int32_t hVornixs, const String& DBName) {
  if (hFile >= 0) RaiseQELDataSetError(kQELErrGeneral, u"File not open");
  FhVornixs = hVornixs;
  FDBName = DBName;
  int32_t handle = -1;
  const int32_t result = OpenFile(DBName, handle);
  if (result < 0) {
    hFile = result;
    return result;
  }
  // Cached positions are dropped and the header record is reset before it is fetched again for the
  // new file.
  hFile = handle;
  InvalidatePositions();
  IdxDta = GetIdxDataRec{};
  // The header must report a positive record length and a key count between 1 and the engine
  // maximum; otherwise the general error comes back with the file still held in hFile, so Close is
  // still needed.
  if (vorx::IdxGetCachedHeaderRecord(FhVornixs, hFile, &IdxDta) != 0 || IdxDta.RecLaenge <= 0 ||
      IdxDta.MaxKeys < 1 || IdxDta.MaxKeys > VORNIX32_MAX_KEYS)
    return kQELErrGeneral;
  // Both record buffers are sized to the header's record length and zeroed.
  FFields->SetRecLen(IdxDta.RecLaenge);
  AktRecord_.assign(static_cast<size_t>(IdxDta.RecLaenge), 0);
  FPrevAktRecord.assign(static_cast<size_t>(IdxDta.RecLaenge), 0);
  LastReadMode_ = TRMNone;
  return 0;
}

int32_t TQELDB::Close() {
  int32_t result = 0;
  if (hFile >= 0) {
    // A record lock this table holds in the lock list is released before its file closes.
    if (FAktLockNo > 0) UnLockRecord();
    const TQELDBSettings& settings = QELDBSettings();
    if (FOpenMedium != TAOMDisk && settings.OpenMediumFunction && !settings.IgnoreOpenMediumFunction) {
      int32_t ident = hFile;
      settings.OpenMediumFunction(FDataSet, omClose, FhVornixs, ident, FDBName);
    }
    result = vorx::IdxClose(FhVornixs, hFile);
  }
  // The second handle is closed here even when the main file was never open.
  CloseFile(FHlpFile);
  AktRecord_.clear();
  FPrevAktRecord.clear();
  StartBuf.clear();
  EndBuf.clear();
  RangeLen = -1;
  RangeKey = 0;
  LastReadMode_ = TRMNone;
  // Every cached state is reset, filters and key descriptors included, so nothing carries over to
  // the next Open.
  hFile = -1;
  FHlpFile = -1;
  FDBName.clear();
  FAktRecPos = -1;
  FAktRecCount = -1;
  FAktSeekPos = -1;
  HasCurRec_ = false;
  FPrevHasCurRec = false;
  IdxDescList.clear();
  FAktLockNo = 0;
  FFilter = {};
  FFilterOptions = {};
  return result;
}

// Opens a second handle on the same file name through the same open path; it is opened once and
// kept until Close, and a failure raises.
void TQELDB::OpenHlpFile() {
  if (FHlpFile >= 0) return;
  CheckOpen();
  int32_t handle = -1;
  if (OpenFile(FDBName, handle) != 0 || handle < 0) RaiseQELDataSetError(kQELErrGeneral, u"HlpFile not open");
  FHlpFile = handle;
}

int32_t TQELDB::ReCreate() {
  CheckOpen();
  return vorx::IdxReCreate(FhVornixs, hFile);
}

// Asks the callback to reopen the local part; true only when it answers 0, and false without a
// callback, whatever the medium.
bool TQELDB::DoLocalCreate() {
  CheckOpen();
  const TQELDBSettings& settings = QELDBSettings();
  if (!settings.OpenMediumFunction) return false;
  int32_t ident = hFile;
  return settings.OpenMediumFunction(FDataSet, omReopen, FhVornixs, ident, FDBName) == 0;
}

int32_t TQELDB::GetIsLokalFileOpen() {
  CheckOpen();
  return vorx::IdxGetIsLokalOpen(FhVornixs, hFile);
}

// When the call reports the local part not open on a non-disk medium, the callback reopens it
// once; only a reopen answering 0 repeats the call, and that second result is final.
int32_t TQELDB::Retrying(const std::function<int32_t()>& call) {
  int32_t result = call();
  const TQELDBSettings& settings = QELDBSettings();
  if (result == idxResLocalNotOpen && FOpenMedium != TAOMDisk && settings.OpenMediumFunction) {
    int32_t ident = hFile;
    if (settings.OpenMediumFunction(FDataSet, omReopen, FhVornixs, ident, FDBName) == 0) result = call();
  }
  return result;
}

// ---- Time stamps ----

void TQELDB::NewTimeStamp() { ++FAktTimeStamp; }

// Bumps the time stamp and marks the record position and count unknown (-1).
void TQELDB::InvalidatePositions() {
  NewTimeStamp();
  FAktRecPos = -1;
  FAktRecCount = -1;
}

// ---- Record locks ----

bool TQELDB::ShouldLockNow() const {
  // Locking needs three things: this table's flag, a default database, and that database's own
  // flag.
  TQELDatabase* database = QELDefaultDatabase();
  return FShouldLock && database != nullptr && database->ShouldLock();
}

int32_t TQELDB::LockRecord() {
  int32_t count = 0;
  return LockRecordExt(count);
}

// Answers 0 without locking when locking is off; lockCount is reset to 0 first and filled by the
// lock list.
int32_t TQELDB::LockRecordExt(int32_t& lockCount) {
  CheckOpen();
  lockCount = 0;
  if (!ShouldLockNow()) return 0;
  // Only one lock-list lock per table: a second request answers the locked-by-self error and
  // leaves the first lock as it is.
  if (FAktLockNo > 0) return kQELErrLockedBySelf;
  int32_t lockNo = -1;
  try {
    // The lock covers the bytes of key 1 in the current record.
    const GetKeyRec& key = KeyRec(1);
    lockNo = cQELLockList::getInstance()->LockRecordExt(FhVornixs, hFile, lockCount, key.laenge, key.offset,
                                                        IdxDta.RecLaenge, IdxDta.FileNo, AktRecord_.data());
  } catch (...) {
    return kQELErrLock;
  }
  if (lockNo <= 0) return kQELErrLock;
  FAktLockNo = lockNo;
  return 0;
}

void TQELDB::UnLockRecord() {
  if (FAktLockNo > 0 && cQELLockList::getInstance() != nullptr)
    cQELLockList::getInstance()->UnLockRecord(FhVornixs, hFile, FAktLockNo);
  FAktLockNo = 0;
}

// A lock-list lock is released through the list; otherwise, when locking is on, the engine unlocks
// the record in Buf.
void TQELDB::DoUnLock(const uint8_t* Buf) {
  if (FAktLockNo > 0) UnLockRecord();
  else if (ShouldLockNow() && Buf != nullptr) vorx::IdxUnlockRec(FhVornixs, hFile, const_cast<uint8_t*>(Buf));
}

int32_t TQELDB::ExpliciteLockRecord(const uint8_t* RecBuf) {
  int32_t count = 0;
  return ExpliciteLockRecordExt(RecBuf, count);
}

// Ignores ShouldLock and leaves FAktLockNo untouched; the lock number answered must be passed to
// ExpliciteUnLockRecord by the caller.
int32_t TQELDB::ExpliciteLockRecordExt(const uint8_t* RecBuf, int32_t& lockCount) {
  CheckOpen();
  const GetKeyRec& key = KeyRec(1);
  return cQELLockList::getInstance()->LockRecordExt(FhVornixs, hFile, lockCount, key.laenge, key.offset,
                                                    IdxDta.RecLaenge, IdxDta.FileNo, RecBuf);
}

void TQELDB::ExpliciteUnLockRecord(int32_t LockNo) {
  CheckOpen();
  if (LockNo > 0) cQELLockList::getInstance()->UnLockRecord(FhVornixs, hFile, LockNo);
}

// ---- Exclusive locks and burst mode ----

bool TQELDB::DangerLockExklusiv(bool ForWrite) {
  // The engine gets -1 for a write lock and 0 for a read lock; any nonzero answer counts as
  // success.
  CheckOpen();
  return vorx::IdxDangerLockFileExclusiv(FhVornixs, hFile, ForWrite ? -1 : 0) != 0;
}

void TQELDB::DangerUnlockExklusive() {
  CheckOpen();
  vorx::IdxDangerUnLockFileExclusiv(FhVornixs, hFile);
}

bool TQELDB::StartBurstMode(bool forWrite, TBurstType burstType) {
  CheckOpen();
  return vorx::IdxStartBurstModeExt(FhVornixs, hFile, forWrite ? -1 : 0, burstType) != 0;
}

void TQELDB::EndBurstMode() {
  CheckOpen();
  vorx::IdxEndBurstMode(FhVornixs, hFile);
}

int32_t TQELDB::getBurstListRecCount() {
  CheckOpen();
  return vorx::IdxGetRecCountInBurstList(FhVornixs, hFile);
}

// ---- Keys ----

int32_t TQELDB::GetNoOfKey(const String& KeyName) const {
  // Key numbers here are 1-based and names are compared without regard to case; a duplicate name
  // gives the first match and an unknown name gives 0.
  const String wanted = UpperCase(KeyName);
  for (size_t i = 0; i < FKeyNames.size(); ++i)
    if (UpperCase(FKeyNames[i]) == wanted) return static_cast<int32_t>(i) + 1;
  return 0;
}

// Unlike GetNoOfKey, Idx is 0-based; an index out of range gives an empty name.
String TQELDB::GetKeyName(int32_t Idx) const {
  if (Idx < 0 || Idx >= GetKeyCount()) return String();
  return FKeyNames[static_cast<size_t>(Idx)];
}

// Descriptors are built once per key number and cached until Close; the list grows to KeyNo + 1
// slots as needed.
const QELIDXDesc& TQELDB::GetIndexDesc(int32_t KeyNo) {
  if (static_cast<int32_t>(IdxDescList.size()) <= KeyNo) IdxDescList.resize(static_cast<size_t>(KeyNo) + 1);
  std::unique_ptr<QELIDXDesc>& slot = IdxDescList[static_cast<size_t>(KeyNo)];
  if (slot) return *slot;
  slot = std::make_unique<QELIDXDesc>();
  slot->iKeyNo = KeyNo;
  // An invalid key yields a descriptor holding only its number.
  if (!IsValidKey(KeyNo)) return *slot;
  const GetKeyRec& key = KeyRec(KeyNo);
  slot->iKeyLen = key.laenge;
  for (int32_t i = 0; i < FFields->GetCount(); ++i) {
    TQELFld* field = FFields->GetFieldOfIdx(i);
    if (field->NoKeyFld()) continue;
    // A field belongs to the key when its bytes overlap the key's: a key at offset 10 with length
    // 4 covers bytes 10 to 13, so a field at 12 with length 5 is counted (12 < 14 and 17 > 10).
    if (field->QELPos() < key.offset + key.laenge && field->QELPos() + field->QELLen() > key.offset) {
      slot->aiKeyFld.push_back(i + 1);
      slot->aiKeyFlds.push_back(field);
      ++slot->iFldsInKey;
    }
  }
  return *slot;
}

bool TQELDB::KeyBytesEqual(int32_t KeyNo, const uint8_t* A, const uint8_t* B, int32_t Len) const {
  if (Len <= 0) return true;
  // Only keys of kind kaAlphaGross compare without regard to case; for them 'a' equals 'A', while
  // every other key compares raw bytes.
  if (!IsValidKey(KeyNo) || KeyRec(KeyNo).art != kaAlphaGross) return std::memcmp(A, B, static_cast<size_t>(Len)) == 0;
  for (int32_t i = 0; i < Len; ++i)
    if (kAnsiUpper[A[i]] != kAnsiUpper[B[i]]) return false;
  return true;
}

// Key 1 of two records.
bool TQELDB::MainKeyEqual(const uint8_t* A, const uint8_t* B) const {
  const GetKeyRec& key = KeyRec(1);
  return KeyBytesEqual(1, A + key.offset, B + key.offset, key.laenge);
}

// ---- Filters ----

void TQELDB::ActivateFilter(TQELUrFilter* Filter, TFilterOptions Options) {
  // A null filter, or one already active, is ignored; otherwise it takes the first free slot, and
  // with no free slot nothing happens.
  if (Filter == nullptr || FFilter[0] == Filter || FFilter[1] == Filter) return;
  for (size_t i = 0; i < FFilter.size(); ++i)
    if (FFilter[i] == nullptr) {
      FFilter[i] = Filter;
      FFilterOptions[i] = Options;
      return;
    }
}

// Clears every slot that holds the filter.
void TQELDB::DeactivateFilter(TQELUrFilter* Filter) {
  for (size_t i = 0; i < FFilter.size(); ++i)
    if (FFilter[i] == Filter) FFilter[i] = nullptr;
}

// A null filter matches every record.
bool TQELDB::DoesExternFilterMatch(TQELUrFilter* Filter, TFilterOptions Options, const uint8_t* Buf) {
  if (Filter == nullptr) return true;
  return Filter->IsFilterTrue(Buf, Options, FTester);
}

void TQELDB::FilterCreating(const String& FieldName, String& Value, double& Number) {
  MakeFieldFilterCreator(*FFields)(FieldName, Value, Number);
}

// Both active filters must accept before the dataset's own OnFilterRecord is asked, and that
// handler runs only when the dataset is Filtered.
bool TQELDB::RecordPassesFilter(uint8_t* Buffer) {
  for (size_t i = 0; i < FFilter.size(); ++i)
    if (FFilter[i] != nullptr && !FFilter[i]->IsFilterTrue(Buffer, FFilterOptions[i], FTester))
      return false;
  if (FDataSet == nullptr || !FDataSet->Filtered() || !FDataSet->OnFilterRecord) return true;
  // The filter buffer and flag are saved and restored even when the handler throws, so an
  // enclosing filtering call finds its own buffer again.
  uint8_t* previous = FFilterBuffer;
  const bool wasFiltering = FFiltering;
  FFilterBuffer = Buffer;
  FFiltering = true;
  bool accept = true;
  try {
    accept = FDataSet->CallFilterRecord(Buffer);
  } catch (...) {
    FFilterBuffer = previous;
    FFiltering = wasFiltering;
    throw;
  }
  FFilterBuffer = previous;
  FFiltering = wasFiltering;
  return accept;
}
