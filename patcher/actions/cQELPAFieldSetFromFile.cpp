#include "patcher/actions/cQELPAFieldSetFromFile.h"

#include "core/strings/Tokens.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/worker/cPatchFileWorker.h"

cQELPAFieldSetFromFile::cQELPAFieldSetFromFile(cPatchTokenReader& reader) : cQELPatchAction(reader) {
  const String fileToken = reader.quotable();
  int32_t pos = 1;
  FFileName = GetTokenExt(fileToken, pos, u'@', true, u';');
  FSkipIfFileDoesntExist = GetTokenExt(fileToken, pos, u'@', true, u';') == u"1";
  FFieldInpData = std::make_unique<cQELPAFieldSetDataList>(reader);
  FFieldOutData = std::make_unique<cQELPAFieldSetDataList>(reader);
}

cQELPAFieldSetFromFile::~cQELPAFieldSetFromFile() = default;

bool cQELPAFieldSetFromFile::patchRecord(cPatchFileWorker& worker, bool& doWrite) {
  cPatchFile* input = worker.inpFile();
  if (input == nullptr) return answerWithoutSecondRecord();
  if (FWorkFile == nullptr) {
    FWorkFile = input->getCloneWithName(FFileName);
    if (FWorkFile == nullptr) return answerWithoutSecondRecord();
    FWorkFile->setSkipIfInpFileDoesntExist(FSkipIfFileDoesntExist);
  }
  // Opens the second file at the worker's sub path when it is not open yet
  // (a missing file without the flag raises here).
  FWorkFile->setWorkSubPath(worker.patchTestVal(), worker.curSubPath());
  DBMSClass* second = FWorkFile->getDBFile();
  if (second == nullptr || !second->IsOpen()) return answerWithoutSecondRecord();

  // The key list writes the second file's record: it stands in for the
  // output meanwhile.
  bool keyBuilt = false;
  {
    ScopedPatchFileSwap swap(worker, ScopedPatchFileSwap::kOutput, FWorkFile);
    keyBuilt = FFieldInpData->doPatch(worker, doWrite);
  }
  if (!keyBuilt) return answerWithoutSecondRecord();

  second->Read();
  if (second->TakeLastError() != 0) return true;  // no record of that key
  return applyValues(worker, doWrite);
}

bool cQELPAFieldSetFromFile::applyValues(cPatchFileWorker& worker, bool& doWrite) {
  ScopedPatchFileSwap swap(worker, ScopedPatchFileSwap::kInput, FWorkFile);
  return FFieldOutData->doPatch(worker, doWrite);
}

bool cQELPAFSetFrFilIfRecDa::applyValues(cPatchFileWorker& worker, bool& doWrite) {
  return FFieldOutData->doPatch(worker, doWrite);
}

bool cQELPAFieldSetFromFile::cleanUpPatch(cPatchFileWorker& /*worker*/, bool /*failed*/) {
  if (FWorkFile != nullptr) FWorkFile->freeDBFile();
  FWorkFile.reset();
  return true;
}
