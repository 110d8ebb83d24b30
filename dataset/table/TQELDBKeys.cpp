// TQELDB: key searches (SetToKey, GetRecordForKey), key bytes and key
// descriptions by field names, and the deletes of the bulk delete operations
// (the second handle, the delete by key 1).
#include <algorithm>
#include <cstring>

#include "core/text/case_map.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/table/TQELDB.h"

namespace {

// Splits at ';' and drops empty parts, so "A;;B;" gives {"A", "B"} and an empty string gives an
// empty list: its only part is empty and npos ends the loop.
std::vector<String> SplitNames(const String& Names) {
  std::vector<String> list;
  size_t start = 0;
  while (start <= Names.size()) {
    const size_t end = Names.find(u';', start);
    const String name = Names.substr(start, end == String::npos ? String::npos : end - start);
    if (!name.empty()) list.push_back(name);
    if (end == String::npos) break;
    start = end + 1;
  }
  return list;
}

}  // namespace

// Sets only the bytes of key AktKey inside AktRecord_, at that key's offset; all other bytes keep
// what they held. With UseKey the source is bare key bytes starting at KeyBuffer[0], else a whole
// record whose key sits at the same offset. A null source raises.
void TQELDB::InitAktRecordForStart(bool UseKey, int32_t AktKey, const uint8_t* RecBuffer, const uint8_t* KeyBuffer) {
  const GetKeyRec& key = KeyRec(AktKey);
  if (UseKey) {
    if (KeyBuffer == nullptr) RaiseQELDataSetError(kQELErrNoKey, u"TQELDB.InitAktRecordForStart");
    std::memmove(AktRecord_.data() + key.offset, KeyBuffer, key.laenge);
  } else {
    if (RecBuffer == nullptr) RaiseQELDataSetError(kQELErrNoRecord, u"TQELDB.InitAktRecordForStart");
    std::memmove(AktRecord_.data() + key.offset, RecBuffer + key.offset, key.laenge);
  }
}

