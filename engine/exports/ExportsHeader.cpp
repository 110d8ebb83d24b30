// Exports of header values and file numbers.
#include "core/text/case_map.h"
#include "engine/base/EngineMessages.h"
#include "engine/data/DataFile.h"
#include "engine/exports/ExportFrame.h"
#include "engine/exports/cHandleList.h"
#include "engine/io/FileErrors.h"

using namespace vorx;

namespace {

template <typename Query>
int32_t Value(const char* name, int32_t task, int32_t file, Query query) {
  return FileCall(name, name, task, file, [&](DataFile& f) { return query(f); });
}

int32_t HeaderRecord(const char* name, int32_t task, int32_t file, GetIdxDataRec* header) {
  return FileCall(name, name, task, file, [&](DataFile& f) -> int32_t {
    Need(header, "header record");
    // In a read transaction, so that a change by another task or process
    // since this file's last operation is seen.
    f.RunTransaction(false, name, [&](cTransActionData&, bool&) { f.GetHeaderRecord(header); });
    TakeWorkError(task);
    return idxResOk;
  });
}

}  // namespace

int32_t IdxGetRecLength(int32_t task, int32_t file) {
  return Value("IdxGetRecLength", task, file, [](DataFile& f) { return f.GetRecLength(); });
}

int32_t IdxGetFileNo(int32_t task, int32_t file) {
  return Value("IdxGetFileNo", task, file, [](DataFile& f) { return f.GetFileNo(); });
}

int32_t IdxGetFileNoAsLongInt(int32_t task, int32_t file) {
  return Value("IdxGetFileNoAsLongInt", task, file, [](DataFile& f) { return f.GetFileNo(); });
}

int32_t IdxGetFileVers(int32_t task, int32_t file) {
  return Value("IdxGetFileVers", task, file, [](DataFile& f) { return f.GetFileVers(); });
}

int32_t IdxGetLastReadFileVersion(int32_t task, int32_t file) {
  return Value("IdxGetLastReadFileVersion", task, file, [](DataFile& f) { return f.LastReadFileVersion(); });
}

int32_t IdxGetFileSize(int32_t task, int32_t file) {
  return FileCall("IdxGetFileSize", "IdxGetFileSize", task, file, [&](DataFile& f) -> int32_t {
    // In a read transaction, as every call that looks at the files: a change
    // a killed writer left half done is put back first, and a change in
    // progress is not seen half way (-1 when the transaction cannot start).
    int32_t size = -1;
    f.RunTransaction(false, "IdxGetFileSize", [&](cTransActionData&, bool&) { size = f.GetDataFileSize(); });
    TakeWorkError(task);
    return size;
  });
}

int32_t IdxGetIsLokalOpen(int32_t task, int32_t file) {
  return Value("IdxGetIsLokalOpen", task, file, [](DataFile& f) { return f.IsLokalOpen() ? 1 : 0; });
}

int32_t IdxGetLastReadWasCD(int32_t task, int32_t file) {
  return Value("IdxGetLastReadWasCD", task, file, [](DataFile& f) { return f.LastReadWasCD() ? 1 : 0; });
}

int32_t IdxGetHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header) {
  return HeaderRecord("IdxGetHeaderRecord", task, file, header);
}

// The same operation: the header kept by the file is the current one.
int32_t IdxGetCachedHeaderRecord(int32_t task, int32_t file, GetIdxDataRec* header) {
  return HeaderRecord("IdxGetCachedHeaderRecord", task, file, header);
}

int32_t IdxSetFileVers(int32_t task, int32_t file, int32_t version) {
  return FileCall("IdxSetFileVers", "IdxSetFileVers", task, file, [&](DataFile& f) -> int32_t {
    const int32_t result = f.SetFileVers(version);
    return TakeWorkError(task) == kWeLocalNotOpen ? idxResLocalNotOpen : result;
  });
}

int32_t IdxSetFileNoAsLongInt(int32_t task, int32_t file, int32_t fileNo) {
  return FileCall("IdxSetFileNoAsLongInt", "IdxSetFileNoAsLongInt", task, file, [&](DataFile& f) -> int32_t {
    CloseTaskTempFiles(task, false);
    f.SetFileNoInMemory(fileNo);
    return idxResOk;
  });
}

int32_t IdxWriteNewFileNo(int32_t task, int32_t file, int32_t fileNo) {
  return FileCall("IdxWriteNewFileNo", "IdxWriteNewFileNo", task, file, [&](DataFile& f) -> int32_t {
    CloseTaskTempFiles(task, false);
    const int32_t old_number = f.GetFileNo();
    const bool ok = f.WriteNewFileNo(fileNo);
    const int32_t result = Translate(TakeWorkError(task), {{kWeLocalNotOpen, idxResLocalNotOpen}}, idxResFailed, !ok);
    if (result != idxResOk) return result;
    // Every other opening of the same file takes the new number too.
    const AnsiString name = AnsiUpperCase(f.DataName());
    cHandleList::Instance().ForEach([&](int32_t, int32_t, DataFile& other) {
      if (&other != &f && other.IsOpen() && other.GetFileNo() == old_number && AnsiUpperCase(other.DataName()) == name)
        other.SetFileNoInMemory(fileNo);
    });
    return idxResOk;
  });
}

int32_t IdxSetFileNo(int32_t /*task*/, int32_t /*file*/, int32_t /*fileNo*/) {
  return Call("IdxSetFileNo", "IdxSetFileNo", [] {
    ShowError(Log(), "SetFileNo wird nicht mehr unterst\xFCtzt !", "IdxSetFileNo");
    return idxResNotSupported;
  });
}
