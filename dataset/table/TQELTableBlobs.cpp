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
//
// SHARING. Another process may read a stream while one rewrites it, and a
// writer may be killed half-way; the parts are records of their own, so a
// reader could meet parts of two writes, or only some of one. Therefore:
//   - A write that takes more than one record operation first marks part 0
//     as being written: used length 0 and the new version (a part 0 that
//     is not there yet is appended so). Stored streams never have such a
//     part, since every part holds at least one byte. Then it writes parts
//     1, 2, ... (rewritten where there, appended behind), deletes stale
//     parts from the last one back, and writes part 0 last (or deletes it
//     for an empty stream). Every state in between keeps the running
//     numbers without a gap, so a killed writer leaves a stream that the
//     next write replaces, and a reader sees the mark.
//   - A reader takes a stream only when its running numbers run 0, 1, ...,
//     part 0 is not marked, every part has the version of part 0, and part
//     0 still has that version and used length after the last part was read
//     (a writer that began meanwhile has changed it). Otherwise it reads
//     again, kBlobReadAttempts times in all, kBlobReadPauseMs apart on the
//     scaled clock, and then raises -1033 (the stream it was given is left
//     as it was). A killed writer's stream is always refused; a write in
//     progress is told apart from the last one by its version, so each
//     write should give a version of its own.
//
// REFUSALS. Existing parts out of sequence, and values that a part's fields
// cannot hold (tried in the first record changed, before it is posted),
// refuse the write before any part is changed. Whatever raises, a part left
// in edit or insert state is cancelled and the table's range and current
// record are put back, so no later call on the table (SetRange posts a
// pending edit) stores a half-made part.
#include <algorithm>
#include <vector>

#include "core/streams/TStream.h"
#include "dataset/copy/TPKCompCopyWorker.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/TField.h"
#include "dataset/table/TQELTable.h"
#include "platform/clock.h"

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

constexpr int kBlobReadAttempts = 5;
constexpr uint32_t kBlobReadPauseMs = 10;

}  // namespace

void TQELTable::writeBlobStream(const KeyValues& Values, const String& blobName, const String& usedLenName,
                                const String& laufNrName, const String& versionName, bool doCompress,
                                TStream& blobStream, int32_t version) {
  // A pending edit of the caller is posted first (as SetRange does), so a
  // record in edit or insert state after a failure is always a part.
  CheckBrowseMode();
  const TRangeAndRecord before = SaveRangeAndRecord();
  try {
    writeBlobParts(Values, blobName, usedLenName, laufNrName, versionName, doCompress, blobStream, version);
  } catch (...) {
    RestoreRangeAndRecord(before);
    throw;
  }
}

TQELTable::TRangeAndRecord TQELTable::SaveRangeAndRecord() {
  return {KeyBuffer(kiRangeStart), KeyBuffer(kiRangeEnd), KeyBuffer(kiCurRangeStart), KeyBuffer(kiCurRangeEnd),
          GetBookmark()};
}

// Each step on its own: the pending part is cancelled even when the range
// cannot be put back, and the write's own error is the one passed on.
void TQELTable::RestoreRangeAndRecord(const TRangeAndRecord& Saved) noexcept {
  try {
    if (State() == dsEdit || State() == dsInsert) Cancel();
  } catch (...) {
  }
  try {
    // The range applied before (none: reset), then the bounds as they were
    // being edited.
    KeyBuffer(kiRangeStart) = Saved.CurRangeStart;
    KeyBuffer(kiRangeEnd) = Saved.CurRangeEnd;
    if (Saved.CurRangeStart.Modified || Saved.CurRangeEnd.Modified)
      SetCursorRange();
    else
      ResetCursorRange();
    KeyBuffer(kiRangeStart) = Saved.RangeStart;
    KeyBuffer(kiRangeEnd) = Saved.RangeEnd;
    if (Saved.Record.empty())
      First();
    else
      GotoBookmark(Saved.Record);
  } catch (...) {
  }
}

