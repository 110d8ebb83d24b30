#include "patcher/worker/cPatchFileWorker.h"

#include "patcher/files/cPatchFile.h"

namespace {

PatchRecord RecordOf(cPatchFile* file) {
  PatchRecord record;
  if (file == nullptr) return record;
  record.data = file->getBuffer();
  record.length = record.data != nullptr ? file->getRecLength() : 0;
  if (record.length < 0) record.length = 0;
  return record;
}

}  // namespace

cPatchFileWorker::cPatchFileWorker(String patchTestVal, std::unique_ptr<cPatchFile> inpFile,
                                   std::unique_ptr<cPatchFile> outFile)
    : FPatchTestVal(std::move(patchTestVal)), FInpFile(std::move(inpFile)), FOutFile(std::move(outFile)) {}

cPatchFileWorker::~cPatchFileWorker() = default;

PatchRecord cPatchFileWorker::inpRecord() const { return RecordOf(FInpFile.get()); }

PatchRecord cPatchFileWorker::outRecord() const { return RecordOf(FOutFile.get()); }

std::unique_ptr<cPatchFile> cPatchFileWorker::swapInpFile(std::unique_ptr<cPatchFile> file) {
  std::swap(FInpFile, file);
  return file;
}

std::unique_ptr<cPatchFile> cPatchFileWorker::swapOutFile(std::unique_ptr<cPatchFile> file) {
  std::swap(FOutFile, file);
  return file;
}

String cPatchFileWorker::curSubPath() const {
  if (FSubPathIdx < 0 || FSubPathIdx >= static_cast<int32_t>(FSubPathes.size())) return String();
  return FSubPathes[static_cast<size_t>(FSubPathIdx)];
}

ScopedPatchFileSwap::ScopedPatchFileSwap(cPatchFileWorker& worker, Side side, std::unique_ptr<cPatchFile>& file)
    : FWorker(worker), FSide(side), FOwner(file), FSwapped(true) {
  FOwner = swap(std::move(FOwner));
}

void ScopedPatchFileSwap::restore() {
  if (!FSwapped) return;
  FSwapped = false;
  FOwner = swap(std::move(FOwner));
}

std::unique_ptr<cPatchFile> ScopedPatchFileSwap::swap(std::unique_ptr<cPatchFile> file) {
  return FSide == kInput ? FWorker.swapInpFile(std::move(file)) : FWorker.swapOutFile(std::move(file));
}
