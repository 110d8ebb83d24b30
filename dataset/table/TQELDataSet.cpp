// TQELDataSet: construction, properties, names, locks, burst mode, filters
// and display labels. Opening is in TQELDataSetOpen.cpp, the record-buffer
// protocol in TQELDataSetRecords.cpp.
#include "dataset/table/TQELDataSet.h"

#include <cstring>

#include "core/strings/Paths.h"
#include "core/strings/StringFu.h"
#include "core/text/case_map.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/filter/FilterParser.h"
#include "dataset/framework/NativeBuffer.h"
#include "dataset/headers/cQELHdr.h"

// The record access object is made before any property setter can run, since SetExpandAttrFlds,
// SetOpenMedium and the lock and key setters forward to it.
TQELDataSet::TQELDataSet(TQELTableOnly) : FQELTable(std::make_unique<TQELDB>(this)) {}

TQELDataSet::~TQELDataSet() {
  // Closing runs inside a try block that swallows everything, because an exception leaving a
  // destructor would end the program.
  try {
    CloseForDestroy();
  } catch (...) {
  }
  // After closing, the dataset is taken off the database's list of open tables, and its owned
  // objects are released with the record access object last.
  RegisterOpenTable(FDatabase, this, false);
  FExprFilter.reset();
  FQuiqeFindList.reset();
  FExternalEditFields.reset();
  FQELTable.reset();
}

// The three codes with fixed texts ignore the open file name. Any other code gets Text plus the
// file name in brackets, for example "DoSetRange [<path of STAMMAB.DAT>]". MakeOpenDBName(false)
// is used so that an empty table name gives "[]" and does not raise a second error in place of
// this one.
void TQELDataSet::RaiseDBError(int32_t Code, const String& Text) {
  switch (Code) {
    case kQELErrLock: RaiseQELDataSetError(Code, u"Der aktuelle Record ist gelockt !", true, true);
    case kQELErrKeyName: RaiseQELDataSetError(Code, u"Unbekannter Index : " + Text, true, true);
    case kQELErrWrite: RaiseQELDataSetError(Code, u"Datensatz ist bereits vorhanden", true, true);
    default: RaiseQELDataSetError(Code, Text + u" [" + MakeOpenDBName(false) + u"]");
  }
}

// TQELDB keeps a refusal text only for a -9 whose main key was not found, so an empty text means
// the key really exists. That case, and every other code, goes on to RaiseDBError.
void TQELDataSet::RaiseWriteError(int32_t Code, const String& Text) {
  // A -9 is a key that exists only when it does.
  if (Code == kQELErrWrite && !FQELTable->WriteRefusal().empty())
    RaiseQELDataSetError(Code, FQELTable->WriteRefusal() + u" [" + MakeOpenDBName(false) + u"]");
  RaiseDBError(Code, Text);
}

// ---- Layout properties ----

void TQELDataSet::CheckNotOpen() {
  // dsOpening counts as open, so a setter called during the open itself is refused too.
  if (Active() || State() == dsOpening)
    RaiseQELDataSetError(kQELErrGeneral, u"Property kann nicht gesetzt werden wenn DB offen ist !");
}

void TQELDataSet::SetQELCompress(TQELCompress Value) {
  CheckNotOpen();
  FQELCompress = Value;
}

void TQELDataSet::SetQELPathTyp(TQELPathes Value) {
  CheckNotOpen();
  // FirstOpen is set only on a real change. It marks the field definitions and key names as stale,
  // so the next open or GetIndexNames builds them again from the header.
  if (Value != FQELPathTyp) FirstOpen = true;
  FQELPathTyp = Value;
}

void TQELDataSet::SetTableName(const String& Value) {
  CheckNotOpen();
  // The name is upper-cased before the comparison, so setting "stamm" after "STAMM" does not force
  // a rebuild.
  const String name = UpperCase(Value);
  if (name != FQELDBName) FirstOpen = true;
  FQELDBName = name;
}

void TQELDataSet::SetStammKuerzel(const String& Value) {
  CheckNotOpen();
  const String kuerzel = UpperCase(Value);
  if (kuerzel != FKuerzel) FirstOpen = true;
  FKuerzel = kuerzel;
  // Only the first two characters go into file and header names. "ABC" gives "AB", a shorter value
  // stays whole, and "" stays "".
  FWorkKuerzel = kuerzel.substr(0, 2);
}