void TQELTable::writeBlobParts(const KeyValues& Values, const String& blobName, const String& usedLenName,
                               const String& laufNrName, const String& versionName, bool doCompress,
                               TStream& blobStream, int32_t version) {
  SetRange(Values, Values);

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
  // A field without bytes holds no part (the write into it raises -1008).
  const int64_t partCount64 = partSize > 0 ? (total + partSize - 1) / partSize : (total > 0 ? 1 : 0);
  if (partCount64 > INT32_MAX) RaiseLaufNrError();
  const int32_t partCount = static_cast<int32_t>(partCount64);

  // The parts there are; those to be rewritten must run 0, 1, ... (checked
  // before anything changes).
  int32_t existing = 0;
  for (First(); !Eof(); Next(), ++existing)
    if (existing < partCount && laufNr->AsInteger() != existing) RaiseLaufNrError();

  auto appendPart = [&]() {
    Append();
    for (size_t k = 0; k < Values.size() && static_cast<int32_t>(k) < IndexFieldCount(); ++k)
      GetIndexField(static_cast<int32_t>(k))->SetValue(Values[k]);
  };
  // Every value a part will get is tried in the first record changed,
  // before it is posted: a value a field cannot hold (a version too large, a
  // running number beyond the field) refuses the write while every stored
  // part is as it was.
  auto tryPartValues = [&]() {
    laufNr->SetAsInteger(std::max(partCount - 1, 0));
    used->SetAsInteger(static_cast<int32_t>(std::min(partSize, total)));
    versionField->SetAsInteger(version);
  };
  // The record in edit or insert state gets part `number` (its bytes; none
  // for the mark) and is posted.
  auto fillPart = [&](int32_t number, bool mark) {
    const int64_t done = mark ? 0 : number * partSize;
    const int64_t n = mark ? 0 : std::min(partSize, total - done);
    {
      std::unique_ptr<TStream> part = CreateBlobStream(blob, bmWrite);
      if (n > 0) part->Write(data.Memory() + done, n);
    }
    if (setStoredLength) setCompressRecLen(static_cast<int32_t>(layout->QELPos() + n));
    laufNr->SetAsInteger(number);
    used->SetAsInteger(static_cast<int32_t>(n));
    versionField->SetAsInteger(version);
    Post();
  };

  // 1. Part 0 marked as being written, unless one record operation does it all.
  if (existing > 1 || partCount > 1) {
    First();
    int32_t first = 0;
    if (existing > 0) {
      Edit();
      first = laufNr->AsInteger();
    } else {
      appendPart();
    }
    tryPartValues();
    fillPart(first, true);
  }
  // 2. Parts 1, 2, ...: rewritten where there, appended behind.
  First();
  if (!Eof()) Next();
  for (int32_t number = 1; number < partCount; ++number) {
    if (number < existing) {
      if (Eof() || laufNr->AsInteger() != number) RaiseLaufNrError();
      Edit();
      fillPart(number, false);
      Next();
    } else {
      appendPart();
      fillPart(number, false);
    }
  }
  // 3. Stale parts of a longer earlier stream, from the last one back (the
  // running numbers are in key order).
  const int32_t keep = std::max(partCount, 1);
  for (Last(); !IsEmpty() && laufNr->AsInteger() >= keep; Last()) Delete();
  // 4. Part 0: the write is whole from here on.
  First();
  if (partCount > 0) {
    if (Eof()) appendPart();
    else Edit();
    fillPart(0, false);
  } else if (!Eof() && laufNr->AsInteger() >= 0) {
    Delete();
  }
}

bool TQELTable::readBlobParts(const KeyValues& Values, const String& blobName, const String& usedLenName,
                              const String& laufNrName, const String& versionName, TMemoryStream& target,
                              int32_t& version) {
  SetRange(Values, Values);
  First();
  if (Eof()) return true;  // no parts: one look, nothing to mix
  TField* blob = FieldByName(blobName);
  TField* used = FieldByName(usedLenName);
  TField* laufNr = FieldByName(laufNrName);
  TField* versionField = FieldByName(versionName);
  const TQELFld* layout = QELTable()->Fields().FieldByField(blob);
  const int32_t firstVersion = versionField->AsInteger();
  const int32_t firstUsed = used->AsInteger();
  if (laufNr->AsInteger() == 0 && firstUsed == 0) return false;  // marked: a write is under way
  for (int32_t expected = 0; !Eof(); ++expected) {
    if (laufNr->AsInteger() != expected) RaiseLaufNrError();
    if (versionField->AsInteger() != firstVersion) return false;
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
  // Part 0 again: a writer that began after it was read has changed it.
  First();
  if (Eof() || laufNr->AsInteger() != 0 || versionField->AsInteger() != firstVersion ||
      used->AsInteger() != firstUsed)
    return false;
  version = firstVersion;
  return true;
}

void TQELTable::readBlobStream(const KeyValues& Values, const String& blobName, const String& usedLenName,
                               const String& laufNrName, const String& versionName, bool doExpand,
                               TStream& blobStream, int32_t& version) {
  TMemoryStream parts;
  for (int attempt = 1;; ++attempt) {
    parts.Clear();
    bool whole = false;
    try {
      whole = readBlobParts(Values, blobName, usedLenName, laufNrName, versionName, parts, version);
    } catch (const TQELDBBlobLaufNrError&) {
      if (attempt == kBlobReadAttempts) throw;
    }
    if (whole) break;
    if (attempt == kBlobReadAttempts) RaiseLaufNrError();
    platform::Sleep(kBlobReadPauseMs);
  }
  parts.SetPosition(0);
  blobStream.SetPosition(0);
  if (doExpand) {
    TPKCompCopyWorker::ExpandStream(parts, blobStream);
  } else {
    blobStream.CopyFrom(parts, 0);
  }
}
