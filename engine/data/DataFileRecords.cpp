// The records of a DataFile: reading, writing, rewriting, deleting and
// changing a key, with the keys of the index kept in step. The data file's
// layout (fixed-length slots for kinds I and J, slots with a used-length and
// capacity prefix for V and W) is described at the top of DataFile.h.
//
// Every change runs in one write transaction and either completes or is
// undone: index entries are changed in a recorded order and taken back in
// reverse when a later step fails, and data bytes that were overwritten are
// put back (an appended record is cut off again). The error that made the
// change fail is the one the caller sees.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/data/DataFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.dtafile"); }

// Records of kinds V and W above this length are read in two steps (prefix,
// then the used bytes); shorter ones in one read.
constexpr int32_t kSingleReadLimit = 512;

// V and W record lengths must fit the 16-bit used-length word of a rewrite.
constexpr int32_t kMaxVariableRecLen = 65535;

}  // namespace

// ---- low-level steps ----

int32_t DataFile::ReadData(int32_t position, void* buffer, int32_t n) {
  if (n <= 0) return 0;
  if (FDataCache) {
    FDataCache->SetPosition(position);
    int32_t got = 0;
    FDataCache->Read(buffer, n, &got);
    return got;
  }
  // The task keeps the fixed-length records it read or wrote (whole slots
  // at record boundaries) for as long as nobody else changed the file
  // (engine/cache/cRecordCache.h). Variable-length ones are read in steps
  // whose ranges run into the next record: always read.
  if (IsVariable()) return MulReadAt(FData, position, n, buffer);
  cRecordCache& records = Cache().Records();
  if (records.Find(Identity(), position, n, buffer)) return n;
  const int32_t got = MulReadAt(FData, position, n, buffer);
  if (got == n && PeekWorkError(FTask) == 0) records.Keep(Identity(), position, buffer, n);
  return got;
}

bool DataFile::AppendData(int32_t position, const void* buffer, int32_t n) {
  if (n <= 0) return true;
  // The change's journal knows the size to cut back to before the file grows.
  if (!Identity()->CoverDataGrowth(position)) return false;
  return WriteData(position, buffer, n, nullptr, -1);
}

bool DataFile::WriteData(int32_t position, const void* buffer, int32_t n, const void* old, int32_t known) {
  if (n <= 0) return true;
  if (position < 0 || static_cast<int64_t>(position) + n > INT32_MAX) {
    SetFileError(FTask, FDataName, false, kWeIndexError, kFnDtaSeek);
    return false;
  }
  cIdxIdKey& id = *Identity();
  if (known >= 0) {
    // What is overwritten is kept first; what the caller does not have is
    // read, and what lies beyond the file's end makes it longer.
    std::vector<uint8_t> before;
    const uint8_t* kept = static_cast<const uint8_t*>(old);
    int32_t in_file = std::min(known, n);
    if (in_file < n) {
      before.resize(static_cast<size_t>(n));
      if (in_file > 0) std::memcpy(before.data(), old, static_cast<size_t>(in_file));
      const int32_t got = MulReadAt(FData, position + in_file, n - in_file, before.data() + in_file);
      if (PeekWorkError(FTask) != 0) return false;
      in_file += std::max(got, 0);
      kept = before.data();
    }
    if (in_file > 0 && !id.CoverDataBytes(FData, position, kept, in_file, in_file)) return false;
    if (in_file < n && !id.CoverDataGrowth(position + in_file)) return false;
  }
  // The task's records keep what the file holds once the write is whole;
  // a write that failed may have left anything there.
  cRecordCache& records = Cache().Records();
  records.Forget(&id, position, n);
  id.NoteChange(cGenerationMark::kDataBytes, position, n);
  int32_t put = MulWriteAt(FData, position, n, buffer);
  if (put == n && !IsVariable()) records.Keep(&id, position, buffer, n);
  if (put == n) {
    if (id.FDataSize >= 0 && position + n > id.FDataSize) id.FDataSize = position + n;
    KillPointForTests("record written");
    return true;
  }
  id.FDataSize = -1;
  if (PeekWorkError(FTask) == 0) SetFileError(FTask, FDataName, false, kWeIndexError, kFnDtaWriteBytes);
  return false;
}

