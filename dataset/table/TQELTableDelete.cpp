// TQELTable: bulk deletes through the second handle, FastDelete, clones,
// ReCreate, and the file names of tables opened through a database alias.
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/cQELDatabases.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/locks/cQELDataBaseEntries.h"
#include "dataset/table/TQELTable.h"

// ---- Bulk deletes ----

int32_t TQELTable::setHlpFileCommandQueue(bool useCmdQueue, bool checkCmdQueueErr, bool doFlush) {
  TQELDB& db = *QELTable();
  // Switching on: a nonzero answer from the engine gives kQELErrGeneral and leaves the error check
  // untouched. Otherwise the error check follows checkCmdQueueErr and the result is 0.
  if (useCmdQueue) {
    if (db.setHlpUseCommandQueue(true) != 0) return kQELErrGeneral;
    db.setHlpCheckCmdQueueErr(checkCmdQueueErr);
    return 0;
  }
  // Switching off sets the error check first and swallows any exception from it, so the queue is
  // still switched off and can still be flushed.
  try {
    db.setHlpCheckCmdQueueErr(checkCmdQueueErr);
  } catch (...) {
  }
  const int32_t result = db.setHlpUseCommandQueue(false);
  // The flush runs after switching off whatever setHlpUseCommandQueue answered; only that answer
  // decides between 0 and kQELErrGeneral.
  if (doFlush) db.flushHlpCommandQueue();
  return result == 0 ? 0 : kQELErrGeneral;
}

void TQELTable::doTurboDeleteCurRecord() {
  const int32_t result = QELTable()->HlpDelete(nullptr);
  if (result != 0) RaiseDBError(result, u"TurboDelete");
}

void TQELTable::doTurboDeleteActiveBuffer() {
  const uint8_t* buffer = ActiveBuffer();
  // With no active buffer there is nothing to delete, and no error is raised.
  if (buffer == nullptr) return;
  const int32_t result = QELTable()->HlpDelete(buffer);
  if (result != 0) RaiseDBError(result, u"TurboDelete");
}

void TQELTable::TurboDeleteCurRecord(bool doTurboDelete, bool setUseHlpQueue, bool clearUseHlpQueue) {
  CheckActive();
  // The result of setHlpFileCommandQueue is ignored, so a queue that cannot be switched on does
  // not stop the delete.
  if (setUseHlpQueue) setHlpFileCommandQueue(true, true, true);
  try {
    if (doTurboDelete) doTurboDeleteActiveBuffer();
  } catch (...) {
    // On failure the queue is switched off and flushed before the error passes on, so it is not
    // left on.
    if (clearUseHlpQueue) setHlpFileCommandQueue(false, false, true);
    throw;
  }
  if (clearUseHlpQueue) setHlpFileCommandQueue(false, false, true);
}

