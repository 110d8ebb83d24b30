// TQELDB: writes, rewrites, deletes, auto-increment numbering, new file
// numbers and initial records.
#include <cstring>

#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "core/text/text.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/table/TQELDB.h"
#include "platform/file.h"
#include "platform/ui_hooks.h"

uint8_t* TQELDB::PackedForWrite(const uint8_t* Buffer, std::vector<uint8_t>& Packed) {
  if (FAutoExpand && FCompressor->IsCompressed()) {
    Packed.assign(static_cast<size_t>(IdxDta.RecLaenge) + 10, 0);
    if (FCompressor->Compress(Buffer, Packed.data(), IdxDta.RecLaenge, FFields.get())) return Packed.data();
  }
  return const_cast<uint8_t*>(Buffer);
}

int32_t TQELDB::WriteOnce(uint8_t* Buffer, bool withRewrite, int32_t& Position) {
  std::vector<uint8_t> packed;
  uint8_t* record = PackedForWrite(Buffer, packed);
  const int32_t result = Retrying([&] {
    Position = -1;
    return withRewrite ? vorx::IdxReWriteWrite(FhVornixs, hFile, record, &Position)
                       : vorx::IdxWriteExt(FhVornixs, hFile, record, &Position);
  });
  FWriteRefusal = result == idxResWriteFailed ? RefusalOf(record) : String();
  return result;
}

namespace {

// Whether the record file's index is marked damaged: its modify flag (byte
// 2041 of the index header) set. The engine leaves it set only for a change
// it could neither finish nor put back (a file damaged from outside), and
// then refuses every change with its report "File ist zerstört! Bitte
// reorganisieren!"; a change in progress sets it for a moment, so this is
// asked only after the engine refused a write.
bool IndexMarkedDamaged(const String& dataFile) {
  const String index = SetFileExt(dataFile, u"IDX");
  const platform::FileHandle h =
      platform::CreateFile(UnicodeToUtf8(index), platform::kGenericRead,
                           platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete,
                           platform::kOpenExisting, 0);
  if (h == platform::kInvalidFileHandle) return false;
  uint8_t flag = 0;
  uint32_t read = 0;
  const bool set = platform::SetFilePointer(h, 2041, platform::kFileBegin, nullptr) &&
                   platform::ReadFile(h, &flag, 1, &read) && read == 1 && flag != 0;
  platform::CloseHandle(h);
  return set;
}

// Why the engine refused a change of the record file whose record is not
// the cause (WriteRefusal).
String RefusalText(const String& dataFile) {
  if (IndexMarkedDamaged(dataFile)) return u"File ist zerst\u00F6rt! Bitte reorganisieren!";
  return u"Schreiben fehlgeschlagen";
}

}  // namespace

bool TQELDB::MainKeyThere(const uint8_t* Record) {
  std::vector<uint8_t> probe(static_cast<size_t>(IdxDta.RecLaenge) + 16, 0);
  std::memcpy(probe.data(), Record, static_cast<size_t>(IdxDta.RecLaenge));
  OpenHlpFile();
  return vorx::IdxRead(FhVornixs, FHlpFile, probe.data()) == 0;
}

String TQELDB::RefusalOf(const uint8_t* Record) {
  // A main key that is there: the engine's usual -9.
  if (MainKeyThere(Record)) return String();
  return RefusalText(FDBName);
}

// Every auto-increment field of Buffer gets the value of the last record by
// key 1 (read on the second handle) + 1, or 1 when there is none.
void TQELDB::NumberAutoIncFields(uint8_t* Buffer) {
  std::vector<uint8_t> last(static_cast<size_t>(IdxDta.RecLaenge) + 16, 0xFF);
  const bool found = vorx::IdxStartGroesser(FhVornixs, FHlpFile, last.data(), 1) == 0 &&
                     vorx::IdxReadPrev(FhVornixs, FHlpFile, last.data()) == 0;
  if (found) Expand(last.data());
  for (int32_t i = 0; i < FFields->GetCount(); ++i) {
    TQELFld* field = FFields->GetFieldOfIdx(i);
    if (!field->AutoInc()) continue;
    if (found) field->IncAutoIncField(last.data(), Buffer);
    else field->InitAutoIncField(Buffer);
  }
}

// The write of Write and of a rewrite that changed key 1. Numbering runs
// under the engine's exclusive write hold, so no other process writes
// between reading the last number and writing the new one; a write that
// still answers -9 (another key repeats, or the hold was yielded) numbers
// again, a bounded number of times.
int32_t TQELDB::WriteRecord(uint8_t* Buffer, bool withRewrite, bool numberAutoInc) {
  CheckOpen();
  int32_t position = -1;
  int32_t result;
  if (numberAutoInc && FFields->HasAutoIncFld() && QELDBSettings().UseAutoIncFields) {
    if (Buffer == AktRecord_.data())
      platform::MessageBox(u"Fatal Buffer und AktRecord = Same", u"", platform::kMbOk);
    OpenHlpFile();
    const bool held = vorx::IdxDangerLockFileExclusiv(FhVornixs, hFile, -1) != 0;
    try {
      for (int32_t attempt = 0;; ++attempt) {
        NumberAutoIncFields(Buffer);
        result = WriteOnce(Buffer, withRewrite, position);
        if (result != idxResWriteFailed || attempt + 1 >= kAutoIncAttempts) break;
      }
    } catch (...) {
      if (held) vorx::IdxDangerUnLockFileExclusiv(FhVornixs, hFile);
      throw;
    }
    if (held) vorx::IdxDangerUnLockFileExclusiv(FhVornixs, hFile);
  } else {
    result = WriteOnce(Buffer, withRewrite, position);
  }
  if (result == 0) {
    std::memcpy(AktRecord_.data(), Buffer, AktRecord_.size());
    HasCurRec_ = true;
    FAktSeekPos = position;
  }
  InvalidatePositions();
  PreviousRecordRule();
  LastReadMode_ = TRMRead;
  return result;
}