void DataFile::CheckUsedLength(uint16_t used) {
  if (used < 4) ShowReport(100, used, 0);
  else if (used > RecLength()) ShowReport(101, used, RecLength());
}

int32_t DataFile::DataSize() {
  cIdxIdKey& id = *Identity();
  if (!HoldsTransactionLock()) {
    id.FDataSize = -1;
    return MulFileSize(FData);
  }
  if (id.FDataSize < 0) id.FDataSize = MulFileSize(FData);
  return id.FDataSize;
}

void DataFile::CheckPosition(int32_t position) {
  ErrorPair pair = GetErrorPair(FTask);
  int32_t size = DataSize();
  SetErrorPair(FTask, pair);
  if (size >= 0 && position > size) ShowReport(110, position, size);
}

bool DataFile::HoldsKeys(int32_t used) const {
  for (int k = 1; k <= MaxKeys(); ++k) {
    const IdxKeyDescriptor& d = KeyData(k);
    if (static_cast<int32_t>(d.offset) + d.length > used) return false;
  }
  return true;
}

int32_t DataFile::WriteLength(const uint8_t* buffer) const {
  return IsVariable() ? GetUInt16LE(buffer) : RecLength();
}

void DataFile::RestoreData(int32_t position, const AnsiString& old_bytes, int32_t old_size) {
  Identity()->FDataSize = -1;
  if (old_size >= 0) {
    Cache().Records().Forget(Identity(), old_size, -1);
    Identity()->NoteChange(cGenerationMark::kDataBytes, old_size, -1);
    MulTruncate(FData, old_size);
  } else if (!old_bytes.empty()) {
    Cache().Records().Forget(Identity(), position, static_cast<int32_t>(old_bytes.size()));
    Identity()->NoteChange(cGenerationMark::kDataBytes, position, static_cast<int32_t>(old_bytes.size()));
    MulWriteAt(FData, position, static_cast<int32_t>(old_bytes.size()), old_bytes.data());
  }
}

bool DataFile::PlausibleRecordPosition(int32_t position) const {
  return position >= 0 && (IsVariable() || position % RecLength() == 0);
}

bool DataFile::FreedSlotUsable(int32_t position, int32_t size) {
  const int32_t rec_len = RecLength();
  const AnsiString where = "Freigegebener Satz an Position " + std::to_string(position);
  if (!PlausibleRecordPosition(position) || static_cast<int64_t>(position) + rec_len > size) {
    ReportDataDamage(where + " ausserhalb der Datei");
    return false;
  }
  AnsiString slot(static_cast<size_t>(rec_len), '\0');
  // What the file holds there, not what the task kept of it: this is the
  // check of the file before a record goes into the slot.
  const int32_t got =
      FDataCache ? ReadData(position, slot.data(), rec_len) : MulReadAt(FData, position, rec_len, slot.data());
  if (got != rec_len) {
    if (PeekWorkError(FTask) == 0) ReportDataDamage(where + " nicht lesbar");
    return false;
  }
  // A freed slot holds zeros; a record of zeros is free only when no main
  // key leads to it.
  bool free = slot.find_first_not_of('\0') == AnsiString::npos;
  if (free) {
    ScopedShowFlag quiet(FTask, false);
    free = FindKey(1, KeyBytes(1, slot.data())) != position;
    SetErrorSilently(FTask, 0, 0);
  }
  if (!free) ReportDataDamage(where + " ist belegt");
  return free;
}

void DataFile::ReportDataDamage(const AnsiString& what) {
  ShowError(Log(), "Datendatei ist zerst\xF6rt !\r\n" + what + "\r\nDatei " + FDataName, "DataFile");
  SetErrorSilently(FTask, kFnDtaReadBytes, kWeIndexDamaged);
}