void TQELDataSet::SetHdrFile(const String& Value) {
  CheckNotOpen();
  const String name = UpperCase(Value);
  if (name != FHdrFile) FirstOpen = true;
  FHdrFile = name;
}

void TQELDataSet::SetDelFldOverhead(bool Value) {
  CheckNotOpen();
  if (Value != FDelFldOverhead) FirstOpen = true;
  FDelFldOverhead = Value;
}

void TQELDataSet::SetExpandAttrFlds(bool Value) {
  CheckNotOpen();
  // The value is stored in TQELDB, not in the dataset, so the comparison is made against TQELDB's
  // copy.
  if (Value != FQELTable->ExpandAttrFlds()) FirstOpen = true;
  FQELTable->SetExpandAttrFlds(Value);
}

void TQELDataSet::SetOpenMedium(TQELOpnMedium Value) {
  CheckNotOpen();
  FQELTable->SetOpenMedium(Value);
}

void TQELDataSet::SetReadOnly(bool Value) {
  CheckNotOpen();
  TDataSet::SetReadOnly(Value);
}

// Because the old value is returned, a caller can write old = SetRawData(true); …;
// SetRawData(old).
bool TQELDataSet::SetRawData(bool Flag) {
  const bool previous = FRawData;
  FRawData = Flag;
  return previous;
}

// ---- Keys ----

void TQELDataSet::SetStartKey(int32_t Value) {
  // Setting the same key does nothing, not even a resync. On a closed dataset the number is only
  // stored, and IsValidKey is not asked until the dataset is open.
  if (Value == FAktKey) return;
  if (!Active()) {
    FAktKey = Value;
    return;
  }
  CheckBrowseMode();
  if (!FQELTable->IsValidKey(Value)) RaiseDBError(kQELErrGeneral, u"SetStartKey->AktKey is not valid");
  // The engine cursor is moved onto the active record before the positions are reset, so Resync(0)
  // refetches around that record in the new key's order.
  UpdateCursorPos();
  FQELTable->ResetPositions();
  FAktKey = Value;
  // The key layout is read before the master range, so a range applied there works with the new
  // key's field count and field map.
  ReadKeyLayout();
  DoApplyMasterRange();
  Resync(0);
  DoAfterScroll();
}

void TQELDataSet::SetIndexName(const String& Value) {
  if (Active()) {
    // An empty name means key 1. GetNoOfKey answers 0 for an unknown name, which raises -1011, and
    // FIdxName changes only after that check passes.
    const int32_t key = Value.empty() ? 1 : FQELTable->GetNoOfKey(Value);
    if (key == 0) RaiseDBError(kQELErrKeyName, Value);
    FIdxName = Value;
    SetStartKey(key);
    return;
  }
  FIdxName = Value;
}

void TQELDataSet::GetIndexNames(std::vector<String>& List) {
  List.clear();
  // The header is read here even while closed, so the key names are available before the first
  // open.
  if (FirstOpen) InternalInitFieldDefs();
  for (int32_t i = 0; i < FQELTable->GetKeyCount(); ++i) List.push_back(FQELTable->GetKeyName(i));
}

bool TQELDataSet::isCurKeyUpperCase() const {
  // The IsValidKey guard makes a key number stored while closed answer false instead of reaching
  // KeyRec.
  return FQELTable->IsValidKey(FAktKey) && FQELTable->KeyRec(FAktKey).art == kaAlphaGross;
}

// The current key's length and fields.
void TQELDataSet::ReadKeyLayout() {
  const QELIDXDesc& desc = FQELTable->GetIndexDesc(FAktKey);
  FKeySize = desc.iKeyLen;
  FIndexFieldCount = desc.iFldsInKey;
  FIndexFieldMap = desc.aiKeyFld;
}

bool TQELDataSet::GetIsIndexField(TField* Field) {
  // Fields with FieldNo 0 or below are not stored in the record, so they can never be key fields.
  // The map holds field numbers counted from 1.
  if (Field == nullptr || Field->FieldNo() <= 0) return false;
  for (int32_t i = 0; i < FIndexFieldCount; ++i)
    if (FIndexFieldMap[static_cast<size_t>(i)] == Field->FieldNo()) return true;
  return false;
}

// ---- Field group and field cache ----

