// TQELDB: the engine range, boosts, the command queue, positions and
// bookmarks.
#include <algorithm>
#include <cstring>

#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/NativeBuffer.h"
#include "dataset/table/TQELDB.h"
#include "platform/ui_hooks.h"

namespace {

// The compare kind of the range filter: the raw bytes ("A"); a range on the
// started key is compared by the engine in that key's own order.
constexpr uint8_t kRangeCompareKind = 65;

}  // namespace

// The bounds: key length + 1 bytes, the start of 0 bytes and the end of 255
// bytes, then the given number of key fields (their layout lengths summed,
// cut at the key length) copied from the key bytes.
void TQELDB::BuildBounds(int32_t AktKey, const uint8_t* EndKey, int32_t EndFieldCount, const uint8_t* StartKey,
                         int32_t StartFieldCount, const int32_t* FieldMap) {
  // Example: key length 10 gives RangeLen 11, with StartBuf 11 zero bytes and EndBuf 11 0xFF
  // bytes.
  const int32_t keyLen = KeyRec(AktKey).laenge;
  RangeLen = keyLen + 1;
  RangeKey = AktKey;
  StartBuf.assign(static_cast<size_t>(RangeLen), 0);
  EndBuf.assign(static_cast<size_t>(RangeLen), 0xFF);
  auto bytesOf = [&](int32_t fieldCount) {
    int32_t bytes = 0;
    // FieldMap holds 1-based field numbers. Numbers outside the layout add nothing, and a null map
    // copies no bytes.
    for (int32_t i = 0; i < fieldCount && FieldMap != nullptr; ++i) {
      const int32_t fieldNo = FieldMap[i];
      if (fieldNo >= 1 && fieldNo <= FFields->GetCount()) bytes += FFields->GetFieldOfIdx(fieldNo - 1)->QELLen();
    }
    return std::min(bytes, keyLen);
  };
  // Bytes not copied keep 0 in the start and 0xFF in the end, so a bound on the first fields
  // covers every key that begins with those bytes.
  if (StartKey != nullptr) std::memcpy(StartBuf.data(), StartKey, static_cast<size_t>(bytesOf(StartFieldCount)));
  if (EndKey != nullptr) std::memcpy(EndBuf.data(), EndKey, static_cast<size_t>(bytesOf(EndFieldCount)));
}

// Removes the engine filters with the command queue on, then off. RangeLen -1 marks that no range
// is set.
int32_t TQELDB::ResetRange(int32_t AktKey, bool DoResetPos) {
  CheckOpen();
  vorx::IdxSetUseCommandQueue(FhVornixs, hFile, -1);
  const int32_t result = vorx::IdxClearFilters(FhVornixs, hFile);
  vorx::IdxSetUseCommandQueue(FhVornixs, hFile, 0);
  StartBuf.clear();
  EndBuf.clear();
  RangeLen = -1;
  RangeKey = 0;
  InvalidatePositions();
  // The cursor moves to the start only when asked and no read mode is left to continue from.
  if (DoResetPos && LastReadMode_ == TRMNone) SetOnStart(AktKey);
  return result;
}

int32_t TQELDB::SetRange(bool KeysGiven, int32_t AktKey, bool EndInclusive, const uint8_t* EndKey,
                         int32_t EndFieldCount, bool StartInclusive, const uint8_t* StartKey,
                         int32_t StartFieldCount, const int32_t* FieldMap) {
  CheckOpen();
  // An earlier range is removed first, without moving the cursor.
  if (RangeLen >= 0) ResetRange(AktKey, false);
  // Each of these cases only shows a message box; the call goes on.
  if (!KeysGiven) platform::MessageBox(u"SetRange-1-Error", u"", platform::kMbOk);
  if (!StartInclusive) platform::MessageBox(u"SetRange-2-Error", u"", platform::kMbOk);
  if (!EndInclusive) platform::MessageBox(u"SetRange-3-Error", u"", platform::kMbOk);
  // With no bounds given, the call ends with 0 and no range, after any old range has already been
  // removed.
  if (StartKey == nullptr && EndKey == nullptr) return 0;
  if (!IsValidKey(AktKey)) return kQELErrGeneral;
  // When whole records are given, their key bytes at the key's offset are the bounds.
  if (!KeysGiven) {
    // Records were given: their key bytes are the bounds.
    if (StartKey != nullptr) StartKey += KeyRec(AktKey).offset;
    if (EndKey != nullptr) EndKey += KeyRec(AktKey).offset;
  }
  BuildBounds(AktKey, EndKey, EndFieldCount, StartKey, StartFieldCount, FieldMap);
  InvalidatePositions();
  const GetKeyRec& key = KeyRec(AktKey);
  // The engine filters on the bytes at the key's offset and length, compared by kind
  // kRangeCompareKind.
  return vorx::IdxSetFilter(FhVornixs, hFile, 1, StartBuf.data(), EndBuf.data(), key.offset, key.laenge,
                            kRangeCompareKind);
}