bool DataFile::ReadAtPosition(int32_t position, void* buffer) {
  if (PeekWorkError(FTask) != 0) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  const int32_t rec_len = RecLength();
  // A short read: a record the index names past the data file's end is
  // damage (a file cut short), reported as such, never a record of zeros
  // or a silent end.
  auto short_read = [&] {
    if (PeekWorkError(FTask) == 0) {
      const int32_t size = MulFileSize(FData);
      SetErrorSilently(FTask, 0, 0);
      ReportDataDamage("Satz an Position " + std::to_string(position) + " reicht \xFC" "ber das Dateiende " +
                       std::to_string(size));
    }
    return false;
  };
  if (position < 0 || (!IsVariable() && position % rec_len != 0)) {
    ReportDataDamage("Satz an Position " + std::to_string(position) + " nicht an einer Satzgrenze");
    return false;
  }
  if (!IsVariable()) {
    if (ReadData(position, out, rec_len) < rec_len) return short_read();
    return PeekWorkError(FTask) == 0;
  }
  if (rec_len > kSingleReadLimit) {
    if (ReadData(position, out, 4) < 4) return short_read();
    uint16_t used = GetUInt16LE(out);
    CheckUsedLength(used);
    if (used > 4) {
      int32_t rest = std::min<int32_t>(used, rec_len) - 4;
      if (ReadData(position + 4, out + 4, rest) < rest) return short_read();
    }
  } else {
    int32_t got = ReadData(position, out, rec_len);
    uint16_t used = got >= 2 ? GetUInt16LE(out) : 0;
    if (got < rec_len && !(got >= 4 && got >= used)) return short_read();
    CheckUsedLength(used);
  }
  return PeekWorkError(FTask) == 0;
}

// ---- key entries ----

bool DataFile::InsertKeys(const uint8_t* record, int32_t position, int first, int last,
                          std::vector<KeyChange>* done) {
  for (int k = first; k <= last; ++k) {
    if (IsUnindexedBlankKey(k, record)) continue;
    AnsiString value = KeyBytes(k, record);
    if (!IdxFile::Insert(k, value, position)) return false;
    done->push_back(KeyChange{k, value, position, true});
  }
  return true;
}

bool DataFile::DeleteKeys(const uint8_t* record, int32_t position, int first, int last,
                          std::vector<KeyChange>* done) {
  for (int k = first; k <= last; ++k) {
    AnsiString value = KeyBytes(k, record);
    if (!IdxFile::Delete(k, value, position)) {
      // A blank text key of J and W has no entry: its absence is no error.
      if (IsUnindexedBlankKey(k, record) && PeekWorkError(FTask) == kWeNotFound) {
        SetErrorSilently(FTask, kFnDtaDelete, 0);
        continue;
      }
      return false;
    }
    done->push_back(KeyChange{k, value, position, false});
  }
  return true;
}

void DataFile::UndoKeyChanges(std::vector<KeyChange>& done) {
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    if (it->inserted) IdxFile::Delete(it->k, it->value, it->position);
    else IdxFile::Insert(it->k, it->value, it->position);
    SetErrorSilently(FTask, 0, 0);
  }
  done.clear();
}

// ---- reading ----

bool DataFile::Read(void* buffer, int32_t* position) {
  if (!CheckOpen(kFnDtaRead)) return false;
  bool ok = false;
  RunTransaction(false, "DataFile.Read", [&](cTransActionData&, bool&) {
    int32_t pos = FindKey(1, KeyBytes(1, buffer));
    if (pos < 0) return;
    if (position != nullptr) *position = pos;
    ok = ReadAtPosition(pos, buffer);
  });
  return ok && PeekWorkError(FTask) == 0;
}

bool DataFile::ExtRead(void* buffer, int32_t* position) {
  if (!CheckOpen(kFnDtaRead)) return false;
  bool ok = false;
  RunTransaction(false, "DataFile.ExtRead", [&](cTransActionData&, bool&) {
    int32_t pos = FindKey(1, KeyBytes(1, buffer));
    if (pos < 0) return;
    if (position != nullptr) *position = pos;
    ok = true;
  });
  return ok && PeekWorkError(FTask) == 0;
}

