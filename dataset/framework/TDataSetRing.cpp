// TDataSet: the ring of record buffers and the cursor (see the header).
//
// Invariants while open: FBuffers holds FBufferCount + 1 buffers; the first
// FRecordCount (0 .. FBufferCount) hold consecutive records; FBuffers
// [FRecordCount] is the spare that fetches go into; FActiveRecord lies in
// 0 .. FRecordCount - 1 (0 when empty); FCurrentRecord is the buffer the
// derived dataset's cursor is on, or -1 when unknown.
#include <algorithm>

#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TDataSet.h"
#include "dataset/framework/TDataSource.h"

uint8_t* TDataSet::GetBuffer(int32_t Index) const {
  if (Index < 0 || Index >= static_cast<int32_t>(FBuffers.size())) return nullptr;
  return FBuffers[static_cast<size_t>(Index)];
}

void TDataSet::SetBufferCount(int32_t Value) {
  FWantedBufferCount = std::max(1, Value);
  UpdateBufferCount();
}

// The buffer count is the largest of the program's wish and what the links
// of the data sources want.
void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen() || FState == dsInactive) return;
  int32_t wanted = FWantedBufferCount;
  for (TDataSource* source : FDataSources) wanted = std::max(wanted, source->WantedBufferCount());
  if (wanted == FBufferCount) return;

  if (FBufferCount > wanted && FRecordCount > 0) {
    // Keep a window of the new size that holds the active record.
    const int32_t delta = std::max(0, FActiveRecord - (wanted - 1));
    for (int32_t i = 0; i < wanted; ++i) MoveBuffer(i + delta, i);
    FActiveRecord -= delta;
    if (FCurrentRecord >= 0) FCurrentRecord -= delta;
    if (FRecordCount > wanted) FRecordCount = wanted;
    if (FCurrentRecord >= FRecordCount) FCurrentRecord = -1;
    for (TDataSource* source : FDataSources) source->AdjustFirstRecord(-delta);
  }
  SetBufListSize(wanted + 1);
  FBufferCount = wanted;
  GetNextRecords();
  if (FRecordCount < FBufferCount) {
    const int32_t before = GetPriorRecords();
    for (TDataSource* source : FDataSources) source->AdjustFirstRecord(before);
  }
}

void TDataSet::SetBufListSize(int32_t Value) {
  while (static_cast<int32_t>(FBuffers.size()) > Value) {
    uint8_t* buffer = FBuffers.back();
    FBuffers.pop_back();
    FreeRecordBuffer(buffer);
  }
  while (static_cast<int32_t>(FBuffers.size()) < Value) FBuffers.push_back(AllocRecordBuffer());
}

void TDataSet::FreeBuffers() {
  for (uint8_t*& buffer : FBuffers)
    if (buffer != nullptr) FreeRecordBuffer(buffer);
  FBuffers.clear();
}

void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FEOF = false;
  FBOF = false;
}

// Moves buffer CurIndex to NewIndex; the buffers between shift by one.
void TDataSet::MoveBuffer(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  auto cur = FBuffers.begin() + CurIndex;
  auto target = FBuffers.begin() + NewIndex;
  if (CurIndex < NewIndex) std::rotate(cur, cur + 1, target + 1);
  else std::rotate(target, cur, cur + 1);
}

TGetResult TDataSet::FetchRecord(uint8_t* Buffer, TGetMode GetMode, bool DoCheck) {
  const TGetResult result = GetRecord(Buffer, GetMode, DoCheck);
  if (result == grOK) GetCalcFields(Buffer);
  return result;
}

void TDataSet::SetCurrentRecord(int32_t Index) {
  if (FCurrentRecord == Index) return;
  uint8_t* buffer = FBuffers[static_cast<size_t>(Index)];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Fetches the record after the last filled buffer; a full ring drops its
// first buffer. The new record is the last filled buffer.
bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
    if (FState == dsInsert && FCurrentRecord == FActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  if (FetchRecord(FBuffers[static_cast<size_t>(FRecordCount)], mode, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) ActivateBuffers();
  else if (FRecordCount < FBufferCount) ++FRecordCount;
  else MoveBuffer(0, FRecordCount);
  FCurrentRecord = FRecordCount - 1;
  return true;
}

// Fetches the record before the first filled buffer; a full ring drops its
// last buffer. The new record is buffer 0; the active record keeps its
// record (its index grows when the ring was not full).
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  if (FetchRecord(FBuffers[static_cast<size_t>(FRecordCount)], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();
  } else {
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) {
      ++FRecordCount;
      ++FActiveRecord;
    }
  }
  FCurrentRecord = 0;
  return true;
}

int32_t TDataSet::GetNextRecords() {
  int32_t fetched = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++fetched;
  return fetched;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t fetched = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++fetched;
  return fetched;
}

void TDataSet::Resync(TResyncMode Mode) {
  uint8_t* spare = FBuffers[static_cast<size_t>(FRecordCount)];
  if (Mode & rmExact) {
    CursorPosChanged();
    if (FetchRecord(spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound);
  } else if (FetchRecord(spare, gmCurrent, false) != grOK && FetchRecord(spare, gmNext, false) != grOK &&
             FetchRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  int32_t count = (Mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  FCurrentRecord = 0;  // the cursor is on the record just fetched
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}
