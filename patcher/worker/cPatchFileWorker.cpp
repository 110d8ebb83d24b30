#include "patcher/worker/cPatchFileWorker.h"

#include "patcher/files/cPatchFile.h"
#include "patcher/files/cQELPatchPathes.h"
#include "patcher/worker/PatchProgress.h"

namespace {

PatchRecord RecordOf(cPatchFile* file) {
  PatchRecord record;
  // A missing file or buffer gives an empty view, and a negative record length becomes 0, so
  // fits() refuses every range longer than 0 on it.
  if (file == nullptr) return record;
  record.data = file->getBuffer();
  record.length = record.data != nullptr ? file->getRecLength() : 0;
  if (record.length < 0) record.length = 0;
  return record;
}

}  // namespace

int32_t cPatchFileWorker::inputFileNo() const {
  // -1 when there is no input or engine file; after the lookup, TakeLastError is called whatever
  // it answered.
  DBMSClass* input = FInpFile != nullptr ? FInpFile->getDBFile() : nullptr;
  if (input == nullptr) return -1;
  const int32_t number = input->GetFileNo();
  input->TakeLastError();
  return number;
}

cPatchFileWorker::cPatchFileWorker(String patchTestVal, std::unique_ptr<cPatchFile> inpFile,
                                   std::unique_ptr<cPatchFile> outFile)
    : FPatchTestVal(std::move(patchTestVal)), FInpFile(std::move(inpFile)), FOutFile(std::move(outFile)) {}

cPatchFileWorker::~cPatchFileWorker() = default;

PatchRecord cPatchFileWorker::inpRecord() const { return RecordOf(FInpFile.get()); }

PatchRecord cPatchFileWorker::outRecord() const { return RecordOf(FOutFile.get()); }

PatchRecord cPatchFileWorker::makeOutRecord() {
  FOutputProduced = true;
  return RecordOf(FOutFile.get());
}

std::unique_ptr<cPatchFile> cPatchFileWorker::swapInpFile(std::unique_ptr<cPatchFile> file) {
  // The file that was in place goes back to the caller, who now owns it.
  std::swap(FInpFile, file);
  return file;
}

std::unique_ptr<cPatchFile> cPatchFileWorker::swapOutFile(std::unique_ptr<cPatchFile> file) {
  std::swap(FOutFile, file);
  return file;
}

String cPatchFileWorker::curSubPath() const {
  // An index out of range gives the empty sub path, the same as a walk without sub paths.
  if (FSubPathIdx < 0 || FSubPathIdx >= static_cast<int32_t>(FSubPathes.size())) return String();
  return FSubPathes[static_cast<size_t>(FSubPathIdx)];
}

// ---- The walk ------------------------------------------------------------------

TQELPatchPathes cPatchFileWorker::inpPathType() const { return FInpFile->orgPathType(); }

TQELPatchPathes cPatchFileWorker::outPathType() const { return FOutFile->orgPathType(); }

bool cPatchFileWorker::walksSubPathes() const {
  return cQELPatchPathes::needSubPath(inpPathType()) || cQELPatchPathes::needSubPath(outPathType());
}

bool cPatchFileWorker::initForFirstPatch() {
  cQELPatchPathes::loadSubPathes(inpPathType(), outPathType(), FSubPathes);
  // Index 0 is the first sub path, or the empty one when none were loaded.
  FSubPathIdx = 0;
  if (walksSubPathes()) PatchProgress::initDirs(static_cast<int32_t>(FSubPathes.size()));
  return openWorkFiles();
}

bool cPatchFileWorker::openWorkFiles() {
  const String subPath = curSubPath();
  if (!FInpFile->initWorkFile(FPatchTestVal, subPath)) return false;
  if (!FOutFile->initWorkFile(FPatchTestVal, subPath)) return false;
  PatchProgress::initFiles(static_cast<int32_t>(FInpFile->GetfileNames().fileNames().size()));
  PatchProgress::initRecords(FInpFile->getRecCount());
  return true;
}

bool cPatchFileWorker::initForNextPatch() {
  // The input advances first and the output follows it. When the input has no file left, the next
  // sub path opens; with 3 sub paths, index 3 ends the walk.
  if (FInpFile->incWorkFile(FPatchTestVal, false)) {
    PatchProgress::incFiles();
    PatchProgress::initRecords(FInpFile->getRecCount());
    return FOutFile->incWorkFile(FPatchTestVal, true);
  }
  ++FSubPathIdx;
  PatchProgress::incDirs();
  if (hasDirs()) return openWorkFiles();
  return false;
}

bool cPatchFileWorker::hasDirs() const {
  // Index 0 always counts, so a walk without sub paths runs once; after that it counts only while
  // sub paths are walked.
  if (FSubPathIdx == 0) return true;
  return FSubPathIdx < static_cast<int32_t>(FSubPathes.size()) && walksSubPathes();
}

bool cPatchFileWorker::isLastWorkFile() {
  cPatchFileNames& names = FInpFile->GetfileNames();
  // For example, input file 2 of 2 (index 1) in sub path 3 of 3 is the last; without a sub path
  // walk, the file names alone decide.
  if (names.fileNameIdx() + 1 < static_cast<int32_t>(names.fileNames().size())) return false;
  return !walksSubPathes() || FSubPathIdx + 1 >= static_cast<int32_t>(FSubPathes.size());
}

void cPatchFileWorker::getAllSourceFileNames(std::vector<String>& list) {
  list.clear();
  cQELPatchPathes::loadSubPathes(inpPathType(), outPathType(), FSubPathes);
  const bool inputNeedsSubPath = cQELPatchPathes::needSubPath(inpPathType());
  cPatchFileNames& names = FInpFile->GetfileNames();
  // When neither side has sub paths, the names come from the empty sub path; when only the output
  // needs them, the input's names come from the first sub path alone.
  if (FSubPathes.empty() && !inputNeedsSubPath) {
    names.getFileNamesOfSubPath(String(), list);
    return;
  }
  for (const String& subPath : FSubPathes) {
    names.getFileNamesOfSubPath(subPath, list);
    if (!inputNeedsSubPath) break;
  }
}

ScopedPatchFileSwap::ScopedPatchFileSwap(cPatchFileWorker& worker, Side side, std::unique_ptr<cPatchFile>& file)
    : FWorker(worker), FSide(side), FOwner(file), FSwapped(true), FOutputProduced(worker.outputProduced()) {
  FOwner = swap(std::move(FOwner));
}

void ScopedPatchFileSwap::restore() {
  if (!FSwapped) return;
  FSwapped = false;
  FOwner = swap(std::move(FOwner));
  // What was written into a stand-in for the output is no output record.
  if (FSide == kOutput) FWorker.setOutputProduced(FOutputProduced);
}

std::unique_ptr<cPatchFile> ScopedPatchFileSwap::swap(std::unique_ptr<cPatchFile> file) {
  return FSide == kInput ? FWorker.swapInpFile(std::move(file)) : FWorker.swapOutFile(std::move(file));
}
