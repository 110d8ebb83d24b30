#include "patcher/actions/cQELPACreateTmpFile.h"

#include "core/logging/cScriboLogger.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/records/cKeyDataLst.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/replacement/TempFileReplacement.h"
#include "patcher/replacement/cPatchTempFiles.h"
#include "patcher/worker/cPatchFileWorker.h"
#include "platform/shared_folder_own_file.h"
#include "platform/win/win_error.h"

namespace {

constexpr char16_t kCreateFailed[] = u"Fehler beim Erzeugen der Temporären Datei";

}  // namespace

cQELPACreateTmpFile::cQELPACreateTmpFile(cPatchTokenReader& reader)
    : cQELPatchAction(reader),
      FActionBefore(static_cast<TTmpFileActionBefore>(reader.number())),
      FActionAfter(static_cast<TTmpFileActionAfter>(reader.number())),
      FRecLen(reader.number()),
      FFileNummer(reader.number()),
      FFileType(static_cast<TTmpFileTypen>(reader.number())),
      FVersion(reader.number()),
      FKeyCount(reader.number()) {
  const bool variable = FFileType == tftVariabel || FFileType == tftVariabelEmptySecKeys;
  const int32_t minRecLen = variable ? kMinTempFileRecLenVariable : 1;
  if (FRecLen < minRecLen || FRecLen > kMaxTempFileRecLen)
    throw EQELPatch(u"Satzlänge außerhalb " + IntToString(minRecLen) + u" bis " + IntToString(kMaxTempFileRecLen) +
                    u": " + reader.value());
  if (FKeyCount < 0 || FKeyCount > kMaxTempFileKeys)
    throw EQELPatch(u"Schlüsselanzahl außerhalb 0 bis " + IntToString(kMaxTempFileKeys) + u": " + reader.value());
  for (int32_t i = 0; i < FKeyCount; ++i) {
    cQELPATmpFileKey& key = FKeys[static_cast<size_t>(i)];
    key.pos = reader.number();
    key.len = reader.number();
    key.keyArt = reader.number();
  }
  FTempCreateName = reader.text();
}

cQELPACreateTmpFile::~cQELPACreateTmpFile() = default;

// ---- Before the records -------------------------------------------------------

bool cQELPACreateTmpFile::beforePatch(cPatchFileWorker& worker, bool& doThisPatch) {
  const bool result = cQELPatchAction::beforePatch(worker, doThisPatch);
  if (!doThisPatch) return result;
  releaseTempFile();

  const String folder = ExtractFilePath(worker.inpFile()->makeFullFileName());
  // A free name is reserved (its note made) before the file is made, so a
  // run killed while it makes or fills the file leaves its note.
  const String name = FTempCreateName.empty() ? cPatchTempFiles::getInstance()->reserveName(folder)
                                              : cNameServer::MakeName(folder, FTempCreateName);
  const bool existed = !FTempCreateName.empty() && cPatchTempFiles::dataOrIndexExists(name);
  // A name the script gives is registered before the file is made when no
  // file of it was there.
  if (!FTempCreateName.empty() && !existed) cPatchTempFiles::getInstance()->registerFile(name);
  const bool reserved = FTempCreateName.empty() && !name.empty();
  const bool created = !name.empty() && createTempFile(worker, name);
  if (created && existed) cPatchTempFiles::getInstance()->registerFile(name);
  FMadeKnown = false;
  if (reserved) {
    // Under the name this run reserved only what it made counts; a
    // creation that failed leaves nothing there that another put in.
    const uint32_t error = platform::GetLastError();
    const bool open = FFolder.Open(UnicodeToUtf8(folder));
    if (created ? !open || !knowMadeFiles(name) : open && !madeFilesInPlace(name))
      refuse(worker, name, created ? platform::GetLastError() : error);
    platform::SetLastError(error);
  }

  if (created) {
    FFirstPatch = true;
    FTempFileName = name;
    FTempFile = worker.inpFile()->getCloneWithName(ExtractFileName(name));
    // The engine opens the file by its name: it must be the file made,
    // before and after.
    if (FMadeKnown && !madeFilesInPlace(name)) refuse(worker, name, platform::kErrorCantAccessFile);
    if (FTempFile == nullptr || !FTempFile->openWorkFile(worker.patchTestVal())) doThisPatch = false;
    if (FMadeKnown && !madeFilesInPlace(name)) refuse(worker, name, platform::kErrorCantAccessFile);
    return result;
  }
  // Nothing was done: the item ends the run unrecorded and runs again at
  // the next start, its input as it was.
  const String text = String(kCreateFailed) + u" " + name;
  ShowPatchFailure(worker.patchTestVal(), text, platform::GetLastError());
  try {
    if (cScriboLogger* logger = PatchLogger()) logger->fatal(kCreateFailed, {TVarRec(u"Dateiname=" + name)});
  } catch (...) {
    // The log is no reason to fail.
  }
  doThisPatch = false;
  throw EQELPatch(text);
}

void cQELPACreateTmpFile::releaseTempFile() {
  if (!FTempFileName.empty() && FTempFile != nullptr) {
    const String name = FTempFile->makeFullFileName();
    FTempFile.reset();
    if (FActionAfter != tfaaNone) cPatchTempFiles::getInstance()->eraseFile(name);
  }
  FTempFileName.clear();
}

