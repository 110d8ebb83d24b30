#include "patcher/run/InPlaceCopy.h"

#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/files/cQELPatchDB.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/replacement/TempFileReplacement.h"
#include "patcher/replacement/cPatchTempFiles.h"
#include "platform/clock.h"
#include "platform/expected_file.h"
#include "platform/file.h"
#include "platform/ui_hooks.h"
#include "platform/win/win_error.h"

namespace {

constexpr uint32_t kPauseMs = 20;

// 0 when nobody holds the file without delete sharing, so that it could
// be moved now; else the error of the probe (32 while it is held), opened
// through its folder (a link of another user's, a FIFO: refused).
uint32_t MoveProbe(const String& name) {
  const platform::FileHandle probe =
      platform::OpenFileInFolder(UnicodeToUtf8(name), platform::kDeleteAccess,
                                 platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete,
                                 platform::kOpenExisting, platform::kFileFlagRegularFileOnly);
  if (probe == platform::kInvalidFileHandle) return platform::GetLastError();
  platform::CloseHandle(probe);
  return 0;
}

}  // namespace

bool cPatchInPlaceCopy::changesInputInPlace(cPatchFileWorker& worker) {
  return worker.outFile() != nullptr && worker.outFile()->followsInput() &&
         dynamic_cast<cQELPatchDB*>(worker.outFile()) != nullptr &&
         dynamic_cast<cQELPatchDB*>(worker.inpFile()) != nullptr;
}

cPatchInPlaceCopy::cPatchInPlaceCopy(cPatchFileWorker& worker) : FWorker(worker) {}

cPatchInPlaceCopy::~cPatchInPlaceCopy() {
  try {
    putBack();
  } catch (...) {
    // Being dropped, the copy's close is no reason to fail.
  }
  discard();
}

bool cPatchInPlaceCopy::start() {
  cPatchFile* input = FWorker.inpFile();
  const String& testVal = FWorker.patchTestVal();
  FOriginal = input->makeFullFileName();
  FFileNo = FWorker.inputFileNo();
  // Both work files hold the original: closed, so that only other programs
  // can keep it from being moved, and so that it is copied as it lies.
  FWorker.outFile()->freeDBFile();
  input->freeDBFile();
  if (!waitUntilFree() || !makeCopy()) return false;

  // The engine opens the copy by its name: it must be the file made, before
  // and after.
  if (!copyIsTheOneMade()) {
    refuse(u"Kopie ist nicht mehr die angelegte Datei: " + FTemp, platform::kErrorCantAccessFile);
    return false;
  }
  const String name = ExtractFileName(FTemp);
  FInput = input->getCloneWithName(name);
  FOutput = input->getOutputCloneWithName(name);
  bool opened = false;
  {
    // The engine opens the copy by its name; it is told which files the
    // names must be and refuses any other (one put there for the moment of
    // the open and taken away again).
    std::string datEntry, idxEntry;
    if (!FFolder.EntryOf(UnicodeToUtf8(SetFileExt(FTemp, u"DAT")), &datEntry) ||
        !FFolder.EntryOf(UnicodeToUtf8(SetFileExt(FTemp, u"idx")), &idxEntry)) {
      refuse(u"Kopie kann nicht geöffnet werden: " + FTemp, platform::GetLastError());
      return false;
    }
    const platform::ExpectedFile dat(FFolder.Native() + "/" + datEntry, FMadeDat);
    const platform::ExpectedFile idx(FFolder.Native() + "/" + idxEntry, FMadeIdx);
    opened = FInput != nullptr && FOutput != nullptr && FInput->openWorkFile(testVal) && FOutput->openWorkFile(testVal);
  }
  if (!opened) {
    refuse(u"Kopie kann nicht geöffnet werden: " + FTemp, platform::GetLastError());
    return false;
  }
  if (!copyIsTheOneMade()) {
    refuse(u"Kopie ist nicht mehr die angelegte Datei: " + FTemp, platform::kErrorCantAccessFile);
    return false;
  }
  FInputSwap.emplace(FWorker, ScopedPatchFileSwap::kInput, FInput);
  FOutputSwap.emplace(FWorker, ScopedPatchFileSwap::kOutput, FOutput);
  return true;
}