void TQELDataSet::SetFieldGroup(int32_t Value) {
  // The change is measured before the set, and the visibility pass runs only when the group really
  // changed on an open dataset.
  const bool changed = Value != FQELTable->FieldGroup();
  FQELTable->SetFieldGroup(Value);
  if (changed && Active()) ApplyFieldGroup();
}

void TQELDataSet::ApplyFieldGroup() {
  const int32_t group = FQELTable->FieldGroup();
  for (int32_t i = 0; i < FieldCount(); ++i) {
    TField* field = Fields().Field(i);
    // Fields outside the record, and fields the layout does not know by name, keep their
    // visibility.
    if (field->FieldNo() <= 0) continue;
    TQELFld* layout = FQELTable->Fields().FindField(field->FieldName());
    if (layout != nullptr) field->SetVisible(layout->FldGrpMatches(group) && !layout->Hidden());
  }
}

void TQELDataSet::SetQuiqeFindField(bool Value) {
  FQuiqeFindField = Value;
  // Switching the option on while closed builds no cache, so FindField and FieldByName fall back
  // to TDataSet until RebuildFieldCache runs. Switching it off frees the cache.
  if (Value && Active()) RebuildFieldCache();
  else if (!Value) FQuiqeFindList.reset();
}

void TQELDataSet::RebuildFieldCache() { FQuiqeFindList = std::make_unique<cDBCachedFields>(Fields()); }

TField* TQELDataSet::FindField(StringView Name) {
  if (FQuiqeFindField && FQuiqeFindList) return FQuiqeFindList->FindField(String(Name));
  return TDataSet::FindField(Name);
}

TField* TQELDataSet::FieldByName(StringView Name) {
  if (FQuiqeFindField && FQuiqeFindList) return FQuiqeFindList->FieldByName(String(Name));
  return TDataSet::FieldByName(Name);
}

// ---- Names ----

String TQELDataSet::MakeOpenDBName(bool ExceptIfEmpty) {
  String name = FQELDBName;
  // The extension is cut only when the last "." comes after the last "\" or ":". "STAMM.DAT"
  // becomes "STAMM", while "V1.0\STAMM" is kept whole.
  const size_t dot = name.rfind(u'.');
  const size_t separator = name.find_last_of(u"\\:");
  if (dot != String::npos && (separator == String::npos || dot > separator)) name.resize(dot);
  // A name that was only an extension, such as ".DAT", also counts as empty.
  if (name.empty()) {
    if (ExceptIfEmpty)
      RaiseQELDataSetError(kQELErrNoTableName, u"Eigenschaft TableName muss gesetzt sein !");
    return String();
  }
  return cNameServer::NameServer()->MakeFileName(FQELPathTyp, name + FWorkKuerzel + u".DAT");
}

String TQELDataSet::GetNameOfHeader() {
  String name;
  if (!FHdrFile.empty()) name = FHdrFile;
  else if (!FKuerzel.empty()) name = cQELHdr::getInstance()->GetHeaderFileName(FWorkKuerzel + u".DAT");
  else name = cQELHdr::getInstance()->GetHeaderFileName(FQELDBName);
  // ".dbh" is added only when there is no "." anywhere in the name, folder part included. "KUNDEN"
  // becomes "KUNDEN.dbh".
  if (!name.empty() && name.find(u'.') == String::npos) name += u".dbh";
  return name;
}

void TQELDataSet::AssignValuesForOpen(TQELDataSet& Source, bool DoOpen) {
  // Close comes first because each layout setter raises while the dataset is open. SetStartKey on
  // the closed dataset only stores the key number.
  Close();
  SetQELPathTyp(Source.FQELPathTyp);
  SetTableName(Source.FQELDBName);
  SetStammKuerzel(Source.FKuerzel);
  SetQELCompress(Source.FQELCompress);
  SetStartKey(Source.FAktKey);
  SetHdrFile(Source.FHdrFile);
  FDatabase = Source.FDatabase;
  if (DoOpen) Open();
}

void TQELDataSet::InitPathTable(TQELPathes Path, const String& Name, bool DoOpen) {
  SetQELPathTyp(Path);
  SetTableName(Name);
  if (DoOpen) Open();
}

void TQELDataSet::InitForTarifTableExt(const String& Name, bool DoOpen, const String& tarifJahr) {
  // An empty year uses the tariff folder kind. Otherwise the year becomes a subfolder under
  // TAPOff, so year "T1" with name "PREIS" gives "T1\PREIS".
  if (tarifJahr.empty()) InitPathTable(TAPOffTarif, Name, DoOpen);
  else InitPathTable(TAPOff, tarifJahr + u"\\" + Name, DoOpen);
}

