#include "patcher/temp/InPlaceCopy.h"

#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/files/cQELPatchDB.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/temp/TempFileReplacement.h"
#include "patcher/temp/cPatchTempFiles.h"
#include "platform/file.h"

namespace {

// Whether nobody holds the file without delete sharing, so that it could
// be moved now.
bool FreeToMove(const String& name) {
  const platform::FileHandle probe =
      platform::CreateFile(UnicodeToUtf8(name), platform::kDeleteAccess,
                           platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete,
                           platform::kOpenExisting, platform::kFileFlagRegularFileOnly);
  if (probe == platform::kInvalidFileHandle) return false;
  platform::CloseHandle(probe);
  return true;
}

}  // namespace

bool cPatchInPlaceCopy::changesInputInPlace(cPatchFileWorker& worker) {
  return worker.outFile() != nullptr && worker.outFile()->followsInput() &&
         dynamic_cast<cQELPatchDB*>(worker.outFile()) != nullptr &&
         dynamic_cast<cQELPatchDB*>(worker.inpFile()) != nullptr;
}

cPatchInPlaceCopy::cPatchInPlaceCopy(cPatchFileWorker& worker) : FWorker(worker) {
  cPatchFile* input = worker.inpFile();
  const String& testVal = worker.patchTestVal();
  FOriginal = input->makeFullFileName();
  FFileNo = worker.inputFileNo();
  // Both work files hold the original: closed, so that only other programs
  // can keep it from being moved, and so that it is copied as it lies.
  worker.outFile()->freeDBFile();
  input->freeDBFile();
  const bool copied = makeCopy();
  input->openWorkFile(testVal);
  if (copied) {
    FCopy = input->getCloneWithName(ExtractFileName(FTemp));
    if (FCopy != nullptr && FCopy->openWorkFile(testVal)) {
      FSwap.emplace(worker, ScopedPatchFileSwap::kOutput, FCopy);
      return;
    }
    if (FCopy != nullptr) FCopy->freeDBFile();
    FCopy.reset();
    discard();
  }
  worker.outFile()->openWorkFile(testVal);  // in place, as before
}

cPatchInPlaceCopy::~cPatchInPlaceCopy() {
  if (!active()) return;
  try {
    FSwap.reset();
    FCopy->freeDBFile();
  } catch (...) {
    // Being discarded, the copy's close is no reason to fail.
  }
  FCopy.reset();
  discard();
}

bool cPatchInPlaceCopy::makeCopy() {
  const String data = SetFileExt(FOriginal, u"DAT"), index = SetFileExt(FOriginal, u"idx");
  if (!FreeToMove(data) || !FreeToMove(index)) return false;
  FTemp = cPatchTempFiles::freeName(ExtractFilePath(FOriginal));
  if (FTemp.empty()) return false;
  cPatchTempFiles* temps = cPatchTempFiles::getInstance();
  // Registered first: its note is on disk before the copy is.
  temps->registerFile(FTemp);
  bool ok = temps->noteOf(FTemp) != nullptr;
  for (const auto& [from, to] : {std::pair{data, SetFileExt(FTemp, u"DAT")}, std::pair{index, SetFileExt(FTemp, u"idx")}}) {
    ok = ok && platform::CopyFile(UnicodeToUtf8(from), UnicodeToUtf8(to), true);
    if (ok) platform::KeepOwnerAndGroupOf(UnicodeToUtf8(to), UnicodeToUtf8(from));
  }
  if (!ok) discard();
  return ok;
}

void cPatchInPlaceCopy::discard() {
  if (!FTemp.empty()) cPatchTempFiles::getInstance()->eraseFile(FTemp);
  FTemp.clear();
}

void cPatchInPlaceCopy::replaceOriginal(bool lastStep) {
  if (!active()) return;
  FSwap.reset();  // the item's own output back
  FCopy->freeDBFile();
  FCopy.reset();
  FWorker.inpFile()->freeDBFile();
  FWorker.outFile()->freeDBFile();
  const String temp = FTemp;
  FTemp.clear();
  // A replacement that failed was reported and undone (or is taken back by
  // the register): the copy goes, the original stays as it was.
  if (!ReplaceByTempFile(FWorker.patchTestVal(), FOriginal, temp, FFileNo, lastStep))
    cPatchTempFiles::getInstance()->eraseFile(temp);
}