cPatchInPlaceCopy::Outcome cPatchInPlaceCopy::finish(bool failed) {
  putBack();
  FWorker.inpFile()->freeDBFile();
  FWorker.outFile()->freeDBFile();
  if (!FWorker.recordsChanged()) {
    discard();
    return Outcome::kUnchanged;
  }
  if (!copyIsTheOneMade()) {
    refuse(u"Kopie ist nicht mehr die angelegte Datei: " + FTemp, platform::kErrorCantAccessFile);
    discard();
    return Outcome::kRefused;
  }
  if (!waitUntilFree()) {
    discard();
    return Outcome::kRefused;
  }
  const bool lastStep = failed || FWorker.isLastWorkFile();
  const MadeTempFile made{FFolder, FMadeDat, FMadeIdx};
  // A replacement that failed was reported and undone (or is taken back by
  // the register): the copy goes, the original stays as it was.
  if (!ReplaceByTempFile(FWorker.patchTestVal(), FOriginal, FTemp, FFileNo, lastStep, &made)) {
    FRefusal = u"Datei kann nicht ersetzt werden: " + FOriginal;
    discard();
    return Outcome::kRefused;
  }
  FTemp.clear();
  return Outcome::kReplaced;
}

bool cPatchInPlaceCopy::waitUntilFree() {
  const uint64_t start = platform::TickCount64();
  for (;;) {
    uint32_t error = MoveProbe(SetFileExt(FOriginal, u"DAT"));
    if (error == 0) error = MoveProbe(SetFileExt(FOriginal, u"idx"));
    if (error == 0) return true;
    if (error != platform::kErrorSharingViolation) {
      refuse(u"Kopie kann nicht angelegt werden: " + FOriginal, error);
      return false;
    }
    if (platform::TickCount64() - start >= kHeldTimeoutMs) {
      refuse(u"Datei wird von einem anderen Programm benutzt: " + FOriginal, error);
      return false;
    }
    // Another program holds the file: wait for it, the window kept alive.
    platform::ProcessMessages();
    platform::Sleep(kPauseMs);
  }
}

bool cPatchInPlaceCopy::makeCopy() {
  const String folder = ExtractFilePath(FOriginal);
  // Reserved first: its note is on disk before the copy is.
  FTemp = cPatchTempFiles::getInstance()->reserveName(folder);
  if (FTemp.empty() || !FFolder.Open(UnicodeToUtf8(folder))) {
    const uint32_t error = platform::GetLastError();
    refuse(u"Kopie kann nicht angelegt werden: " + FOriginal, error);
    discard();
    return false;
  }
  bool ok = FFolder.CopyFile(UnicodeToUtf8(SetFileExt(FOriginal, u"DAT")), UnicodeToUtf8(SetFileExt(FTemp, u"DAT")),
                              &FMadeDat);
  ok = ok && FFolder.CopyFile(UnicodeToUtf8(SetFileExt(FOriginal, u"idx")), UnicodeToUtf8(SetFileExt(FTemp, u"idx")),
                              &FMadeIdx);
  if (!ok) refuse(u"Kopie kann nicht angelegt werden: " + FTemp, platform::GetLastError());
  return ok;
}

bool cPatchInPlaceCopy::copyIsTheOneMade() const {
  return FFolder.Holds(UnicodeToUtf8(SetFileExt(FTemp, u"DAT")), FMadeDat) &&
         FFolder.Holds(UnicodeToUtf8(SetFileExt(FTemp, u"idx")), FMadeIdx);
}

void cPatchInPlaceCopy::refuse(const String& text, uint32_t error) {
  FRefusal = text;
  ShowPatchFailure(FWorker.patchTestVal(), text, error);
}

void cPatchInPlaceCopy::putBack() {
  FOutputSwap.reset();
  FInputSwap.reset();
  if (FInput != nullptr) FInput->freeDBFile();
  if (FOutput != nullptr) FOutput->freeDBFile();
  FInput.reset();
  FOutput.reset();
}

void cPatchInPlaceCopy::discard() {
  if (!FTemp.empty()) cPatchTempFiles::getInstance()->eraseFile(FTemp);
  FTemp.clear();
}