void TQELDataSet::InitForArtStamm(const String& Name, const String& Kuerzel, bool DoOpen) {
  SetStammKuerzel(Kuerzel);
  InitForTarifTable(Name, DoOpen);
}

void TQELDataSet::InitForArtStammExt(const String& Name, const String& Kuerzel, const String& tarifJahr,
                                     bool DoOpen) {
  SetStammKuerzel(Kuerzel);
  InitForTarifTableExt(Name, DoOpen, tarifJahr);
}

// ---- Header and compression ----

int32_t TQELDataSet::CountRecords() {
  CheckActive();
  // Only the file handle is passed, so neither the dataset's filter nor its range enters the
  // count.
  return vorx::IdxGetRecCount(FQELTable->hVornixs(), FQELTable->FileHandle());
}

void TQELDataSet::DoCompress(const uint8_t* Buf, uint8_t* CompBuf, int32_t& CompressedLen) {
  // The stored length is read from the first two bytes of CompBuf in native byte order.
  if (FQELTable->Compressor().Compress(Buf, CompBuf, FRecordSize, &FQELTable->Fields()))
    CompressedLen = ReadNative<uint16_t>(CompBuf);
  else CompressedLen = -1;
}

void TQELDataSet::DoExpand(uint8_t* Buf) { FQELTable->Compressor().Expand(Buf, &FQELTable->Fields(), FRecordSize); }

int32_t TQELDataSet::getCompressRecLen() {
  uint8_t* buffer = ActiveBuffer();
  // With no active buffer the getter answers 0 and the setter does nothing. The setter keeps only
  // 16 bits, so 70000 is stored as 4464.
  return buffer != nullptr ? ReadNative<uint16_t>(buffer) : 0;
}

void TQELDataSet::setCompressRecLen(int32_t Value) {
  if (uint8_t* buffer = ActiveBuffer()) WriteNative<uint16_t>(buffer, static_cast<uint16_t>(Value));
}

cDBHdr* TQELDataSet::getDBHdr() {
  // Passing true makes a missing table name raise -1013 before any header is read.
  return TQELDB::getHeaderData(DoGetWorkHeaderFile(), MakeOpenDBName(true), FWorkKuerzel);
}

// ---- Locks ----

bool TQELDataSet::LockRecord(int32_t& LockNo) {
  int32_t count = 0;
  return LockRecordExt(LockNo, count);
}

bool TQELDataSet::LockRecordExt(int32_t& LockNo, int32_t& lockCount) {
  // LockNo is cleared first, so it still reads 0 if the state check raises. A result of 0 or below
  // from TQELDB is reported as 0 and false.
  LockNo = 0;
  const TDataSetState state = State();
  uint8_t* buffer = state == dsBrowse || state == dsEdit || state == dsInsert || state == dsSetKey
                        ? GetActiveRecBuf()
                        : nullptr;
  if (buffer == nullptr) RaiseDBError(kQELErrLockNoBuffer, u"LockRecord");
  const int32_t lockNo = FQELTable->ExpliciteLockRecordExt(buffer, lockCount);
  LockNo = lockNo > 0 ? lockNo : 0;
  return lockNo > 0;
}

void TQELDataSet::UnLockRecord(int32_t LockNo) {
  // A lock number of 0 is ignored, so the output of a failed LockRecord can be passed straight in.
  if (LockNo > 0) FQELTable->ExpliciteUnLockRecord(LockNo);
}

void TQELDataSet::DoUnLock() {
  const TDataSetState state = State();
  uint8_t* buffer = state == dsBrowse || state == dsEdit || state == dsInsert || state == dsSetKey
                        ? GetActiveRecBuf()
                        : nullptr;
  if (buffer == nullptr) RaiseDBError(kQELErrLockNoBuffer, u"DoUnLock");
  FQELTable->UnLockRecord();
}

void TQELDataSet::StartBurstMode(bool forWrite) {
  // The counter goes up only after TQELDB agreed; a refusal raises and leaves the count unchanged.
  if (!FQELTable->StartBurstMode(forWrite, btNormal)) RaiseDBError(kQELErrExklLock, u"StartBurstMode failed");
  ++FExklLocks;
}