// Builds bounds as SetRange does, then starts an engine boost over them.
int32_t TQELDB::StartBoost(bool KeysGiven, int32_t AktKey, bool EndInclusive, const uint8_t* EndKey,
                           int32_t EndFieldCount, bool StartInclusive, const uint8_t* StartKey,
                           int32_t StartFieldCount, const int32_t* FieldMap, TBurstType burstType) {
  CheckOpen();
  if (!KeysGiven) platform::MessageBox(u"StartBoost-1-Error", u"", platform::kMbOk);
  if (!StartInclusive) platform::MessageBox(u"StartBoost-2-Error", u"", platform::kMbOk);
  if (!EndInclusive) platform::MessageBox(u"StartBoost-3-Error", u"", platform::kMbOk);
  if (!IsValidKey(AktKey)) return kQELErrGeneral;
  if (!KeysGiven) {
    if (StartKey != nullptr) StartKey += KeyRec(AktKey).offset;
    if (EndKey != nullptr) EndKey += KeyRec(AktKey).offset;
  }
  // The boost's bounds are its own: the range (if any) keeps its bounds.
  const std::vector<uint8_t> rangeStart = StartBuf;
  const std::vector<uint8_t> rangeEnd = EndBuf;
  const int32_t rangeLen = RangeLen;
  const int32_t rangeKey = RangeKey;
  BuildBounds(AktKey, EndKey, EndFieldCount, StartKey, StartFieldCount, FieldMap);
  // The start is a whole record buffer holding the key-length start bytes at the key's offset.
  std::vector<uint8_t> start(static_cast<size_t>(IdxDta.RecLaenge) + 16, 0);
  std::memcpy(start.data() + KeyRec(AktKey).offset, StartBuf.data(), static_cast<size_t>(RangeLen - 1));
  const std::vector<uint8_t> end = EndBuf;
  // The range's own bounds are restored, so a later SetOnStart, SetOnEnd or count still uses them.
  StartBuf = rangeStart;
  EndBuf = rangeEnd;
  RangeLen = rangeLen;
  RangeKey = rangeKey;
  // The last argument tells the engine whether burstType is anything but btNone.
  return vorx::IdxBoostStartIfFlag(FhVornixs, hFile, AktKey, start.data(), end.data(), burstType != btNone);
}

// Passes 0 where the other calls pass hFile.
void TQELDB::EndBoost() { vorx::IdxBoostEnd(FhVornixs, 0); }

int32_t TQELDB::setUseCommandQueue(bool flag) {
  CheckOpen();
  return vorx::IdxSetUseCommandQueue(FhVornixs, hFile, flag ? -1 : 0);
}

// Unlike setUseCommandQueue, this does not check that the table is open.
void TQELDB::setCheckCmdQueueErr(bool flag) { vorx::IdxSetCheckCmdQueueErr(FhVornixs, hFile, flag ? -1 : 0); }

int32_t TQELDB::flushCommandQueue() {
  CheckOpen();
  return vorx::IdxFlushCommandQueue(FhVornixs, hFile);
}

// ---- Positions ----

