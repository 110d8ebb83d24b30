// LinkDtaFile: opening and closing, the slots that go to one part (records,
// header values, filters) and linking the local part. The merged starts,
// reads and walks are in LinkDtaFileMerge.cpp.
#include "engine/linked/LinkDtaFile.h"

#include <algorithm>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.linkidx"); }

// Function numbers of the linked file's work errors.
constexpr int32_t kFnLinkOpenLocal = 3;
// Function numbers reported with the errors of Close (5), the change operations (8) and the
// rewrite of a record the local part lacks (70).
constexpr int32_t kFnLinkClose = 5;
constexpr int32_t kFnLinkChange = 8;
constexpr int32_t kFnLinkRewrite = 70;

}  // namespace

LinkDtaFile::LinkDtaFile(cIdxCache* cache, LockFile* lock_file)
    : DataFile(cache, lock_file), FLocal(std::make_unique<DataFile>(cache, lock_file)) {
  // The object itself is the shared part, and FShared points at it; the owned local DataFile
  // shares its cache and lock file and stays closed until OpenLinked or OpenLinkFile opens it.
  FShared.file = this;
  FShared.shared = true;
  FLocalPart.file = FLocal.get();
}

LinkDtaFile::~LinkDtaFile() { LinkDtaFile::Done(); }

bool LinkDtaFile::OpenLinked(const AnsiString& shared_name, const AnsiString& local_name) {
  if (!DataFile::Open(shared_name)) return false;
  {
    // The local open runs with error display off, so a missing local part is not shown to the
    // user; its error is cleared below.
    ScopedShowFlag quiet(FTask, false);
    FLocalOpen = FLocal->Open(local_name);
  }
  // A missing local part is allowed: it is linked later.
  if (!FLocalOpen) {
    SetErrorSilently(FTask, 0, 0);
    return true;
  }
  // An opened local part must still match the shared layout; on a mismatch it is closed again and
  // the call fails with error 36.
  return LocalHasSharedLayout();
}

bool LinkDtaFile::LocalHasSharedLayout() {
  const idx::IdxHeader& shared = Identity()->Header();
  const idx::IdxHeader& local = FLocal->Identity()->Header();
  bool same = shared.rec_len == local.rec_len && shared.max_keys == local.max_keys &&
              shared.file_type == local.file_type;
  // max_keys is already known to be equal here; the loop stops at the first key that differs.
  for (int k = 0; same && k < shared.max_keys; ++k) {
    const IdxKeyDescriptor& a = shared.keys[static_cast<size_t>(k)];
    const IdxKeyDescriptor& b = local.keys[static_cast<size_t>(k)];
    same = a.offset == b.offset && a.length == b.length && a.kind == b.kind;
  }
  if (same) return true;
  const AnsiString local_name = FLocal->DataName();
  ShowError(Log(), "Lokale Datei passt nicht zur gemeinsamen Datei (Satzl\xE4nge, Art oder Schl\xFC" "ssel)\r\n" +
                       local_name + "\r\n" + DataName(),
            "LinkDtaFile.OpenLinkFile");
  FLocal->Close();
  FLocalOpen = false;
  SetFileError(FTask, local_name, false, kWeLocalOpenFailed, kFnLinkOpenLocal);
  return false;
}

bool LinkDtaFile::NeedLocal(int32_t function) {
  // Every change operation goes through here, so without a local part it fails with error 34 and
  // the caller's function number.
  if (FLocalOpen) return true;
  SetFileError(FTask, DataName(), false, kWeLocalNotOpen, function);
  return false;
}

// ---- slots ----

void LinkDtaFile::Done() {
  if (DataOpen() || IsOpen() || FLocalOpen) {
    // Closing sets its own error; the pair saved before it is put back, so Done leaves the
    // caller's last error as it was.
    ErrorPair pair = GetErrorPair(FTask);
    LinkDtaFile::Close();
    SetErrorPair(FTask, pair);
  }
  FSavedPairs.Clear();
  FShared.buffer.clear();
  FLocalPart.buffer.clear();
  FLocal->Done();
  DataFile::Done();
}

bool LinkDtaFile::LastReadWasCD() { return FLocalOpen ? FLastReadFromShared : true; }

bool LinkDtaFile::IsLokalOpen() { return FLocalOpen; }

bool LinkDtaFile::WriteNewFileNo(int32_t number) {
  return NeedLocal(kFnDtaWriteNewFileNo) && FLocal->WriteNewFileNo(number);
}

// With a local part open, the version is the local one, since SetFileVers writes it there.
int32_t LinkDtaFile::GetFileVers() { return FLocalOpen ? FLocal->GetFileVers() : DataFile::GetFileVers(); }

int32_t LinkDtaFile::SetFileVers(int32_t version) {
  if (!NeedLocal(kFnDtaSetFileVers)) return -1;
  return FLocal->SetFileVers(version);
}

int32_t LinkDtaFile::NewFilter() {
  // Both current chains move into one saved pair under a new handle, and both parts go on with
  // empty chains.
  SavedPair pair{std::move(FFilters), std::move(FLocal->FFilters)};
  FFilters = cFilterChain();
  FLocal->FFilters = cFilterChain();
  return FSavedPairs.Keep(std::move(pair));
}

