// TQELDB: reading (see the header for the read modes, the anchor and the
// previous-record rule).
#include <cstring>

#include "dataset/engine/VornixEntries.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/framework/NativeBuffer.h"
#include "dataset/table/TQELDB.h"

namespace {

// The kinds TakeRead takes: forward adds one to a known record number, backward forgets it,
// absolute sets it.
constexpr int kForward = 1;
constexpr int kBackward = -1;
constexpr int kAbsolute = 0;

}  // namespace

// A Greater or GreaterEqual start, run with the command queue on and switched off afterwards.
int32_t TQELDB::StartInQueue(TStart Start, uint8_t* Buffer, int32_t Key) {
  vorx::IdxSetUseCommandQueue(FhVornixs, hFile, -1);
  const int32_t result = Start == TStart::Greater ? vorx::IdxStartGroesser(FhVornixs, hFile, Buffer, Key)
                                                  : vorx::IdxStartGroeGleich(FhVornixs, hFile, Buffer, Key);
  vorx::IdxSetUseCommandQueue(FhVornixs, hFile, 0);
  return result;
}

// Expands in place only when auto expansion is on and the file is compressed.
void TQELDB::Expand(uint8_t* Buffer) {
  if (FAutoExpand && FCompressor->IsCompressed()) FCompressor->Expand(Buffer, FFields.get(), IdxDta.RecLaenge);
}

// A failed read clears HasCurRec_ but leaves AktRecord_'s bytes. Example: FAktRecPos 4, read
// forward, gives 5; -1 stays -1.
void TQELDB::TakeRead(int32_t Result, uint8_t* Buffer, int32_t Position, int Kind, int32_t AbsNo) {
  if (Result != 0) {
    HasCurRec_ = false;
    return;
  }
  Expand(Buffer);
  // Buffer may be AktRecord_ itself, and then no copy is made.
  if (Buffer != AktRecord_.data()) std::memcpy(AktRecord_.data(), Buffer, AktRecord_.size());
  HasCurRec_ = true;
  FAktSeekPos = Position;
  if (Kind == kForward) FAktRecPos = FAktRecPos >= 0 ? FAktRecPos + 1 : -1;
  else if (Kind == kBackward) FAktRecPos = -1;
  else FAktRecPos = AbsNo;
}

// A successful read saves the current record and its positions. After a failed read, the saved
// ones come back, so a failed move stays on the record it had. Clearing FPrevHasCurRec stops this
// return.
void TQELDB::PreviousRecordRule() {
  if (HasCurRec_) {
    FPrevAktRecord = AktRecord_;
    FPrevHasCurRec = true;
    FPrevSeekPos = FAktSeekPos;
    FPrevRecPos = FAktRecPos;
  } else if (FPrevHasCurRec) {
    AktRecord_ = FPrevAktRecord;
    HasCurRec_ = true;
    FAktSeekPos = FPrevSeekPos;
    FAktRecPos = FPrevRecPos;
  }
}

// Gone marks the anchor record as no longer present. A position of -1 turns off the passing over
// in PassedOverByAnchor.
void TQELDB::AnchorOn(const std::vector<uint8_t>& Record, int32_t Position, bool Gone) {
  FAnchor = Record;
  FAnchorPos = Position;
  FAnchorGone = Gone;
}

// ---- The reads ----

int32_t TQELDB::ReadForward(uint8_t* Buffer, int32_t AktKey) {
  (void)AktKey;
  // Reads on past records the filter rejects. AktKey is not used.
  int32_t result;
  for (;;) {
    int32_t position = -1;
    result = vorx::IdxReadNextExt(FhVornixs, hFile, Buffer, &position);
    TakeRead(result, Buffer, position, kForward, 0);
    if (result != 0 || RecordPassesFilter(Buffer)) break;
  }
  PreviousRecordRule();
  LastReadMode_ = result == 0 ? TRMNext : TRMNone;
  return result;
}