void TQELDataSet::StartBurstModeExt(bool forWrite, TBurstType burstType) {
  if (!FQELTable->StartBurstMode(forWrite, burstType)) RaiseDBError(kQELErrExklLock, u"StartBurstModeExt failed");
  ++FExklLocks;
}

void TQELDataSet::EndBurstMode() {
  // The engine is asked to end only while the file is open. The counter still drops after a close,
  // but never below 0.
  if (IsCursorOpen()) FQELTable->EndBurstMode();
  if (FExklLocks > 0) --FExklLocks;
}

void TQELDataSet::DangerLockExklusiv(bool ForWrite) {
  if (!FQELTable->DangerLockExklusiv(ForWrite)) RaiseDBError(kQELErrExklLock, u"Exklusivelock failed");
  ++FExklLocks;
}

void TQELDataSet::DangerUnlockExklusiv() {
  if (IsCursorOpen()) FQELTable->DangerUnlockExklusive();
  if (FExklLocks > 0) --FExklLocks;
}

bool TQELDataSet::SpeedLockExklusiv(bool ForWrite) {
  if (!DoUseSpeedLocks()) return false;
  // Only the first lock starts burst mode, and StartBurstModeExt counts it as 1. Burst mode is for
  // writing when ForWrite is set or the dataset is editing. With two nested locks the count is 2;
  // the first unlock lowers it to 1, and the second sees 1 and ends burst mode. A count already
  // held through DangerLockExklusiv makes a speed lock only count up.
  if (FExklLocks == 0) {
    const TDataSetState state = State();
    StartBurstModeExt(ForWrite || state == dsEdit || state == dsInsert || state == dsSetKey, btNormal);
    return true;
  }
  ++FExklLocks;
  return true;
}

void TQELDataSet::SpeedUnlockExklusiv(bool wasLocked) {
  // False, the answer when speed locks are off, does nothing, so callers can pair the two calls
  // whatever the setting.
  if (!wasLocked) return;
  if (DoUseSpeedLocks() && FExklLocks == 1) EndBurstMode();
  else if (FExklLocks > 0) --FExklLocks;
}

// ---- Filters ----

std::unique_ptr<TQELUrFilter> TQELDataSet::CreateFilter(const String& Text, TFilterOptions Options) {
  TQELDB* db = FQELTable.get();
  // The callback holds the TQELDB pointer, not the dataset, and passes each field name, value and
  // number to FilterCreating.
  return CreateQELFilter(Text, Options, [db](const String& FieldName, String& Value, double& Number) {
    db->FilterCreating(FieldName, Value, Number);
  });
}

bool TQELDataSet::DoesFilterMatch(TQELUrFilter* Filter, TFilterOptions Options) {
  uint8_t* buffer = GetActiveRecBuf();
  if (buffer == nullptr) return false;
  return FQELTable->DoesExternFilterMatch(Filter, Options, buffer);
}

bool TQELDataSet::CallFilterRecord(uint8_t* Buffer) {
  // Without a handler every record passes. The handler runs in dsFilter state, so its field reads
  // go through the filter buffer.
  if (!OnFilterRecord) return true;
  bool accept = true;
  TempStateScope scope(*this, dsFilter);
  (void)Buffer;  // the fields read it through TQELDB's filter buffer
  OnFilterRecord(*this, accept);
  return accept;
}

bool TQELDataSet::IsSequenced() { return !(Filtered() && (!Filter().empty() || OnFilterRecord)); }

// Puts a new expression in place of the old one; when filtered, the slots
// of the record access object follow and the cursor goes before the first
// record.
void TQELDataSet::ReplaceFilter(std::unique_ptr<TQELUrFilter> Filter) {
  // The old expression is taken out of TQELDB while it still exists, and only then is FExprFilter
  // replaced. When the dataset is not filtered, only the stored expression changes.
  if (Filtered()) {
    FQELTable->DeactivateFilter(FExprFilter.get());
    FQELTable->ActivateFilter(Filter.get(), FilterOptions());
    CursorPosChanged();
    FQELTable->SetOnStart(FAktKey);
  }
  FExprFilter = std::move(Filter);
}

void TQELDataSet::SetFilterText(const String& Value) {
  if (Active()) {
    CheckBrowseMode();
    // An unchanged text skips the rebuild, and an empty text clears the expression.
    if (Value != Filter()) ReplaceFilter(Value.empty() ? nullptr : CreateFilter(Value, FilterOptions()));
  }
  StoreFilterText(Value);
  if (Active() && Filtered()) First();
}

