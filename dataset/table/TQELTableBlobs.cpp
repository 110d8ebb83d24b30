// TQELTable: streams stored in part records (writeBlobStream,
// readBlobStream).
//
// PART RECORDS. All parts of one stream share the leading key values of the
// table's current key (the owner's key); in key order they carry the running
// numbers 0, 1, 2, ... in the field laufNrName. Each part holds up to the
// size of the field blobName bytes there, the number of bytes used in
// usedLenName and the caller's version in versionName (the same in every
// part). The record's 16-bit stored length (bytes 0..1, read by files of
// variable-length records) is the blob field's position plus the bytes used,
// when bytes 0..1 belong to no field of the layout. A packed stream is the
// whole stream imploded (binary, 4096-byte dictionary) before it is cut into
// parts.
#include <algorithm>
#include <vector>

#include "core/streams/TStream.h"
#include "dataset/copy/TPKCompCopyWorker.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/TField.h"
#include "dataset/table/TQELTable.h"

namespace {

[[noreturn]] void RaiseLaufNrError() {
  RaiseQELDataSetError(kQELErrBlobLaufNr, u"Falsche LaufNr-Sequenz bei Blobfeld");
}

// Whether a field of the layout covers byte 0 or 1 of the record.
bool StoredLengthIsFieldData(TQELFlds& Fields) {
  for (int32_t i = 0; i < Fields.GetCount(); ++i)
    if (Fields.GetFieldOfIdx(i)->QELPos() < 2) return true;
  return false;
}

}  // namespace

void TQELTable::writeBlobStream(const KeyValues& Values, const String& blobName, const String& usedLenName,
                                const String& laufNrName, const String& versionName, bool doCompress,
                                TStream& blobStream, int32_t version) {
  SetRange(Values, Values);
  First();

  // The data, whole from the stream's start.
  TMemoryStream data;
  blobStream.SetPosition(0);
  if (doCompress) {
    TPKCompCopyWorker::CompressStream(blobStream, data);
  } else {
    data.CopyFrom(blobStream, 0);
  }

  TField* blob = FieldByName(blobName);
  TField* used = FieldByName(usedLenName);
  TField* laufNr = FieldByName(laufNrName);
  TField* versionField = FieldByName(versionName);
  const TQELFld* layout = QELTable()->Fields().FieldByField(blob);
  const bool setStoredLength = !StoredLengthIsFieldData(QELTable()->Fields());
  const int64_t partSize = layout->QELLen();
  const int64_t total = data.Size();

  bool appending = false;
  int32_t number = 0;
  for (int64_t done = 0; done < total; done += partSize, ++number) {
    if (appending || Eof()) {
      appending = true;
      Append();
      for (size_t k = 0; k < Values.size() && static_cast<int32_t>(k) < IndexFieldCount(); ++k)
        GetIndexField(static_cast<int32_t>(k))->SetValue(Values[k]);
    } else {
      if (laufNr->AsInteger() != number) RaiseLaufNrError();
      Edit();
    }
    const int64_t n = std::min(partSize, total - done);
    {
      std::unique_ptr<TStream> part = CreateBlobStream(blob, bmWrite);
      part->Write(data.Memory() + done, n);
    }
    if (setStoredLength) setCompressRecLen(static_cast<int32_t>(layout->QELPos() + n));
    laufNr->SetAsInteger(number);
    used->SetAsInteger(static_cast<int32_t>(n));
    versionField->SetAsInteger(version);
    Post();
    if (!appending) Next();
  }
  if (appending) return;
  // Parts of a longer earlier stream.
  while (!Eof()) {
    if (laufNr->AsInteger() >= number) Delete();
    else Next();
  }
}

void TQELTable::readBlobStream(const KeyValues& Values, const String& blobName, const String& usedLenName,
                               const String& laufNrName, const String& versionName, bool doExpand,
                               TStream& blobStream, int32_t& version) {
  SetRange(Values, Values);
  First();
  TMemoryStream packed;
  TStream& target = doExpand ? static_cast<TStream&>(packed) : blobStream;
  target.SetPosition(0);

  TField* blob = FieldByName(blobName);
  TField* used = FieldByName(usedLenName);
  TField* laufNr = FieldByName(laufNrName);
  TField* versionField = FieldByName(versionName);
  const TQELFld* layout = QELTable()->Fields().FieldByField(blob);
  for (int32_t expected = 0; !Eof(); ++expected) {
    if (laufNr->AsInteger() != expected) RaiseLaufNrError();
    version = versionField->AsInteger();
    // A binary field raw, a text field without trailing blanks and zeros:
    // blanks the used length counts come back as zero bytes.
    const std::string bytes = layout->GetMemoField(ActiveBuffer());
    const int64_t usedLen = std::max(used->AsInteger(), 0);
    const int64_t have = std::min<int64_t>(static_cast<int64_t>(bytes.size()), usedLen);
    target.WriteBuffer(bytes.data(), have);
    if (have < usedLen) {
      const std::vector<uint8_t> zeros(static_cast<size_t>(usedLen - have), 0);
      target.WriteBuffer(zeros.data(), static_cast<int64_t>(zeros.size()));
    }
    Next();
  }
  if (doExpand) TPKCompCopyWorker::ExpandStream(packed, blobStream);
}
