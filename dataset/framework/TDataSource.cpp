/*
 * Routes a dataset's events and buffer needs to the objects that follow it. TDataSource holds one
 * dataset and a list of links. It mirrors the dataset's state, or dsInactive when it has no
 * dataset or is disabled, and passes each data event to its links before firing its own callbacks.
 * TDataLink derives its active and editing flags from its source's state and keeps FFirstRecord,
 * the first row of its window in the dataset's record ring, placed so the active record stays
 * visible. Adding or removing a link, or changing a link's buffer count, makes the dataset
 * recompute its ring size.
 */
#include "dataset/framework/TDataSource.h"

#include <algorithm>

#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TDataSet.h"

// ---- TDataSource ----

TDataSource::TDataSource(TDataSet* DataSet) { SetDataSet(DataSet); }

TDataSource::~TDataSource() {
  // Loops over a copy because each SetDataSource(nullptr) calls back into RemoveDataLink, which
  // erases from FDataLinks.
  for (TDataLink* link : std::vector<TDataLink*>(FDataLinks)) link->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* DataSet) {
  if (DataSet == FDataSet) return;
  // The check runs before the old dataset is detached, so a rejected dataset leaves this source
  // attached as it was.
  if (IsLinkedTo(DataSet)) DatabaseError(SCircularDataLink);
  if (FDataSet != nullptr) FDataSet->RemoveDataSource(this);
  FDataSet = DataSet;
  if (FDataSet != nullptr) FDataSet->AddDataSource(this);
  UpdateState();
}

bool TDataSource::IsLinkedTo(TDataSet* DataSet) const {
  int guard = 0;
  // Climbs from DataSet to the source it reports, then to that source's dataset, and so on. After
  // 1000 steps it gives up and answers false, so a chain that already loops cannot spin forever.
  while (DataSet != nullptr && guard++ < 1000) {
    TDataSource* source = DataSet->GetDataSource();
    if (source == nullptr) return false;
    if (source == this) return true;
    DataSet = source->DataSet();
  }
  return false;
}

void TDataSource::DataSetGone() {
  // Unlike SetDataSet, this does not call RemoveDataSource on the dataset being destroyed. It only
  // forgets the dataset and goes inactive, which tells every link.
  FDataSet = nullptr;
  UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateState();
}

void TDataSource::UpdateState() {
  const TDataSetState state = FDataSet != nullptr && FEnabled ? FDataSet->State() : dsInactive;
  if (state == FState) return;
  FState = state;
  // Uses a copy because a link's callbacks may attach or detach links while the loop runs.
  for (TDataLink* link : std::vector<TDataLink*>(FDataLinks)) link->UpdateState();
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataEvent(TDataEvent Event, intptr_t Info) {
  // deUpdateState is handled even while inactive, because it is the event that can make the source
  // active. Every other event is dropped until then.
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  for (TDataLink* link : std::vector<TDataLink*>(FDataLinks)) link->DataEvent(Event, Info);
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      // For field and record events, Info carries the TField pointer; a value of 0 means the whole
      // record.
      if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default: break;
  }
}

int32_t TDataSource::WantedBufferCount() const {
  int32_t wanted = 0;
  // Every link counts, active or not. A link's count is at least 1, so any source that has links
  // answers at least 1.
  for (const TDataLink* link : FDataLinks) wanted = std::max(wanted, link->BufferCount());
  return wanted;
}

void TDataSource::AdjustFirstRecord(int32_t Delta) {
  if (Delta == 0) return;
  // Only active links shift, because inactive ones keep FFirstRecord at 0. UpdateRange then pulls
  // the window back if the shift moved the active record out of it.
  for (TDataLink* link : FDataLinks)
    if (link->Active()) {
      link->FFirstRecord += Delta;
      link->UpdateRange();
    }
}

void TDataSource::AddDataLink(TDataLink* Link) {
  FDataLinks.push_back(Link);
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), Link), FDataLinks.end());
  if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
}

// ---- TDataLink ----

TDataLink::~TDataLink() { SetDataSource(nullptr); }

TDataSet* TDataLink::DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* Source) {
  if (Source == FDataSource) return;
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  FDataSource = Source;
  if (FDataSource != nullptr) FDataSource->AddDataLink(this);
  UpdateState();
}

void TDataLink::UpdateState() {
  SetActive(FDataSource != nullptr && FDataSource->State() != dsInactive);
  const TDataSetState state = FDataSource != nullptr ? FDataSource->State() : dsInactive;
  SetEditing((state == dsEdit || state == dsInsert) && !FReadOnly);
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  // When the link becomes active, the window is clamped around the dataset's active record. When
  // it becomes inactive, the window resets to row 0.
  if (Value) UpdateRange();
  else FFirstRecord = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  EditingChanged();
}

