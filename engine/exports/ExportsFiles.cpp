// Exports that open, create, link and close record files.
#include "engine/data/DataFile.h"
#include "engine/exports/ExportFrame.h"
#include "engine/exports/cHandleList.h"
#include "engine/index/IdxFile.h"
#include "engine/io/FileErrors.h"
#include "engine/tasks/cTaskList.h"

using namespace vorx;

namespace {

AnsiString Text(const char* text) { return text != nullptr ? AnsiString(text) : AnsiString(); }

}  // namespace

int32_t IdxOpen(int32_t task, const char* fileName) {
  return Call(
      "IdxOpen", "IdxExtOpen", [&] { return cHandleList::Instance().OpenFile(task, false, Text(fileName), ""); },
      idxResOpenFailed, idxResInvalidTask, ExceptionClass::kInvalidTaskNo);
}

int32_t IdxLinkedOpen(int32_t task, const char* sharedFileName, const char* localFileName) {
  return Call(
      "IdxLinkedOpen", "IdxExtOpen",
      [&] { return cHandleList::Instance().OpenFile(task, true, Text(sharedFileName), Text(localFileName)); },
      idxResOpenFailed, idxResInvalidTask, ExceptionClass::kInvalidTaskNo);
}

int32_t IdxOpenLinkFile(int32_t task, int32_t file, const char* localFileName) {
  return Call(
      "IdxOpenLinkFile", "IdxOpenLinkFile",
      [&]() -> int32_t {
        cTaskList::Instance().GetTask(task);
        DataFile& f = FileOf(task, file);
        const bool ok = f.OpenLinkFile(Text(localFileName));
        return Translate(TakeWorkError(task), {}, idxResOpenFailed, !ok);
      },
      idxResInvalidHandle, idxResInvalidTask, ExceptionClass::kInvalidTaskNo);
}

int32_t IdxCreate(int32_t task, const char* fileName) {
  return Call("IdxCreate", "IdxCreate", [&]() -> int32_t {
    cTaskVars& vars = cTaskList::Instance().GetTask(task);
    DataFile maker(&vars.Cache(), &vars.RecordLockFile());
    const bool ok = maker.CreateFromDef(Text(fileName));
    // Another program has the file open (or is registered with it as its
    // lock file): a write that may not be done.
    return Translate(TakeWorkError(task),
                     {{kWeAlreadyOpen, idxResAlreadyOpen}, {kWeNoMemory, idxResNoResource},
                      {kWeNoSharing, idxResWriteFailed}},
                     idxResCreateFailed, !ok);
  });
}

int32_t IdxReCreate(int32_t task, int32_t file) {
  return FileCall("IdxReCreate", "IdxReCreate", task, file, [&](DataFile& f) -> int32_t {
    const bool ok = f.ReCreate();
    return Translate(TakeWorkError(task), {}, idxResCreateFailed, !ok);
  });
}

int32_t IdxClose(int32_t task, int32_t file) {
  CallGuard guard;
  try {
    // (The fault point is inside CloseFile, after the file left the table.)
    cHandleList::Instance().CloseFile(task, file);
    // What the file still held and could not be written (reported): the
    // close did not save everything.
    return TakeWorkError(task) != 0 ? idxResWriteFailed : idxResOk;
  } catch (...) {
    return MapCurrentException("IdxClose");
  }
}

int32_t ConvertHeader(const char* indexFileName) {
  return Call(
      "ConvertHeader", "ConvertHeader", [&] { return ::ConvertHeader(Text(indexFileName)); }, 0, 0,
      ExceptionClass::kNone);
}