void LinkDtaFile::SetOldFilter(int32_t handle) {
  std::optional<SavedPair> pair = FSavedPairs.Take(handle);
  if (!pair) {
    ReportWithPlace(Log(), "OldFilter ! Found", "ReLoadFilter");
    return;
  }
  FFilters = std::move(pair->shared);
  FFilters.ResetBounds();
  FLocal->FFilters = std::move(pair->local);
  FLocal->FFilters.ResetBounds();
}

void LinkDtaFile::ClearFilters() {
  DataFile::ClearFilters();
  FLocal->ClearFilters();
}

bool LinkDtaFile::SetFilter(int32_t filter_no, AnsiStringView start, char kind, int32_t length, int32_t offset,
                            AnsiStringView end) {
  // Added to both parts or to none.
  if (!FilterFits(offset, length) || (FLocalOpen && !FLocal->FilterFits(offset, length))) return false;
  if (!DataFile::SetFilter(filter_no, start, kind, length, offset, end)) return false;
  if (FLocalOpen) FLocal->FFilters.Add(filter_no, start, kind, length, offset, end);
  return true;
}

void LinkDtaFile::Close() {
  DataFile::Close();
  // The shared part's error is taken before the local close, which starts from a cleared error so
  // that its own code can be read separately.
  const ErrorPair shared = GetErrorPair(FTask);
  ErrorPair local{0, 0};
  FShadow = false;
  if (FLocalOpen) {
    SetErrorSilently(FTask, 0, 0);
    FLocal->Close();
    local = GetErrorPair(FTask);
    FLocalOpen = false;
  }
  FLocal->ClearFilters();
  // The shared code wins when nonzero, else the local one: shared 0 and local 12 give 12.
  SetErrorSilently(FTask, kFnLinkClose, shared.code != 0 ? shared.code : local.code);
}

bool LinkDtaFile::Read(void* buffer, int32_t* position) {
  if (FLocalOpen) {
    {
      ScopedShowFlag quiet(FTask, false);
      // The local part is read first with errors hidden; a record found there is the answer.
      if (FLocal->Read(buffer, position)) {
        FLastReadFromShared = false;
        return true;
      }
    }
    // Only a record the local part lacks is looked for in the shared part.
    if (PeekWorkError(FTask) != kWeNotFound) return false;
    // Not found is cleared so the shared read does not start with the local part's error.
    SetErrorSilently(FTask, 0, 0);
  }
  const bool ok = DataFile::Read(buffer, position);
  FLastReadFromShared = ok;
  return ok;
}

bool LinkDtaFile::Write(void* buffer, int32_t* position) {
  return NeedLocal(kFnLinkChange) && FLocal->Write(buffer, position);
}

bool LinkDtaFile::ReWrite(void* buffer, bool insert_when_missing, int32_t* position) {
  if (!NeedLocal(kFnLinkChange)) return false;
  {
    ScopedShowFlag quiet(FTask, false);
    if (FLocal->ReWrite(buffer, insert_when_missing, position)) return true;
  }
  // A record of the shared part alone gets its local copy; any other
  // failure of the local part stands.
  if (PeekWorkError(FTask) != kWeNotFound) return false;
  SetErrorSilently(FTask, 0, 0);
  // The shared part is only asked whether it holds the record; its position is not used.
  int32_t shared_position = -1;
  bool in_shared;
  {
    ScopedShowFlag quiet(FTask, false);
    in_shared = DataFile::ExtRead(buffer, &shared_position);
  }
  if (!in_shared) {
    SetFileError(FTask, DataName(), false, kWeNotFound, kFnLinkRewrite);
    return false;
  }
  SetErrorSilently(FTask, 0, 0);
  // The local copy is inserted, and position receives its place in the local part.
  return FLocal->Write(buffer, position);
}

bool LinkDtaFile::Delete(void* buffer) { return NeedLocal(kFnLinkChange) && FLocal->Delete(buffer); }

bool LinkDtaFile::ChangeKey(int key, const void* new_key, void* buffer) {
  return NeedLocal(kFnLinkChange) && FLocal->ChangeKey(key, new_key, buffer);
}

int32_t LinkDtaFile::GetRecLength() {
  const int32_t shared = DataFile::GetRecLength();
  // Takes the larger of the two lengths, so the merge buffers that PrepareStart sizes with it can
  // hold a record of either part.
  return FLocalOpen ? std::max(shared, FLocal->GetRecLength()) : shared;
}

bool LinkDtaFile::OpenLinkFile(const AnsiString& local_name) {
  if (FLocalOpen) {
    SetFileError(FTask, DataName(), false, kWeLocalAlreadyOpen, kFnLinkOpenLocal);
    return false;
  }
  bool opened;
  {
    ScopedShowFlag quiet(FTask, false);
    opened = FLocal->Open(local_name);
  }
  if (!opened) {
    // The open's own error is replaced by error 36 under the shared file's name.
    SetErrorSilently(FTask, 0, 0);
    SetFileError(FTask, DataName(), false, kWeLocalOpenFailed, kFnLinkOpenLocal);
    return false;
  }
  // Set before the layout check, which resets it and closes the part again on a mismatch.
  FLocalOpen = true;
  if (!LocalHasSharedLayout()) return false;
  // The filters set so far apply to the new part too.
  FLocal->FFilters = FFilters;
  FLocal->FFilters.ResetBounds();
  return true;
}