int32_t TQELDB::ReadBackward(uint8_t* Buffer, int32_t AktKey) {
  (void)AktKey;
  int32_t result;
  for (;;) {
    int32_t position = -1;
    result = vorx::IdxReadPrevExt(FhVornixs, hFile, Buffer, 0, &position);
    TakeRead(result, Buffer, position, kBackward, 0);
    if (result != 0 || RecordPassesFilter(Buffer)) break;
  }
  PreviousRecordRule();
  LastReadMode_ = result == 0 ? TRMPrev : TRMNone;
  return result;
}

// Whether a record read from the anchor is passed over: it has the anchor's
// key and lies before it (forwards) or after it (backwards) in engine
// positions, or is the anchor itself when that was deleted.
bool TQELDB::PassedOverByAnchor(const uint8_t* Record, int32_t Position, int32_t AktKey, bool Forward) const {
  // Example: anchor at 500, gone. A forward read of the same key at 480 is passed over, at 500
  // also, since it is gone; at 520 the record is taken.
  if (FAnchorPos < 0 || !IsValidKey(AktKey)) return false;
  const GetKeyRec& key = KeyRec(AktKey);
  if (!KeyBytesEqual(AktKey, Record + key.offset, FAnchor.data() + key.offset, key.laenge)) return false;
  if (Position == FAnchorPos) return FAnchorGone;
  return Forward ? Position < FAnchorPos : Position > FAnchorPos;
}

// Reads on from the anchor (TRMDeleted), forwards or backwards; records of
// the anchor's key on the near side of its engine position are passed over.
int32_t TQELDB::ReadFromAnchor(uint8_t* Buffer, int32_t AktKey, bool Forward) {
  // After a read from the anchor, the record number and count are unknown.
  FAktRecPos = -1;
  FAktRecCount = -1;
  std::vector<uint8_t> start = FAnchor;
  // The start kind depends on the direction. The records of the anchor's key are then sorted out
  // one by one by PassedOverByAnchor.
  int32_t result = StartInQueue(Forward ? TStart::GreaterEqual : TStart::Greater, start.data(), AktKey);
  if (result == 0) {
    for (;;) {
      int32_t position = -1;
      result = Forward ? vorx::IdxReadNextExt(FhVornixs, hFile, Buffer, &position)
                       : vorx::IdxReadPrevExt(FhVornixs, hFile, Buffer, 0, &position);
      TakeRead(result, Buffer, position, Forward ? kForward : kBackward, 0);
      if (result != 0) break;
      if (PassedOverByAnchor(Buffer, position, AktKey, Forward)) continue;
      if (RecordPassesFilter(Buffer)) break;
    }
  }
  if (result == 0) {
    PreviousRecordRule();
    LastReadMode_ = Forward ? TRMNext : TRMPrev;
  } else {
    // On failure, AktRecord_ holds the anchor again and the mode stays TRMDeleted, so the next
    // read tries again from the anchor.
    HasCurRec_ = false;
    AktRecord_ = FAnchor;
    LastReadMode_ = TRMDeleted;
  }
  return result;
}

// Puts the engine cursor of key AktKey on the current record: a start on
// its key, then reads until key 1 equals. False when the record is not found
// (another task deleted it or changed its key).
bool TQELDB::RepositionOnCurrent(int32_t AktKey, bool Forward) {
  // The reads go into a copy, so AktRecord_ stays the reference for the key-1 compare.
  std::vector<uint8_t> work = AktRecord_;
  if (StartInQueue(Forward ? TStart::GreaterEqual : TStart::Greater, work.data(), AktKey) != 0)
    return false;
  for (;;) {
    int32_t position = -1;
    const int32_t result = Forward ? vorx::IdxReadNextExt(FhVornixs, hFile, work.data(), &position)
                                   : vorx::IdxReadPrevExt(FhVornixs, hFile, work.data(), 0, &position);
    if (result != 0) return false;
    // Records of the same AktKey but another key 1 are read past. Only a failed read ends the
    // search without a match.
    if (MainKeyEqual(work.data(), AktRecord_.data())) return true;
  }
}