// ---- writing ----

bool DataFile::DoWrite(uint8_t* buffer, int32_t* position, bool* changed) {
  const int32_t rec_len = RecLength();
  int32_t length = rec_len;
  if (IsVariable()) {
    uint16_t used = GetUInt16LE(buffer);
    PutUInt16LE(buffer + 2, used);  // a new slot is exactly as large as the record
    if (used <= 3) {
      SetFileError(FTask, FDataName, false, kWeRecordTooShort, kFnDtaWrite);
      return false;
    }
    if (used > rec_len) {
      SetFileError(FTask, FDataName, false, kWeRecordTooLong, kFnDtaWrite);
      return false;
    }
    if (!HoldsKeys(used)) {
      SetFileError(FTask, FDataName, false, kWeRecordTooShort, kFnDtaWrite);
      return false;
    }
    length = used;
  }
  const AnsiString key1 = KeyBytes(1, buffer);
  // A main key that exists already: nothing is touched.
  {
    ScopedShowFlag quiet(FTask, false);
    if (FindKey(1, key1) >= 0) {
      SetFileError(FTask, FileName(), false, kWeDuplicateMainKey, kFnIdxInsert);
      return false;
    }
    if (PeekWorkError(FTask) != kWeNotFound) return false;
    SetErrorSilently(FTask, 0, 0);
  }
  const int32_t size = DataSize();
  if (size < 0) {
    // A size of 2 GiB or more: no position is left for a record.
    if (PeekWorkError(FTask) == 0) SetFileError(FTask, FDataName, false, kWeIndexError, kFnDtaWriteBytes);
    return false;
  }
  int32_t pos = -1;
  if (!IsVariable()) {
    pos = TakeDeletedPosition();
    if (PeekWorkError(FTask) != 0) return false;
    // A damaged list must not make a live record's slot (or one outside the
    // file) take the new record.
    if (pos >= 0 && !FreedSlotUsable(pos, size)) return false;
  }
  const bool reused = pos >= 0;
  if (!reused) pos = size;
  auto give_back = [&] {
    if (!reused) return;
    ErrorPair pair = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);
    AddDeletedPosition(pos);
    SetErrorPair(FTask, pair);
  };
  if (static_cast<int64_t>(pos) + length > INT32_MAX) {
    give_back();
    SetFileError(FTask, FDataName, false, kWeIndexError, kFnDtaWriteBytes);
    return false;
  }
  // The position lies inside the file or at its end (checked against the
  // size just learned, so no second size query).
  if (pos > size) ShowReport(110, pos, size);
  bool inserted;
  {
    ScopedShowFlag quiet(FTask, false);
    inserted = IdxFile::Insert(1, key1, pos);
  }
  if (!inserted) {
    give_back();
    return false;
  }
  *changed = true;
  // A reused slot held zeros (its record was deleted); an appended one did
  // not exist.
  auto undo = [&](std::vector<KeyChange>& done) {
    ErrorPair pair = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);
    UndoKeyChanges(done);
    IdxFile::Delete(1, key1, pos);
    SetErrorSilently(FTask, 0, 0);
    RestoreData(pos, reused ? AnsiString(static_cast<size_t>(length), '\0') : AnsiString(), reused ? -1 : size);
    if (reused) AddDeletedPosition(pos);
    SetErrorPair(FTask, pair);
  };
  std::vector<KeyChange> done;
  // Every key first, then the record: the change's first write then finds
  // every page it alters in the cache, and its journal keeps them at once.
  if (!InsertKeys(buffer, pos, 2, MaxKeys(), &done)) {
    undo(done);
    return false;
  }
  const bool written = reused ? WriteData(pos, buffer, length, AnsiString(static_cast<size_t>(length), '\0').data(), length)
                              : AppendData(pos, buffer, length);
  if (!written) {
    undo(done);
    return false;
  }
  if (position != nullptr) *position = pos;
  return true;
}

