/*
 * Implements the blob stream over one field of the dataset's active record buffer, plus the
 * dataset's factory for it. The constructor looks up the record buffer and field layout, checks
 * state and mode, and copies the field's bytes into a private buffer in read and read-write modes;
 * Read serves only from that copy. Write puts each chunk into the record through the layout's memo
 * access and mirrors it into the copy, so later reads on the same stream see it. The destructor
 * reports a change only for an opened stream that wrote or was made in write mode.
 */
#include "dataset/table/TQELBlobStream.h"

#include <algorithm>
#include <cstring>

#include "dataset/fields/TQELFld.h"
#include "dataset/framework/ApplicationException.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TField.h"
#include "dataset/table/TQELDataSet.h"

TQELBlobStream::TQELBlobStream(TField* Field, TBlobStreamMode Mode)
    : FField(Field), FDataSet(dynamic_cast<TQELDataSet*>(Field->DataSet())), FMode(Mode),
      FFieldNo(Field->FieldNo()) {
  // The stream needs the dataset's own record buffer and layout, so a field of any other dataset
  // kind is refused before either is touched.
  if (FDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, Field->DisplayName());
  uint8_t* record = FDataSet->GetActiveRecBuf();
  TQELFld* layout = FDataSet->QELTable()->Fields().FieldByField(Field);
  // The read-mode copy is taken before the state checks below; in read mode only the filter-state
  // check can still raise.
  if (Mode == bmRead && record != nullptr) {
    FBuffer = layout->GetMemoField(record);
    FBufLen = static_cast<int64_t>(FBuffer.size());
  }
  // Without a record buffer the stream stays closed in every mode: Read and Write answer 0 and the
  // destructor fires nothing.
  if (record == nullptr) return;
  if (FDataSet->State() == dsFilter) DatabaseError(SFieldAccessError);
  if (Mode != bmRead) {
    if (Field->ReadOnly()) DatabaseErrorFmt(SFieldReadOnly, Field->DisplayName());
    if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert) DatabaseError(SNotEditing);
  }
  FOpened = true;
  // Write mode counts as modified from the start, so the field-change event fires even when
  // nothing is written after the field is zeroed.
  if (Mode == bmWrite) {
    FModified = true;
    layout->InitMemoField(record);
  } else if (Mode == bmReadWrite) {
    FBuffer = layout->GetMemoField(record);
    FBufLen = static_cast<int64_t>(FBuffer.size());
  }
}

TQELBlobStream::~TQELBlobStream() {
  // An exception from the event is handed to the application handler, so it never leaves the
  // destructor.
  if (!FOpened || !FModified) return;
  try {
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(FField));
  } catch (const std::exception& e) {
    HandleApplicationException(e);
  }
}

int64_t TQELBlobStream::Read(void* Buffer, int64_t Count) {
  if (!FOpened) return 0;
  // Example: 10 bytes held, position 8, Count 5 gives n = 2; at or past the end n is not positive
  // and 0 comes back.
  const int64_t n = std::min(Count, FBufLen - FPosition);
  if (n <= 0) return 0;
  std::memcpy(Buffer, FBuffer.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TQELBlobStream::Write(const void* Buffer, int64_t Count) {
  if (!FOpened) return 0;
  uint8_t* record = FDataSet->GetActiveRecBuf();
  TQELFld* layout = FDataSet->QELTable()->Fields().FieldByField(FField);
  // The chunk goes into the record at the current position first; the layout raises when it goes
  // beyond the field, before the copy below changes.
  layout->SetMemoField(record, Buffer, static_cast<int32_t>(Count), static_cast<int32_t>(FPosition));
  // The bytes read back come from the stream's own copy.
  if (static_cast<int64_t>(FBuffer.size()) < FPosition + Count) FBuffer.resize(static_cast<size_t>(FPosition + Count));
  std::memcpy(FBuffer.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition += Count;
  // Size grows with writes past the old end but never shrinks: writing 3 bytes at position 0 of a
  // 10-byte copy keeps Size 10.
  FBufLen = std::max(FBufLen, FPosition);
  FModified = true;
  return Count;
}

// Only moves the position, and Read clips to the copied length; soEnd counts from that length, so
// Offset -2 on 10 bytes gives 8.
int64_t TQELBlobStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning: FPosition = Offset; break;
    case TSeekOrigin::soCurrent: FPosition += Offset; break;
    case TSeekOrigin::soEnd: FPosition = FBufLen + Offset; break;
  }
  return FPosition;
}

// The caller owns the stream; destroying it is what reports a write to the dataset.
std::unique_ptr<TStream> TQELDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  return std::make_unique<TQELBlobStream>(Field, Mode);
}