// The next record (Forward) or the prior one after the last read: on in the
// same direction, from the anchor after a delete, else from the current
// record once the cursor is back on it.
int32_t TQELDB::ReadOn(uint8_t* Buffer, int32_t AktKey, bool Forward) {
  // After TRMRead or a read the other way, the cursor is first put back on the current record.
  const TReadMode sameWay = Forward ? TRMNext : TRMPrev;
  if (LastReadMode_ == sameWay) return Forward ? ReadForward(Buffer, AktKey) : ReadBackward(Buffer, AktKey);
  if (LastReadMode_ == TRMDeleted) return ReadFromAnchor(Buffer, AktKey, Forward);
  if (!HasCurRec_) return kQELErrGeneral;
  if (RepositionOnCurrent(AktKey, Forward)) return Forward ? ReadForward(Buffer, AktKey) : ReadBackward(Buffer, AktKey);
  // The current record is gone: read on from it as from a deleted one.
  AnchorOn(AktRecord_, FAktSeekPos, true);
  HasCurRec_ = false;
  FPrevHasCurRec = false;
  return ReadFromAnchor(Buffer, AktKey, Forward);
}

int32_t TQELDB::GetRecord(uint8_t* Buffer, TGetMode GetMode, int32_t AktKey) {
  CheckOpen();
  switch (GetMode) {
    case gmCurrent:
      if (HasCurRec_) {
        std::memcpy(Buffer, AktRecord_.data(), AktRecord_.size());
        return 0;
      }
      // After SetOnStart or SetOnEnd leave no current record, gmCurrent reads the first or last
      // record.
      if (LastReadMode_ == TRMNext) return GetRecord(Buffer, gmNext, AktKey);
      if (LastReadMode_ == TRMPrev) return GetRecord(Buffer, gmPrior, AktKey);
      return kQELErrGeneral;
    case gmNext:
      return ReadOn(Buffer, AktKey, true);
    case gmPrior:
      return ReadOn(Buffer, AktKey, false);
  }
  // Any other mode value gives -1.
  return kQELErrGeneral;
}

bool TQELDB::FindRecord(bool Restart, bool GoForward, int32_t AktKey) {
  CheckOpen();
  if (Restart) {
    if (GoForward) SetOnStart(AktKey);
    else SetOnEnd(AktKey);
  }
  // The record lands in AktRecord_ through TakeRead; this buffer is discarded.
  std::vector<uint8_t> buffer(AktRecord_.size() + 16, 0);
  return GetRecord(buffer.data(), GoForward ? gmNext : gmPrior, AktKey) == 0;
}

bool TQELDB::GetCurrentRecord(uint8_t* Buffer) {
  if (!HasCurRec_) return false;
  std::memcpy(Buffer, AktRecord_.data(), AktRecord_.size());
  return true;
}

int32_t TQELDB::SetToCursor(TQELDB& SrcDB) {
  CheckOpen();
  // Takes only a current record of the same size. The record number becomes unknown, and the next
  // read repositions through TRMRead.
  if (!SrcDB.HasCurRec_ || SrcDB.AktRecord_.size() != AktRecord_.size()) return kQELErrGeneral;
  AktRecord_ = SrcDB.AktRecord_;
  HasCurRec_ = true;
  FAktSeekPos = SrcDB.FAktSeekPos;
  FAktRecPos = -1;
  LastReadMode_ = TRMRead;
  PreviousRecordRule();
  return 0;
}

// ---- Positioning ----

void TQELDB::SetOnStart(int32_t Key) {
  CheckOpen();
  // All-zero key bytes, or the range's start bytes when the range lies on this key, start before
  // every record.
  std::fill(AktRecord_.begin(), AktRecord_.end(), 0);
  if (RangeLen > 0 && RangeKey == Key && IsValidKey(Key))
    std::memcpy(AktRecord_.data() + KeyRec(Key).offset, StartBuf.data(), static_cast<size_t>(RangeLen - 1));
  HasCurRec_ = false;
  FPrevHasCurRec = false;
  // The check for command queue errors is switched off.
  setCheckCmdQueueErr(false);
  std::vector<uint8_t> start = AktRecord_;
  StartInQueue(TStart::GreaterEqual, start.data(), Key);
  LastReadMode_ = TRMNext;
  // Record number 0, so the first forward read counts 1.
  FAktRecPos = 0;
}