bool DataFile::Write(void* buffer, int32_t* position) {
  if (!CheckOpen(kFnDtaWrite)) return false;
  bool ok = false;
  RunTransaction(true, "DataFile.Write", [&](cTransActionData&, bool& changed) {
    ok = DoWrite(static_cast<uint8_t*>(buffer), position, &changed);
  });
  return ok && PeekWorkError(FTask) == 0;
}

// ---- rewriting ----

bool DataFile::ReWrite(void* buffer, bool insert_when_missing, int32_t* position) {
  if (!CheckOpen(kFnDtaReWrite)) return false;
  bool ok = false;
  RunTransaction(true, "DataFile.ReWrite", [&](cTransActionData&, bool& changed) {
    ok = DoReWrite(static_cast<uint8_t*>(buffer), insert_when_missing, position, &changed);
  });
  return ok && PeekWorkError(FTask) == 0;
}

bool DataFile::DoReWrite(uint8_t* rec, bool insert_when_missing, int32_t* position, bool* changed) {
  const int32_t rec_len = RecLength();
  const int keys = MaxKeys();
  int32_t pos = FindKey(1, KeyBytes(1, rec));
  if (pos < 0) {
    if (!insert_when_missing || PeekWorkError(FTask) != kWeNotFound) return false;
    SetErrorSilently(FTask, 0, 0);
    return DoWrite(rec, position, changed);
  }
  // The stored record: its key values and what to put back on failure.
  AnsiString old(static_cast<size_t>(rec_len), '\0');
  int32_t got = ReadData(pos, old.data(), rec_len);
  if (PeekWorkError(FTask) != 0) return false;
  int32_t length = rec_len;
  bool in_place = true;
  uint16_t capacity = 0;
  if (IsVariable()) {
    if (rec_len >= kMaxVariableRecLen) {
      SetFileError(FTask, FDataName, false, kWeNoMemory, kFnDtaReWrite);
      return false;
    }
    uint16_t used = GetUInt16LE(rec);
    if (used < 4 || used > rec_len || !HoldsKeys(used)) {
      SetFileError(FTask, FDataName, false, used > rec_len ? kWeRecordTooLong : kWeRecordTooShort, kFnDtaReWrite);
      return false;
    }
    if (got < 4) {
      SetFileError(FTask, FDataName, false, kWeIndexError, kFnDtaReadBytes);
      return false;
    }
    capacity = GetUInt16LE(reinterpret_cast<const uint8_t*>(old.data()) + 2);
    // A capacity that cannot be the slot's (damaged) is not trusted: the
    // record moves rather than overwrite what follows.
    in_place = capacity >= 4 && capacity <= rec_len && used <= capacity;
    length = used;
  } else if (got < rec_len) {
    SetFileError(FTask, FDataName, false, kWeIndexError, kFnDtaReadBytes);
    return false;
  }
  if (!in_place) return MoveGrownRecord(rec, length, pos, old, got, capacity, position, changed);
  const auto* stored = reinterpret_cast<const uint8_t*>(old.data());
  std::vector<KeyChange> done;
  if (IsVariable()) PutUInt16LE(rec + 2, capacity);
  for (int k = 2; k <= keys; ++k) {
    if (KeyBytes(k, stored) == KeyBytes(k, rec)) continue;
    if (!DeleteKeys(stored, pos, k, k, &done) || !InsertKeys(rec, pos, k, k, &done)) {
      ErrorPair pair = GetErrorPair(FTask);
      UndoKeyChanges(done);
      SetErrorPair(FTask, pair);
      return false;
    }
  }
  *changed = true;
  if (!WriteData(pos, rec, length, old.data(), got)) {
    ErrorPair pair = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);
    UndoKeyChanges(done);
    RestoreData(pos, old.substr(0, static_cast<size_t>(std::min(got, length))), -1);
    SetErrorPair(FTask, pair);
    return false;
  }
  if (position != nullptr) *position = pos;
  return true;
}