int32_t TQELDB::DoPosFunction(bool SetPos, int32_t AktKey, uint32_t& TimeStamp, int32_t& RecPos, int32_t SeekPos) {
  // With SetPos false, counts the records of the key's span through the second handle and finds
  // the record number of SeekPos. With SetPos true, reads the record at engine position SeekPos on
  // the main handle.
  CheckOpen();
  if (!SetPos) OpenHlpFile();
  const GetKeyRec& key = KeyRec(AktKey);
  std::vector<uint8_t> work(static_cast<size_t>(IdxDta.RecLaenge) + 10, 0);
  std::vector<uint8_t> end(static_cast<size_t>(key.laenge), 0xFF);
  // The range bounds narrow the count only when the range lies on this key. Otherwise the span
  // runs from all-zero to all-0xFF.
  if (RangeLen > 0 && RangeKey == AktKey) {
    std::memcpy(work.data() + key.offset, StartBuf.data(), static_cast<size_t>(RangeLen - 1));
    std::memcpy(end.data(), EndBuf.data(), static_cast<size_t>(key.laenge));
  }
  int32_t result = -1;
  if (!SetPos) {
    RecPos = -1;
    const int32_t count = vorx::IdxGetRecCountInRangeExt(FhVornixs, FHlpFile, AktKey, work.data(), end.data(),
                                                         SeekPos, &RecPos);
    // A negative count stores -1, meaning the count is unknown.
    FAktRecCount = count >= 0 ? count : -1;
    // The record number is kept only when SeekPos is the position of the current record.
    if (HasCurRec_ && SeekPos == FAktSeekPos && SeekPos >= 0) FAktRecPos = RecPos;
  } else {
    int32_t position = -1;
    result = vorx::IdxReadNextAbsoluteExt(FhVornixs, hFile, AktKey, SeekPos, work.data(), &position);
    TakeRead(result, work.data(), position, 0, SeekPos);
    PreviousRecordRule();
    if (result == 0) LastReadMode_ = TRMRead;
    // In count mode the result stays -1, and RecPos comes from the engine.
    RecPos = result == 0 ? SeekPos : -1;
  }
  TimeStamp = FAktTimeStamp;
  return result;
}

// Stamps a record buffer with the flag, the seek position, the record number and the time stamp,
// in native byte order.
void TQELDB::SetRecordInfo(uint8_t* Buffer, int32_t RecInfoOfs) {
  uint8_t* info = Buffer + RecInfoOfs;
  info[kRecInfoFlag] = bfCurrent;
  WriteNative<int32_t>(info + kRecInfoSeekPos, FAktSeekPos);
  WriteNative<int32_t>(info + kRecInfoRecNo, FAktRecPos);
  WriteNative<uint32_t>(info + kRecInfoStamp, FAktTimeStamp);
}

void TQELDB::SetBookmarkData(uint8_t* Buffer, int32_t BookMarkPos, int32_t AktKey, int32_t RecInfoOfs,
                             int32_t BookMarkLen) {
  // Layout: the key-1 bytes, then the bytes of key AktKey, zero padding, and in the last
  // kRecInfoSize bytes the record info copied from RecInfoOfs, so SetRecordInfo must run first.
  uint8_t* bookmark = Buffer + BookMarkPos;
  std::memset(bookmark, 0, static_cast<size_t>(BookMarkLen));
  const GetKeyRec& main = KeyRec(1);
  std::memcpy(bookmark, Buffer + main.offset, main.laenge);
  if (IsValidKey(AktKey)) {
    const GetKeyRec& key = KeyRec(AktKey);
    std::memcpy(bookmark + main.laenge, Buffer + key.offset, key.laenge);
  }
  std::memcpy(bookmark + BookMarkLen - kRecInfoSize, Buffer + RecInfoOfs, kRecInfoSize);
}

int32_t TQELDB::GetLenMainKey() const { return KeyRec(1).laenge; }

// Key 1's length, plus the longest other key, plus the record info, so a bookmark holds any key's
// bytes. With only key 1, the longest is 0.
int32_t TQELDB::GetLenBookmark() const {
  int32_t longest = 0;
  for (int32_t k = 2; k <= IdxDta.MaxKeys; ++k) longest = std::max<int32_t>(longest, KeyRec(k).laenge);
  return GetLenMainKey() + longest + kRecInfoSize;
}