void TQELDB::SetOnEnd(int32_t Key) {
  CheckOpen();
  std::fill(AktRecord_.begin(), AktRecord_.end(), 0xFF);
  if (RangeLen > 0 && RangeKey == Key && IsValidKey(Key))
    std::memcpy(AktRecord_.data() + KeyRec(Key).offset, EndBuf.data(), static_cast<size_t>(RangeLen - 1));
  HasCurRec_ = false;
  FPrevHasCurRec = false;
  setCheckCmdQueueErr(false);
  std::vector<uint8_t> start = AktRecord_;
  StartInQueue(TStart::Greater, start.data(), Key);
  LastReadMode_ = TRMPrev;
  // One past the record count when the count is known, else -1.
  FAktRecPos = FAktRecCount >= 0 ? FAktRecCount + 1 : -1;
}

void TQELDB::Refresh() {
  CheckOpen();
  InvalidatePositions();
  // Not marked gone, so the next read in either direction finds the current record again, if it
  // still exists and passes the filter.
  AnchorOn(AktRecord_, HasCurRec_ ? FAktSeekPos : -1, false);
  HasCurRec_ = false;
  FPrevHasCurRec = false;
  LastReadMode_ = TRMDeleted;
}

void TQELDB::ResetPositions() {
  InvalidatePositions();
  // TRMRead makes the next read reposition on the current record.
  if (HasCurRec_) LastReadMode_ = TRMRead;
}

// ---- Bookmarks ----

int32_t TQELDB::GotoBookmark(const uint8_t* Bookmark, int32_t BookmarkSize, int32_t AktKey) {
  CheckOpen();
  const GetKeyRec& main = KeyRec(1);
  // Already on the bookmark's key-1 record: returns 0 without a read.
  if (HasCurRec_ && std::memcmp(AktRecord_.data() + main.offset, Bookmark, main.laenge) == 0) return 0;
  const uint8_t* info = Bookmark + BookmarkSize - kRecInfoSize;
  std::vector<uint8_t> work = AktRecord_;
  std::memcpy(work.data() + main.offset, Bookmark, main.laenge);
  int32_t position = -1;
  const int32_t result = vorx::IdxReadExt(FhVornixs, hFile, work.data(), &position);
  // When the record is missing, the anchor takes the bookmark's AktKey bytes and stored seek
  // position, so reading on continues from there.
  if (result != 0) {
    // The record is gone: anchored on the bookmark's key and position.
    if (IsValidKey(AktKey))
      std::memcpy(work.data() + KeyRec(AktKey).offset, Bookmark + main.laenge, KeyRec(AktKey).laenge);
    AnchorOn(work, ReadNative<int32_t>(info + kRecInfoSeekPos), true);
    AktRecord_ = work;
    HasCurRec_ = false;
    FPrevHasCurRec = false;
    LastReadMode_ = TRMDeleted;
    return result;
  }
  const int32_t number = ReadNative<int32_t>(info + kRecInfoRecNo);
  const uint32_t stamp = static_cast<uint32_t>(ReadNative<int32_t>(info + kRecInfoStamp));
  // The stored record number counts only when its time stamp equals the table's current one;
  // otherwise it is -1.
  TakeRead(0, work.data(), position, kAbsolute, stamp == FAktTimeStamp ? number : -1);
  PreviousRecordRule();
  LastReadMode_ = TRMRead;
  return 0;
}

// Reads the current record again by its key-1 bytes and keeps its record number. A failed read
// returns the engine result and leaves the current record as it was.
int32_t TQELDB::ReReadCurrent() {
  CheckOpen();
  if (!HasCurRec_) return kQELErrGeneral;
  std::vector<uint8_t> work = AktRecord_;
  int32_t position = -1;
  const int32_t result = vorx::IdxReadExt(FhVornixs, hFile, work.data(), &position);
  if (result != 0) return result;
  const int32_t number = FAktRecPos;
  TakeRead(0, work.data(), position, kAbsolute, number);
  PreviousRecordRule();
  return 0;
}