// Returns -1, 0 or 1 over Len bytes, with an unknown key compared as plain alpha. For a numeric
// key, A={01,02} against B={FF,01} gives 1: the last byte, 02 > 01, decides. For kaAlphaGross,
// both bytes pass through kAnsiUpper first, so case is ignored.
int32_t TQELDB::CompareKeys(int32_t KeyNo, const uint8_t* A, const uint8_t* B, int32_t Len) const {
  if (Len <= 0) return 0;
  const uint8_t kind = IsValidKey(KeyNo) ? KeyRec(KeyNo).art : uint8_t{kaAlpha};
  if (kind == kaNumerisch) {
    // Little-endian numbers: the engine compares them from the last byte.
    for (int32_t i = Len - 1; i >= 0; --i)
      if (A[i] != B[i]) return A[i] < B[i] ? -1 : 1;
    return 0;
  }
  for (int32_t i = 0; i < Len; ++i) {
    const uint8_t a = kind == kaAlphaGross ? static_cast<uint8_t>(kAnsiUpper[A[i]]) : A[i];
    const uint8_t b = kind == kaAlphaGross ? static_cast<uint8_t>(kAnsiUpper[B[i]]) : B[i];
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// Positions the engine on key AktKey and reads the first fitting record into AktRecord_. A miss
// leaves the current record from before, through PreviousRecordRule.
int32_t TQELDB::SetToKey(QELSearchCond SearchCond, bool UseKey, const uint8_t* pRec, int32_t Len, int32_t FieldCount,
                         int32_t AktKey) {
  CheckOpen();
  if (!IsValidKey(AktKey)) return kQELErrGeneral;
  InitAktRecordForStart(UseKey, AktKey, pRec, pRec);
  const GetKeyRec& key = KeyRec(AktKey);
  // An equal search on part of a key cannot use the exact start. It starts at greater-or-equal
  // instead, and the result is checked against the first compareLen key bytes.
  const bool widened = SearchCond == QELSEARCHEQ && (FieldCount > 0 || Len > 0);
  // The searched key bytes are copied, because every read below overwrites AktRecord_ through
  // TakeRead.
  const std::vector<uint8_t> saved(AktRecord_.begin() + key.offset, AktRecord_.begin() + key.offset + key.laenge);

  // The compare length of an equal or below search.
  int32_t compareLen = key.laenge;
  // Example: Len 2, FieldCount 2, fields of 4 and 6 bytes, key length 8: 2+4+6 = 12, cut to 8.
  // With no key fields described, the whole key length stays.
  if (FieldCount > 0 || Len > 0) {
    const QELIDXDesc& desc = GetIndexDesc(AktKey);
    if (desc.iFldsInKey > 0) {
      compareLen = std::max(Len, 0);
      for (int32_t i = 0; i < FieldCount && i < desc.iFldsInKey; ++i)
        compareLen += desc.aiKeyFlds[static_cast<size_t>(i)]->QELLen();
    }
    compareLen = std::min<int32_t>(compareLen, key.laenge);
  }

  std::vector<uint8_t> start = AktRecord_;
  vorx::IdxSetUseCommandQueue(FhVornixs, hFile, -1);
  int32_t result;
  // Only an equal search on the whole key uses the exact start. Above uses Greater; at-or-above,
  // below and a widened equal search use greater-or-equal.
  if (SearchCond == QELSEARCHEQ && !widened) result = vorx::IdxStartGleich(FhVornixs, hFile, start.data(), AktKey);
  else if (SearchCond == QELSEARCHGT) result = vorx::IdxStartGroesser(FhVornixs, hFile, start.data(), AktKey);
  else result = vorx::IdxStartGroeGleich(FhVornixs, hFile, start.data(), AktKey);
  vorx::IdxSetUseCommandQueue(FhVornixs, hFile, 0);
  // The all-0xFF buffer starts after every key, so the backward reads begin at the last record.
  if (result != 0 && SearchCond == QELSEARCHLE) {
    // Nothing at or above the key: the below search reads back from the end.
    std::vector<uint8_t> end(AktRecord_.size(), 0xFF);
    result = StartInQueue(TStart::Greater, end.data(), AktKey);
  }

  HasCurRec_ = false;
  FAktRecPos = -1;
  FAktRecCount = -1;
  std::vector<uint8_t> buffer(AktRecord_.size() + 16, 0);
  const bool backward = SearchCond == QELSEARCHLE;
  // Reads one record in the search direction into AktRecord_. The record number is dropped, since
  // a key search gives no ordinal.
  auto readOne = [&]() {
    int32_t position = -1;
    const int32_t r = backward ? vorx::IdxReadPrevExt(FhVornixs, hFile, buffer.data(), 0, &position)
                               : vorx::IdxReadNextExt(FhVornixs, hFile, buffer.data(), &position);
    TakeRead(r, buffer.data(), position, backward ? -1 : 1, 0);
    FAktRecPos = -1;
    return r;
  };
  auto keyOf = [&]() { return buffer.data() + key.offset; };
  // True when the read key is strictly below the searched one over compareLen bytes, in the key's
  // own compare order.
  auto below = [&]() { return CompareKeys(AktKey, keyOf(), saved.data(), compareLen) < 0; };

  if (result == 0) result = readOne();
  // An equal search fails with "no record" when the first record read does not carry the searched
  // key bytes.
  if (result == 0 && SearchCond == QELSEARCHEQ && !KeyBytesEqual(AktKey, keyOf(), saved.data(), compareLen))
    result = idxResNoRecord;
  // A below search passes over records whose key is not below the searched key.
  if (result == 0 && backward) {
    while (result == 0 && !below()) result = readOne();
  }
  // The first record found fails the filter. An exact equal search stops at once with -1.
  if (result == 0 && !RecordPassesFilter(buffer.data())) {
    if (SearchCond == QELSEARCHEQ && !widened) {
      result = kQELErrGeneral;
    } else {
      // Read on to the first record that passes (an equal search among the
      // records of an equal key: the key order holds them together, so the
      // first record of another key ends the search).
      for (;;) {
        result = readOne();
        if (result != 0) break;
        if (SearchCond == QELSEARCHEQ && !KeyBytesEqual(AktKey, keyOf(), saved.data(), compareLen)) {
          result = idxResNoRecord;
          break;
        }
        // In a below search, records not below the key are passed over before the filter is asked.
        if (backward && !below()) continue;
        if (RecordPassesFilter(buffer.data())) break;
      }
    }
  }

  if (result == 0) {
    LastReadMode_ = backward ? TRMPrev : TRMNext;
  } else if (SearchCond == QELSEARCHGT || SearchCond == QELSEARCHGEQ) {
    // Above every key: the last record that passes the filter.
    std::vector<uint8_t> from = AktRecord_;
    std::memcpy(from.data() + key.offset, saved.data(), saved.size());
    // The Greater start on the searched key, then backward reads, pass over records that fail the
    // filter until one passes or the engine runs out.
    int32_t fallback = StartInQueue(TStart::Greater, from.data(), AktKey);
    while (fallback == 0) {
      int32_t position = -1;
      fallback = vorx::IdxReadPrevExt(FhVornixs, hFile, buffer.data(), 0, &position);
      TakeRead(fallback, buffer.data(), position, -1, 0);
      if (fallback == 0 && RecordPassesFilter(buffer.data())) break;
    }
    FAktRecPos = -1;
    if (fallback == 0) {
      result = 0;
      LastReadMode_ = TRMPrev;
    } else {
      HasCurRec_ = false;
      LastReadMode_ = TRMNone;
    }
  } else {
    HasCurRec_ = false;
    LastReadMode_ = TRMNone;
    // A failed equal or below search is the engine's "no record" (the exact
    // start answers "not found"), a record the filter rejected stays -1.
    if (result != kQELErrGeneral) result = idxResNoRecord;
  }
  // A failed search brings back the record that was current before, when one was kept.
  PreviousRecordRule();
  return result;
}

bool TQELDB::GetRecordForKey(bool UseKey, int32_t AktKey, bool Prefetch, bool Below, uint8_t* Buffer,
                             const uint8_t* pRec, int32_t Len, int32_t FieldCount) {
  CheckOpen();
  // Values for every field of key 1 are the whole key: read directly (key 1
  // is unique, so no other record of the key could pass the filter).
  if (AktKey == 1 && IsValidKey(1) && FieldCount >= GetIndexDesc(1).iFldsInKey && Len <= 0) FieldCount = 0;
  // The direct read by key 1 is taken only with no range, key 1, Len <= 0, no below search, and no
  // key fields or Prefetch set. Example: key 1 of 3 fields with FieldCount 3 and Len 0 sets
  // FieldCount to 0 and reads directly.
  if (HasRange() || AktKey != 1 || (FieldCount > 0 && !Prefetch) || Len > 0 || Below) {
    const int32_t result = SetToKey(Below ? QELSEARCHLE : QELSEARCHEQ, UseKey, pRec, Len, FieldCount, AktKey);
    if (result == 0 && Buffer != nullptr) std::memcpy(Buffer, AktRecord_.data(), AktRecord_.size());
    return result == 0;
  }
  InitAktRecordForStart(UseKey, AktKey, pRec, pRec);
  // The read works in a copy. AktRecord_ takes it only after the read and the filter succeed, so a
  // miss leaves just the key bytes set above.
  std::vector<uint8_t> work(AktRecord_.size() + 16, 0);
  std::memcpy(work.data(), AktRecord_.data(), AktRecord_.size());
  int32_t position = -1;
  int32_t result = Prefetch ? vorx::IdxReadExtPrefetched(FhVornixs, hFile, work.data(), &position)
                            : vorx::IdxReadExt(FhVornixs, hFile, work.data(), &position);
  if (result == 0) {
    // The filter sees the expanded record, as it does on every other read path.
    Expand(work.data());
    if (!RecordPassesFilter(work.data())) result = kQELErrGeneral;
  }
  if (result == 0) {
    std::memcpy(AktRecord_.data(), work.data(), AktRecord_.size());
    HasCurRec_ = true;
    FAktSeekPos = position;
    FAktRecPos = -1;
    // A read by key 1 leaves no key walk behind it: the next read starts
    // again from this record.
    LastReadMode_ = TRMRead;
    if (Buffer != nullptr) std::memcpy(Buffer, AktRecord_.data(), AktRecord_.size());
  } else {
    HasCurRec_ = false;
    LastReadMode_ = TRMNone;
  }
  PreviousRecordRule();
  return result == 0;
}

// A null RecBuffer takes the key from the current record. Dest must hold the key's length in
// bytes.
void TQELDB::ExtractKey(int32_t AktKey, const uint8_t* RecBuffer, uint8_t* Dest) const {
  const GetKeyRec& key = KeyRec(AktKey);
  const uint8_t* from = RecBuffer != nullptr ? RecBuffer : AktRecord_.data();
  std::memmove(Dest, from + key.offset, key.laenge);
}

// Joins the key's field names with ';', as in "A;B", the form GetIndexForFields splits.
String TQELDB::GetIndexFldNames(int32_t AktKey) {
  const QELIDXDesc& desc = GetIndexDesc(AktKey);
  String names;
  for (int32_t i = 0; i < desc.iFldsInKey; ++i) {
    if (i > 0) names += u";";
    names += desc.aiKeyFlds[static_cast<size_t>(i)]->Name();
  }
  return names;
}

// Returns the first key, from 1 upward, whose leading fields are the given names in order,
// compared case-sensitively. "A;B" matches a key on A;B;C. Returns 0 when no key matches or no
// names are given.
int32_t TQELDB::GetIndexForFields(const String& KeyFields) {
  const std::vector<String> wanted = SplitNames(KeyFields);
  if (wanted.empty()) return 0;
  for (int32_t key = 1; key <= IdxDta.MaxKeys; ++key) {
    const QELIDXDesc& desc = GetIndexDesc(key);
    if (static_cast<int32_t>(wanted.size()) > desc.iFldsInKey) continue;
    bool same = true;
    for (size_t i = 0; i < wanted.size() && same; ++i) same = desc.aiKeyFlds[i]->Name() == wanted[i];
    if (same) return key;
  }
  return 0;
}

// ---- Deletes ----

int32_t TQELDB::HlpDelete(const uint8_t* Record) {
  // Deletes through the second handle, opened when needed, either the given record or the current
  // one. With neither, it returns -1.
  CheckOpen();
  OpenHlpFile();
  if (Record == nullptr && !HasCurRec_) return kQELErrGeneral;
  std::vector<uint8_t> work(AktRecord_.size() + 16, 0);
  std::memcpy(work.data(), Record != nullptr ? Record : AktRecord_.data(), AktRecord_.size());
  const int32_t result = vorx::IdxDelete(FhVornixs, FHlpFile, work.data());
  // A successful delete makes the stored record numbers and counts invalid.
  if (result == 0) InvalidatePositions();
  return result;
}

// The flag maps to -1 (on) or 0 (off), as on the main handle.
int32_t TQELDB::setHlpUseCommandQueue(bool flag) {
  OpenHlpFile();
  return vorx::IdxSetUseCommandQueue(FhVornixs, FHlpFile, flag ? -1 : 0);
}

void TQELDB::setHlpCheckCmdQueueErr(bool flag) {
  OpenHlpFile();
  vorx::IdxSetCheckCmdQueueErr(FhVornixs, FHlpFile, flag ? -1 : 0);
}

int32_t TQELDB::flushHlpCommandQueue() {
  OpenHlpFile();
  return vorx::IdxFlushCommandQueue(FhVornixs, FHlpFile);
}

int32_t TQELDB::DeleteByMainKey() {
  CheckOpen();
  // The record is copied before the delete runs, and each call of the lambda hands the engine a
  // fresh padded copy.
  std::vector<uint8_t> record = AktRecord_;
  const int32_t result = Retrying([&] {
    std::vector<uint8_t> work(record.size() + 16, 0);
    std::memcpy(work.data(), record.data(), record.size());
    return vorx::IdxDelete(FhVornixs, hFile, work.data());
  });
  // Whatever the result, no current record remains, and none is kept for PreviousRecordRule to
  // bring back.
  HasCurRec_ = false;
  FPrevHasCurRec = false;
  LastReadMode_ = TRMNone;
  InvalidatePositions();
  return result;
}