bool cQELPACreateTmpFile::knowMadeFiles(const String& name) {
  ReplacementNote* note = cPatchTempFiles::getInstance()->noteOf(name);
  uint32_t owner = 0;
  if (note == nullptr || !note->owner(&owner) ||
      !platform::LookAtOwnFile(FFolder, UnicodeToUtf8(SetFileExt(name, u"DAT")), owner, &FMadeDat) ||
      !platform::LookAtOwnFile(FFolder, UnicodeToUtf8(SetFileExt(name, u"idx")), owner, &FMadeIdx))
    return false;
  FMadeKnown = true;
  return true;
}

bool cQELPACreateTmpFile::madeFilesInPlace(const String& name) const {
  if (!FMadeKnown) {
    // Nothing made: nothing may lie under the name either.
    platform::SharedFolder::Look dat, idx;
    return FFolder.LookAt(UnicodeToUtf8(SetFileExt(name, u"DAT")), &dat) &&
           FFolder.LookAt(UnicodeToUtf8(SetFileExt(name, u"idx")), &idx) &&
           dat.kind == platform::PathKind::kMissing && idx.kind == platform::PathKind::kMissing;
  }
  return FFolder.Holds(UnicodeToUtf8(SetFileExt(name, u"DAT")), FMadeDat) &&
         FFolder.Holds(UnicodeToUtf8(SetFileExt(name, u"idx")), FMadeIdx);
}

void cQELPACreateTmpFile::refuse(cPatchFileWorker& worker, const String& name, uint32_t error) {
  FTempFile.reset();
  FTempFileName.clear();
  FMadeKnown = false;
  const String text = u"Temporäre Datei ist nicht die angelegte Datei: " + name;
  ShowPatchFailure(worker.patchTestVal(), text, error);
  throw EQELPatch(text);
}

bool cQELPACreateTmpFile::createTempFile(cPatchFileWorker& worker, const String& name) {
  DBMSClass file;
  for (int32_t i = 0; i < FKeyCount; ++i) {
    const cQELPATmpFileKey& key = FKeys[static_cast<size_t>(i)];
    file.AddKey(key.pos, key.len, String(), static_cast<uint8_t>(key.keyArt));
  }
  const int32_t fileNo = FFileNummer != 0 ? FFileNummer : worker.inputFileNo();
  const bool created = file.CreateEngineFile(name, FRecLen, true, true, FVersion, DBFileArtOfTmpFileType(FFileType),
                                             fileNo);
  file.TakeLastError();
  return created;
}

// ---- Records --------------------------------------------------------------------

bool cQELPACreateTmpFile::patchRecord(cPatchFileWorker& worker, bool& /*doWrite*/) {
  if (FFirstPatch) {
    FFirstPatch = false;
    if (FActionBefore == tfabSetAsDestFile && FTempFile != nullptr) {
      FTempFile = worker.swapOutFile(std::move(FTempFile));
      FSwapped = true;
    }
  }
  return true;
}

void cQELPACreateTmpFile::swapBack(cPatchFileWorker& worker) {
  if (!FSwapped) return;
  FTempFile = worker.swapOutFile(std::move(FTempFile));
  FSwapped = false;
}

// ---- After the records ----------------------------------------------------------

bool cQELPACreateTmpFile::afterPatch(cPatchFileWorker& worker, bool /*failed*/) {
  if (FTempFileName.empty()) return true;
  swapBack(worker);
  if (FTempFile != nullptr) FTempFile->freeDBFile();
  FTempFile.reset();

  TTmpFileActionAfter after = FActionAfter;
  // Records that did not run leave the file unfilled: it never replaces the
  // input.
  if (after == tfaaRename && !worker.recordsRun()) after = tfaaErase;
  switch (after) {
    case tfaaRename:
      replaceInputFile(worker);
      break;
    case tfaaErase:
      cPatchTempFiles::getInstance()->eraseFile(FTempFileName);
      FTempFileName.clear();
      break;
    default:
      break;  // kept until the run ends
  }
  return true;
}

void cQELPACreateTmpFile::replaceInputFile(cPatchFileWorker& worker) {
  const String original = worker.inpFile()->makeFullFileName();
  const int32_t fileNo = worker.inputFileNo();
  worker.inpFile()->freeDBFile();
  if (worker.outFile() != nullptr) worker.outFile()->freeDBFile();
  const bool lastStep = FLastReplacement && worker.isLastWorkFile();
  const MadeTempFile made{FFolder, FMadeDat, FMadeIdx};
  const bool replaced =
      ReplaceByTempFile(worker.patchTestVal(), original, FTempFileName, fileNo, lastStep, FMadeKnown ? &made : nullptr);
  FMadeKnown = false;
  // A replacement that failed was reported and undone (or is taken back at
  // the run's end): the input is as it was, so the item is not done; it
  // ends the run unrecorded and runs again at the next start.
  if (!replaced) throw EQELPatch(u"Datei kann nicht ersetzt werden: " + original);
}

bool cQELPACreateTmpFile::cleanUpPatch(cPatchFileWorker& worker, bool failed) {
  swapBack(worker);
  // A failed work file passes no afterPatch: the temporary file is closed
  // here, so that the run's end can erase it (an open engine file cannot be
  // deleted).
  if (failed && FTempFile != nullptr) {
    FTempFile->freeDBFile();
    FTempFile.reset();
  }
  return true;
}