bool DataFile::MoveGrownRecord(uint8_t* rec, int32_t length, int32_t pos, const AnsiString& old, int32_t got,
                               uint16_t capacity, int32_t* position, bool* changed) {
  const int32_t rec_len = RecLength();
  const int keys = MaxKeys();
  const auto* stored = reinterpret_cast<const uint8_t*>(old.data());
  std::vector<KeyChange> done;
  PutUInt16LE(rec + 2, static_cast<uint16_t>(length));
  const int32_t size = DataSize();
  if (size < 0) {
    if (PeekWorkError(FTask) == 0) SetFileError(FTask, FDataName, false, kWeIndexError, kFnDtaWriteBytes);
    return false;
  }
  const int32_t new_pos = size;
  // The change is announced (and the index file's modify flag set) before
  // the record is appended: a writer killed after the append must make
  // every other task learn the data file's size again.
  if (!Identity()->BeginModification()) return false;
  auto undo = [&] {
    ErrorPair pair = GetErrorPair(FTask);
    SetErrorSilently(FTask, 0, 0);
    UndoKeyChanges(done);
    RestoreData(new_pos, AnsiString(), size);
    SetErrorPair(FTask, pair);
  };
  if (!AppendData(new_pos, rec, length)) {
    undo();
    return false;
  }
  KillPointForTests("moved record appended");
  if (!DeleteKeys(stored, pos, 1, keys, &done)) {
    ShowReport(106, 0, PeekWorkError(FTask));
    undo();
    return false;
  }
  if (!InsertKeys(rec, new_pos, 1, keys, &done)) {
    undo();
    return false;
  }
  *changed = true;
  // The old slot: zeros except its capacity word. A capacity that cannot
  // be the slot's leaves the slot as it is (its extent is unknown).
  if (capacity >= 4 && capacity <= rec_len) {
    AnsiString zeros(capacity, '\0');
    PutUInt16LE(reinterpret_cast<uint8_t*>(zeros.data()) + 2, capacity);
    if (!WriteData(pos, zeros.data(), capacity, old.data(), std::min<int32_t>(got, capacity))) {
      Log()->error("ReWrite: alter Satz an Position " + std::to_string(pos) + " nicht geloescht - " + FDataName);
      SetErrorSilently(FTask, 0, 0);
    }
  }
  if (position != nullptr) *position = new_pos;
  return true;
}

// ---- deleting ----

bool DataFile::Delete(void* buffer) {
  if (!CheckOpen(kFnDtaDelete)) return false;
  auto* rec = static_cast<uint8_t*>(buffer);
  bool ok = false;
  RunTransaction(true, "DataFile.Delete", [&](cTransActionData&, bool& changed) {
    const int32_t rec_len = RecLength();
    int32_t pos = FindKey(1, KeyBytes(1, rec));
    if (pos < 0 || !ReadAtPosition(pos, rec)) return;
    const AnsiString stored(reinterpret_cast<const char*>(rec), static_cast<size_t>(rec_len));
    std::vector<KeyChange> done;
    if (!DeleteKeys(rec, pos, 1, MaxKeys(), &done)) {
      ErrorPair pair = GetErrorPair(FTask);
      ShowReport(105, 0, pair.code);
      UndoKeyChanges(done);
      SetErrorPair(FTask, pair);
      return;
    }
    changed = true;
    int32_t length = rec_len;
    uint16_t capacity = 0;
    if (IsVariable()) {
      capacity = GetUInt16LE(rec + 2);
      CheckUsedLength(capacity);
      length = capacity > rec_len ? 0 : capacity;
    }
    bool listed = false;
    auto undo = [&] {
      ErrorPair pair = GetErrorPair(FTask);
      SetErrorSilently(FTask, 0, 0);
      RestoreData(pos, stored.substr(0, static_cast<size_t>(length)), -1);
      if (listed) TakeDeletedPosition();  // the position listed last
      SetErrorSilently(FTask, 0, 0);
      UndoKeyChanges(done);
      std::memcpy(rec, stored.data(), stored.size());
      SetErrorPair(FTask, pair);
    };
    if (PeekWorkError(FTask) == 0 && length > 0) {
      CheckPosition(pos);
      // The freed position is listed before the slot is cleared: the change's
      // first write then finds every page it alters in the cache.
      if (!IsVariable()) {
        if (!AddDeletedPosition(pos)) {
          undo();
          return;
        }
        listed = true;
      }
      std::memset(rec, 0, static_cast<size_t>(length));
      if (IsVariable() && length >= 4) PutUInt16LE(rec + 2, capacity);
      const int32_t known =
          IsVariable() ? std::min<int32_t>(GetUInt16LE(reinterpret_cast<const uint8_t*>(stored.data())), length) : length;
      if (!WriteData(pos, rec, length, stored.data(), known)) {
        undo();
        return;
      }
    }
    ok = PeekWorkError(FTask) == 0;
  });
  return ok && PeekWorkError(FTask) == 0;
}

