// TQELBlobStream: the stream a dataset hands to its blob fields (a binary
// field, or a text field longer than 255 bytes, within one record). It
// reads the field's bytes of the record buffer of the dataset's state when
// it is made, and writes into that buffer (memo access of the record
// layout): a binary field is read raw (every byte of it; 0x20 is data), a
// text field without trailing blanks and zero bytes.
//
// Made in read mode without a record buffer it stays closed and reads
// nothing. Otherwise: in the filter state "Kein Zugriff auf Feld"; for
// writing a read-only field "Feld '%s' kann nicht verändert werden", outside
// edit and insert "Datenmenge weder im Editier- noch im Einfügemodus" (all
// EDatabaseError). Write mode starts with the field zeroed; writing beyond
// the field raises -1008. When the stream wrote, its destruction fires the
// dataset's field-change event for the field (an exception there goes to
// the application's exception handler).
#pragma once

#include <cstdint>
#include <string>

#include "core/streams/TStream.h"
#include "dataset/framework/DataSetTypes.h"

class TField;
class TQELDataSet;

class TQELBlobStream : public TStream {
 public:
  TQELBlobStream(TField* Field, TBlobStreamMode Mode);
  ~TQELBlobStream() override;

  // Bytes copied from the position on (at most the rest of the field).
  int64_t Read(void* Buffer, int64_t Count) override;
  // Count, the bytes written at the position into the field.
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FBufLen; }
  // Truncating does nothing: the field keeps its length.
  void SetSize(int64_t Size) override { (void)Size; }
  void Truncate() {}
  bool Opened() const { return FOpened; }

 private:
  TField* FField;
  TQELDataSet* FDataSet;
  std::string FBuffer;
  int64_t FBufLen = 0;
  TBlobStreamMode FMode;
  int32_t FFieldNo;
  bool FOpened = false;
  bool FModified = false;
  int64_t FPosition = 0;
};