void TQELDataSet::SetFilterOptions(TFilterOptions Value) {
  if (Active()) {
    CheckBrowseMode();
    if (Value != FilterOptions()) {
      // The options are stored before ReplaceFilter runs, because ActivateFilter reads
      // FilterOptions().
      StoreFilterOptions(Value);
      ReplaceFilter(Filter().empty() ? nullptr : CreateFilter(Filter(), Value));
    }
  }
  StoreFilterOptions(Value);
  if (Active() && Filtered()) First();
}

void TQELDataSet::SetFiltered(bool Value) {
  // A closed dataset, or an unchanged value, only stores the flag. Otherwise the switch runs under
  // a speed lock that is released on both the normal and the exception path.
  if (!Active() || Value == Filtered()) {
    StoreFiltered(Value);
    return;
  }
  const bool locked = SpeedLockExklusiv(false);
  try {
    CheckBrowseMode();
    FQELTable->SetOnStart(FAktKey);
    if (Value) FQELTable->ActivateFilter(FExprFilter.get(), FilterOptions());
    else FQELTable->DeactivateFilter(FExprFilter.get());
    StoreFiltered(Value);
    First();
  } catch (...) {
    SpeedUnlockExklusiv(locked);
    throw;
  }
  SpeedUnlockExklusiv(locked);
}

// ---- Display labels ----

void TQELDataSet::TranslateDisplayLabels(int32_t Sprache) {
  (void)Sprache;
  // Sprache is not used here. A header "C:\HDR\KUNDEN.dbh" gives the key "@DB_KUNDEN".
  const String header = GetNameOfHeader();
  if (header.empty()) RaiseQELDataSetError(kQELErrNoTranslateHdr, u"Hdr for Translate not found !");
  String base = ExtractFileName(header);
  const size_t dot = base.rfind(u'.');
  if (dot != String::npos) base.resize(dot);
  FTranslationKey = u"@DB_" + base;
}

void TQELDataSet::DoAutoTranslateDisplayLabels(int32_t Sprache) {
  if (!FAutoTranslate) return;
  TranslateDisplayLabels(Sprache);
  // The language is remembered only after a translation that did not raise. The initial -1 makes
  // DoAutoTranslateWithLastSprache do nothing.
  FLastTransSprache = Sprache;
}

void TQELDataSet::DoAutoTranslateWithLastSprache() {
  if (FLastTransSprache >= 0) DoAutoTranslateDisplayLabels(FLastTransSprache);
}

// ---- Ranges ----

void TQELDataSet::DoResetRange() {
  CheckActive();
  const int32_t result = FQELTable->ResetRange(FAktKey, true);
  if (result != 0) RaiseDBError(result, u"DoResetRange");
  FQELTable->SetOnStart(FAktKey);
}

void TQELDataSet::DoSetRange(const uint8_t* StartKey, int32_t StartFieldCount, const uint8_t* EndKey,
                             int32_t EndFieldCount) {
  CheckActive();
  // A count of 0 or below means all fields of the key. With a three-field key, StartFieldCount 0
  // gives 3 and EndFieldCount 2 stays 2.
  const int32_t startCount = StartFieldCount > 0 ? StartFieldCount : FIndexFieldCount;
  const int32_t endCount = EndFieldCount > 0 ? EndFieldCount : FIndexFieldCount;
  const int32_t result = FQELTable->SetRange(true, FAktKey, true, EndKey, endCount, true, StartKey, startCount,
                                             FIndexFieldMap.data());
  if (result != 0) RaiseDBError(result, u"DoSetRange");
}

// ---- Editing helpers ----

void TQELDataSet::PostReWriteWrite() {
  // The flag lives only for this one post and is cleared on both paths, so later posts use the
  // plain rewrite again.
  FNextReWriteWithWrite = true;
  try {
    Post();
  } catch (...) {
    FNextReWriteWithWrite = false;
    throw;
  }
  FNextReWriteWithWrite = false;
}

void TQELDataSet::updateCalcFields() {
  if (Active() && ActiveBuffer() != nullptr) GetCalcFields(ActiveBuffer());
}

void TQELDataSet::refreshIfActive() {
  if (Active()) Refresh();
}