void TQELTable::TurboDeleteInRange(const KeyValues& startRange, const KeyValues& endRange, bool doSetRange) {
  CheckActive();
  TQELDB& db = *QELTable();
  // burst records whether this call started burst mode, so finish ends it only in that case.
  const bool burst = db.StartBurstMode(false, btNormal);
  // The queue is switched on without a flush. finish switches it off with a flush on both success
  // and failure.
  setHlpFileCommandQueue(true, true, false);
  auto finish = [&] {
    setHlpFileCommandQueue(false, false, true);
    if (burst) db.EndBurstMode();
  };
  try {
    // When filtered, FindFirst/FindNext visit only records that pass the filter. Otherwise every
    // record of the range is walked from the first one.
    if (Filtered()) {
      if (doSetRange) SetRange(startRange, endRange);
      for (bool found = FindFirst(); found; found = FindNext()) doTurboDeleteActiveBuffer();
    } else {
      if (doSetRange) SetRangeAndReadFirst(startRange, endRange);
      else First();
      while (!Eof()) {
        doTurboDeleteActiveBuffer();
        Next();
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // The records are gone under the buffers: fetch them again.
  db.Refresh();
  Resync(0);
}

// With empty key values and no new range, this deletes every record that the current range and
// filter show.
void TQELTable::TurboDelete() { TurboDeleteInRange({}, {}, false); }

bool TQELTable::FastDelete(const KeyValues& Values) {
  CheckActive();
  // The key bytes go to key 1's position: with another current key they
  // would name another record.
  if (StartKey() != 1) return false;
  // The lookup buffer takes the values, and its key bytes start the engine's current record on key
  // 1.
  SetKeyFields(kiLookup, Values);
  const std::vector<uint8_t> key = KeyBytesOf(KeyBuffer(kiLookup));
  QELTable()->InitAktRecordForStart(true, 1, nullptr, key.data());
  // Any nonzero engine answer gives false rather than an exception.
  const bool deleted = QELTable()->DeleteByMainKey() == 0;
  if (deleted) {
    // Only after a delete is the cursor told that its position changed and the buffers fetched
    // again.
    CursorPosChanged();
    Resync(0);
  }
  return deleted;
}

// ---- Clone and ReCreate ----

std::unique_ptr<TQELTable> TQELTable::Clone() {
  // The copy takes each setting by its setter, and FDatabase directly. It is opened only when this
  // table is active, so an inactive table gives a closed copy.
  auto copy = std::make_unique<TQELTable>();
  copy->SetQELPathTyp(QELPathTyp());
  copy->FDatabase = FDatabase;
  copy->SetTableName(TableName());
  copy->SetStartKey(StartKey());
  copy->SetReadOnly(ReadOnly());
  copy->SetFilterOptions(FilterOptions());
  copy->SetFilterText(Filter());
  copy->SetFiltered(Filtered());
  copy->SetStammKuerzel(StammKuerzel());
  copy->SetIndexName(IndexName());
  copy->SetQELRanges(QELRanges());
  copy->SetHdrFile(HdrFile());
  copy->SetAutoTranslate(AutoTranslate());
  copy->SetRawData(RawData());
  copy->SetDelFldOverhead(DelFldOverhead());
  copy->SetOpenMedium(OpenMedium());
  copy->SetShouldLock(ShouldLock());
  copy->SetQELCompress(QELCompress());
  if (Active()) copy->Open();
  return copy;
}

void TQELTable::ReCreate() {
  // A closed table is opened just for the engine call and closed again before the result is
  // checked, so a failure does not leave it open.
  const bool wasOpen = Active();
  if (!wasOpen) Open();
  const int32_t result = QELTable()->ReCreate();
  if (!wasOpen) Close();
  if (result != 0) RaiseDBError(result, u"ReCreate");
  // The records are gone under the buffers.
  if (wasOpen) Refresh();
}

// ---- Names through a database alias ----

const cQELDataBaseEntry* TQELTable::AliasEntry(bool ExceptIfEmpty) {
  // An empty TableName gives null, or raises kQELErrNoTableName when ExceptIfEmpty is set.
  if (TableName().empty()) {
    if (ExceptIfEmpty) RaiseQELDataSetError(kQELErrNoTableName, u"Eigenschaft TableName muss gesetzt sein !");
    return nullptr;
  }
  // An empty FDatabase means the default database; otherwise the named one is looked up. The entry
  // comes from that database's aliases by table name.
  TQELDatabase* database = FDatabase.empty() ? QELDefaultDatabase() : QELDatabases()->GetDataBase(FDatabase);
  return database->Aliases().GetQELDB(TableName());
}

String TQELTable::MakeOpenDBName(bool ExceptIfEmpty) {
  // Path types other than TAPDatabase use the base class's name. A missing alias entry gives an
  // empty string.
  if (QELPathTyp() != TAPDatabase) return TQELDataSet::MakeOpenDBName(ExceptIfEmpty);
  const cQELDataBaseEntry* entry = AliasEntry(ExceptIfEmpty);
  return entry != nullptr ? entry->TableName() : String();
}

String TQELTable::DoGetWorkHeaderFile() {
  // This always asks with ExceptIfEmpty true, so an empty TableName raises here.
  if (QELPathTyp() != TAPDatabase) return TQELDataSet::DoGetWorkHeaderFile();
  const cQELDataBaseEntry* entry = AliasEntry(true);
  return entry != nullptr ? entry->HdrFile() : String();
}
