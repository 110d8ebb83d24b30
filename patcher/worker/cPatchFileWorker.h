// The worker of one patch item: the item's "TestVal", its current input and
// output patch files, and the sub paths (tariff years, tenants or catalogue
// folders) its files are walked over.
//
// Actions work on the worker's current records: the record buffer of the
// input file and that of the output file. Some actions put another patch
// file in place of the input or the output for a while (the second file of
// actions 5 and 8, the temporary file of action 10): swapInpFile and
// swapOutFile hand the worker a file and hand back the one it replaced, so
// ownership always lies in exactly one place; ScopedOutFileSwap undoes a
// swap also when an exception leaves the scope.
//
// This holds the state the actions use; the walk over sub paths, work files
// and records (initForFirstPatch, initForNextPatch, hasDirs) belongs to the
// item run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "patcher/worker/PatchRecord.h"

class cPatchFile;

class cPatchFileWorker {
 public:
  cPatchFileWorker(String patchTestVal, std::unique_ptr<cPatchFile> inpFile, std::unique_ptr<cPatchFile> outFile);
  virtual ~cPatchFileWorker();
  cPatchFileWorker(const cPatchFileWorker&) = delete;
  cPatchFileWorker& operator=(const cPatchFileWorker&) = delete;

  const String& patchTestVal() const { return FPatchTestVal; }
  cPatchFile* inpFile() const { return FInpFile.get(); }
  cPatchFile* outFile() const { return FOutFile.get(); }

  // The current records (no bytes when the file has no record buffer).
  PatchRecord inpRecord() const;
  PatchRecord outRecord() const;

  // Put the file in place of the input (output) and answer the one it
  // replaced.
  std::unique_ptr<cPatchFile> swapInpFile(std::unique_ptr<cPatchFile> file);
  std::unique_ptr<cPatchFile> swapOutFile(std::unique_ptr<cPatchFile> file);

  // The sub paths and the index of the current one; the current sub path is
  // the entry at the index, empty text outside the list.
  std::vector<String>& subPathes() { return FSubPathes; }
  int32_t subPathIdx() const { return FSubPathIdx; }
  void setSubPathIdx(int32_t index) { FSubPathIdx = index; }
  String curSubPath() const;

 private:
  String FPatchTestVal;
  std::unique_ptr<cPatchFile> FInpFile;
  std::unique_ptr<cPatchFile> FOutFile;
  std::vector<String> FSubPathes;
  int32_t FSubPathIdx = 0;
};

// Puts a file in place of the worker's input or output for the life of the
// scope; the destructor (or restore) swaps back and returns the file to its
// owner.
class ScopedPatchFileSwap {
 public:
  enum Side { kInput, kOutput };
  ScopedPatchFileSwap(cPatchFileWorker& worker, Side side, std::unique_ptr<cPatchFile>& file);
  ~ScopedPatchFileSwap() { restore(); }
  ScopedPatchFileSwap(const ScopedPatchFileSwap&) = delete;
  ScopedPatchFileSwap& operator=(const ScopedPatchFileSwap&) = delete;

  void restore();

 private:
  std::unique_ptr<cPatchFile> swap(std::unique_ptr<cPatchFile> file);

  cPatchFileWorker& FWorker;
  Side FSide;
  std::unique_ptr<cPatchFile>& FOwner;
  bool FSwapped;
};