void TDataLink::SetBufferCount(int32_t Value) {
  FBufferCount = std::max(1, Value);
  if (FActive) UpdateRange();
  if (TDataSet* dataSet = DataSet()) dataSet->UpdateBufferCount();
}

// Keeps the dataset's active row inside the window.
void TDataLink::UpdateRange() {
  // Example with active row 5, link count 3 and ring size 10: minFirst = 3 and maxFirst = min(5,
  // 7) = 5, so FFirstRecord is clamped to 3..5. In every case row 5 stays among the three visible
  // rows.
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  const int32_t active = dataSet->ActiveRecord();
  int32_t minFirst = std::max(0, active - FBufferCount + 1);
  int32_t maxFirst = std::min(active, std::max(0, dataSet->BufferCount() - FBufferCount));
  // When the link wants more rows than the ring holds, maxFirst would fall below minFirst, so it
  // is raised to minFirst.
  maxFirst = std::max(minFirst, maxFirst);
  FFirstRecord = std::clamp(FFirstRecord, minFirst, maxFirst);
}

int32_t TDataLink::RecordCount() const {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return 0;
  // Example with 4 buffered records, FFirstRecord 2 and count 3: min(2, 3) gives 2 filled rows.
  return std::min(std::max(0, dataSet->BufferedRecordCount() - FFirstRecord), FBufferCount);
}

int32_t TDataLink::ActiveRecord() const {
  TDataSet* dataSet = DataSet();
  return dataSet != nullptr ? dataSet->ActiveRecord() - FFirstRecord : 0;
}

void TDataLink::SetActiveRecord(int32_t Value) {
  // Writes the dataset's active index directly and sends no event.
  if (TDataSet* dataSet = DataSet()) dataSet->FActiveRecord = Value + FFirstRecord;
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource != nullptr && FDataSource->DataSet() != nullptr) FDataSource->DataSet()->Edit();
  // FEditing changes only through UpdateState, so this answers true only once the dataset's state
  // change has reached the link.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While set, this link ignores RecordChanged, so its own UpdateData writing fields does not
  // reload its pending edit. It is reset on both paths.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::DataEvent(TDataEvent Event, intptr_t Info) {
  if (!FActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int32_t count = 0;
      TDataSet* dataSet = DataSet();
      // In dsSetKey the window is left where it is, and count stays 0.
      if (FDataSource->State() != dsSetKey && dataSet != nullptr) {
        const int32_t active = dataSet->ActiveRecord();
        // For a scroll event, Info is how far the ring moved, so the old window shifts by it
        // first. The window then moves the least needed to hold the active record. Example:
        // FFirstRecord 2, count 3, Info -1 gives first 1; with active 5, count = 5 - 3 = 2, so
        // FFirstRecord becomes 3 and DataSetScrolled gets 2.
        const int32_t first = FFirstRecord + (Event == deDataSetScroll ? static_cast<int32_t>(Info) : 0);
        if (active > first + FBufferCount - 1) count = active - (first + FBufferCount - 1);
        else if (active < first) count = active - first;
        FFirstRecord = std::max(0, first + count);
      }
      if (Event == deDataSetChange) DataSetChanged();
      else if (Event == deDataSetScroll) DataSetScrolled(count);
      else LayoutChanged();
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    default: break;
  }
}

// ---- TMasterDataLink ----

void TMasterDataLink::SetFieldNames(const String& Value) {
  if (FFieldNames == Value) return;
  FFieldNames = Value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  // The field list is rebuilt on every activation change and on every layout change. Active()
  // implies the source has a dataset.
  if (Active()) FFields = DataSet()->GetFieldList(FFieldNames);
  // The detail callbacks fire only while the detail dataset is open.
  if (FDetail == nullptr || !FDetail->Active()) return;
  if (Active() && !FFields.empty()) {
    if (OnMasterChange) OnMasterChange(*this);
  } else if (OnMasterDisable) {
    OnMasterDisable(*this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDetail != nullptr && FDetail->Active()) FDetail->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
  if (DataSource()->State() == dsSetKey || FDetail == nullptr || !FDetail->Active() || FFields.empty()) return;
  // A nullptr Field means the whole record changed, which always notifies. A single field notifies
  // only if it is one of the master fields.
  if (Field != nullptr && std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) return;
  if (OnMasterChange) OnMasterChange(*this);
}
