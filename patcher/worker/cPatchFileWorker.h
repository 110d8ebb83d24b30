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
// The walk over sub paths and work files (the item run drives it, record
// by record in between):
//
//   initForFirstPatch  loads the sub paths for the input's and the output's
//                      path types (an output that follows the input counts
//                      with the input's), index 0; when one of the two types
//                      needs sub paths, progress: number of directories;
//                      then opens the work files of the current sub path.
//   initForNextPatch   the next input file of the same sub path (wildcard
//                      names; the output advances too, staying on its last
//                      name), else the next sub path when the item walks
//                      sub paths; false when nothing is left.
//   hasDirs            true for the first pass, then while the index lies
//                      inside the sub paths and the item walks them.
//
// Opening the work files of a sub path: the input's initWorkFile at the
// current sub path (empty text outside the list); when the input is open,
// the output's; when both are open, progress: number of files (the input's
// names) and number of records (the input's count). Answers whether both
// are open. An input whose file is missing with the skip flag set is not
// opened and passed over without a report.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "patcher/script/PatchTypes.h"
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
  // The engine file number of the input; -1 when it is no engine file.
  int32_t inputFileNo() const;

  // The current records (no bytes when the file has no record buffer).
  // The output record is for actions to write into. The item run writes a
  // record only when an action of its pass produced one: an action that
  // brings bytes of the input record into it (copies, field moves, values
  // from a second file) asks for it with makeOutRecord, one that only sets
  // bits or fields with outRecord, which produces nothing. So an item
  // whose actions only change the input, or only set fields of a record
  // that no action made, writes no record. While another file stands in
  // for the output (ScopedPatchFileSwap), what is written there produces
  // nothing.
  PatchRecord inpRecord() const;
  PatchRecord outRecord() const;
  PatchRecord makeOutRecord();
  bool outputProduced() const { return FOutputProduced; }
  void setOutputProduced(bool value) { FOutputProduced = value; }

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

  // The walk (above).
  bool initForFirstPatch();
  bool initForNextPatch();
  bool hasDirs() const;
  // Whether no further work file can follow the current one: the input has
  // no further listed name and no further sub path is walked.
  bool isLastWorkFile();
  // Whether the item walks sub paths (one of its path types needs them).
  bool walksSubPathes() const;

  // The lower-case full names of the input files the item would open: per
  // sub path when the input's path type needs them, else those of the
  // first (or, without sub paths, of the input's own sub path).
  void getAllSourceFileNames(std::vector<String>& list);

  // Whether the records of the current work file ran (the item run sets it
  // after beforePatch; action 10 replaces the input only when they did).
  bool recordsRun() const { return FRecordsRun; }
  void setRecordsRun(bool value) { FRecordsRun = value; }
  // Whether a record of the current work file was written or deleted (the
  // item run clears it before the records and notes each write, action 6
  // each delete): the copy an in-place item worked on replaces the file
  // only when it did.
  bool recordsChanged() const { return FRecordsChanged; }
  void setRecordsChanged(bool value) { FRecordsChanged = value; }

 private:
  bool openWorkFiles();
  TQELPatchPathes inpPathType() const;
  TQELPatchPathes outPathType() const;

  String FPatchTestVal;
  std::unique_ptr<cPatchFile> FInpFile;
  std::unique_ptr<cPatchFile> FOutFile;
  std::vector<String> FSubPathes;
  int32_t FSubPathIdx = 0;
  bool FRecordsRun = false;
  bool FRecordsChanged = false;
  bool FOutputProduced = false;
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
  bool FOutputProduced;
};
