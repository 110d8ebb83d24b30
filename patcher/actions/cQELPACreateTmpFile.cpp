#include "patcher/actions/cQELPACreateTmpFile.h"

#include "core/logging/cScriboLogger.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "dataset/names/cNameServer.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/records/cKeyDataLst.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/temp/TempFileReplacement.h"
#include "patcher/temp/cPatchTempFiles.h"
#include "patcher/worker/cPatchFileWorker.h"
#include "platform/win_error.h"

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
  const String name =
      FTempCreateName.empty() ? cPatchTempFiles::freeName(folder) : cNameServer::MakeName(folder, FTempCreateName);
  const bool existed = !name.empty() && cPatchTempFiles::dataOrIndexExists(name);
  // A new name is registered (with its note) before the file is made, so a
  // run killed while it makes or fills the file leaves its note.
  if (!name.empty() && !existed) cPatchTempFiles::getInstance()->registerFile(name);
  const bool created = !name.empty() && createTempFile(worker, name);
  if (created && existed) cPatchTempFiles::getInstance()->registerFile(name);

  if (created) {
    FFirstPatch = true;
    FTempFileName = name;
    FTempFile = worker.inpFile()->getCloneWithName(ExtractFileName(name));
    if (FTempFile == nullptr || !FTempFile->openWorkFile(worker.patchTestVal())) doThisPatch = false;
    return result;
  }
  ShowPatchFailure(worker.patchTestVal(), String(kCreateFailed) + u" " + name, platform::GetLastError());
  try {
    if (cScriboLogger* logger = PatchLogger()) logger->fatal(kCreateFailed, {TVarRec(u"Dateiname=" + name)});
  } catch (...) {
    // The log is no reason to fail.
  }
  doThisPatch = false;
  return result;
}

void cQELPACreateTmpFile::releaseTempFile() {
  if (!FTempFileName.empty() && FTempFile != nullptr) {
    const String name = FTempFile->makeFullFileName();
    FTempFile.reset();
    if (FActionAfter != tfaaNone) cPatchTempFiles::getInstance()->eraseFile(name);
  }
  FTempFileName.clear();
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
  ReplaceByTempFile(worker.patchTestVal(), original, FTempFileName, fileNo, lastStep);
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