// ---- changing one key ----

bool DataFile::ChangeKey(int key, const void* new_key, void* buffer) {
  if (!CheckOpen(kFnDtaChangeKey)) return false;
  auto* rec = static_cast<uint8_t*>(buffer);
  bool ok = false;
  RunTransaction(true, "DataFile.ChangeKey", [&](cTransActionData&, bool& changed) {
    const int32_t rec_len = RecLength();
    const IdxKeyDescriptor changed_key = KeyData(key);
    int32_t pos = FindKey(1, KeyBytes(1, rec));
    if (pos < 0 || !ReadAtPosition(pos, rec)) return;
    const AnsiString stored(reinterpret_cast<const char*>(rec), static_cast<size_t>(rec_len));
    AnsiString next = stored;
    std::memcpy(next.data() + changed_key.offset, new_key, changed_key.length);
    const auto* old_bytes = reinterpret_cast<const uint8_t*>(stored.data());
    const auto* new_bytes = reinterpret_cast<const uint8_t*>(next.data());
    const int a = changed_key.offset, b = changed_key.offset + changed_key.length;
    std::vector<KeyChange> done;
    auto fail = [&] {
      ErrorPair pair = GetErrorPair(FTask);
      SetErrorSilently(FTask, 0, 0);
      UndoKeyChanges(done);
      SetErrorPair(FTask, pair);
    };
    for (int k = 1; k <= MaxKeys(); ++k) {
      const IdxKeyDescriptor& d = KeyData(k);
      if (!(d.offset < b && a < d.offset + d.length)) continue;
      AnsiString old_value = KeyBytes(k, old_bytes), new_value = KeyBytes(k, new_bytes);
      // The same value in the index's form: the entry stays as it is.
      if (NormalizeKey(old_value, d.kind) == NormalizeKey(new_value, d.kind)) continue;
      if (k == 1) {
        bool inserted;
        {
          ScopedShowFlag quiet(FTask, false);
          inserted = IdxFile::Insert(1, new_value, pos);
        }
        if (!inserted) {
          bool duplicate = PeekWorkError(FTask) == kWeDuplicateMainKey;
          fail();
          if (duplicate) {
            SetErrorSilently(FTask, 0, 0);
            SetFileError(FTask, FDataName, false, kWeDuplicateMainKey, kFnDtaChangeKey);
          }
          return;
        }
        done.push_back(KeyChange{1, new_value, pos, true});
        if (!IdxFile::Delete(1, old_value, pos)) return fail();
        done.push_back(KeyChange{1, old_value, pos, false});
      } else if (!DeleteKeys(old_bytes, pos, k, k, &done) || !InsertKeys(new_bytes, pos, k, k, &done)) {
        return fail();
      }
    }
    changed = true;
    std::memcpy(rec + a, new_key, changed_key.length);
    int32_t length = std::clamp<int32_t>(WriteLength(rec), 0, rec_len);
    if (!WriteData(pos, rec, length, stored.data(), length)) {
      ErrorPair pair = GetErrorPair(FTask);
      SetErrorSilently(FTask, 0, 0);
      UndoKeyChanges(done);
      RestoreData(pos, stored.substr(0, static_cast<size_t>(length)), -1);
      std::memcpy(rec, stored.data(), stored.size());
      SetErrorPair(FTask, pair);
      return;
    }
    ok = true;
  });
  return ok && PeekWorkError(FTask) == 0;
}