int32_t TQELDB::Write(uint8_t* Buffer, bool withRewrite) { return WriteRecord(Buffer, withRewrite, true); }

int32_t TQELDB::ReWrite(int32_t BookmarkOfs, uint8_t* Buffer, bool FreeLock, int32_t AktKey) {
  CheckOpen();
  const GetKeyRec& main = KeyRec(1);
  const uint8_t* oldKey = Buffer + BookmarkOfs;
  int32_t result;
  FRewroteInPlace = false;
  if (KeyBytesEqual(1, Buffer + main.offset, oldKey, main.laenge)) {
    // The engine cursor stays on a record rewritten in place with the same
    // value of the walked key: the walk need not start again.
    const bool walking = (LastReadMode_ == TRMNext || LastReadMode_ == TRMPrev) && HasCurRec_ &&
                         MainKeyEqual(AktRecord_.data(), Buffer) && IsValidKey(AktKey) &&
                         KeyBytesEqual(AktKey, Buffer + KeyRec(AktKey).offset,
                                       AktRecord_.data() + KeyRec(AktKey).offset, KeyRec(AktKey).laenge);
    const TReadMode walkMode = LastReadMode_;
    const int32_t oldPosition = FAktSeekPos;
    std::vector<uint8_t> packed;
    uint8_t* record = PackedForWrite(Buffer, packed);
    int32_t position = -1;
    result = Retrying([&] {
      position = -1;
      return vorx::IdxRewriteExt(FhVornixs, hFile, record, &position);
    });
    FWriteRefusal = String();
    if (result == idxResNotFound && MainKeyThere(record)) {
      // The record is there: the engine refused to change it.
      FWriteRefusal = RefusalText(FDBName);
      result = idxResWriteFailed;
    }
    if (result == 0) {
      if (RecordPassesFilter(Buffer)) {
        std::memcpy(AktRecord_.data(), Buffer, AktRecord_.size());
        HasCurRec_ = true;
        FAktSeekPos = position;
        LastReadMode_ = walking && position == oldPosition ? walkMode : TRMRead;
        FRewroteInPlace = true;
      } else {
        HasCurRec_ = false;
      }
      PreviousRecordRule();
    }
  } else {
    // A new main key: the new record first, then the old one goes. The
    // record keeps the values it was given (no new auto-increment number).
    std::vector<uint8_t> old(AktRecord_.size(), 0);
    std::memcpy(old.data() + main.offset, oldKey, main.laenge);
    setUseCommandQueue(true);
    result = WriteRecord(Buffer, false, false);
    int32_t deleted = 0;
    if (result == 0) deleted = Retrying([&] { return vorx::IdxDelete(FhVornixs, hFile, old.data()); });
    setUseCommandQueue(false);
    if (result == 0 && deleted != 0) {
      InvalidatePositions();
      if (FreeLock) UnLockRecord();
      RaiseQELDataSetError(kQELErrDeleteAfterKeyChange, u"Fehler beim löschen nach KeyChange !");
    }
  }
  InvalidatePositions();
  if (FreeLock) UnLockRecord();
  return result;
}

int32_t TQELDB::Delete(int32_t AktKey, bool FreeLock) {
  (void)AktKey;
  CheckOpen();
  if (!HasCurRec_) {
    if (FreeLock) UnLockRecord();
    return kQELErrGeneral;
  }
  std::vector<uint8_t> record = AktRecord_;
  const int32_t position = FAktSeekPos;
  const int32_t result = Retrying([&] {
    std::vector<uint8_t> work = record;
    return vorx::IdxDelete(FhVornixs, hFile, work.data());
  });
  if (result == 0 || result == idxResNotFound) {
    // The deleted record stays as the anchor of the next read.
    AktRecord_ = record;
    AnchorOn(record, position, true);
    HasCurRec_ = false;
    FPrevHasCurRec = false;
    LastReadMode_ = TRMDeleted;
    InvalidatePositions();
  }
  if (FreeLock) UnLockRecord();
  return result;
}

void TQELDB::WriteNewFileNo(int32_t FileNo) {
  CheckOpen();
  const int32_t result = Retrying([&] { return vorx::IdxWriteNewFileNo(FhVornixs, hFile, FileNo); });
  if (result < 0) RaiseQELDataSetError(kQELErrWriteNewFileNo, u"Fehler beim Schreiben der neuen FileNo !");
  GetIdxDataRec header{};
  if (vorx::IdxGetHeaderRecord(FhVornixs, hFile, &header) == 0) IdxDta = header;
}

void TQELDB::InitRecord(uint8_t* RecBuffer) {
  if (FCompressor->QELCompress() != TACNone && IdxDta.RecLaenge >= 4) std::memset(RecBuffer, 0, 4);
  FFields->InitRecord(FFieldGroup, RecBuffer);
}
