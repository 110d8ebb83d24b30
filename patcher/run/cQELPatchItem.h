// One item of a patch script: a section "Patch<n>".
//
// Keys, read in this order (names without regard to case):
//
//   TestVal    identity of the item in the done list; "DoAlways" (exact
//              case) runs on every call and is never recorded; a value the
//              done list cannot hold as a key (cPatchInfo::canRecord) is a
//              script error
//   Comment    description
//   Flags      numbers separated by ","; only the first counts: 1 skips an
//              input file that does not exist, anything else (or nothing)
//              does not
//   InpFile    file specification of the file read ("name,path,kind,len")
//   OutFile    file specification of the file written
//   Action<N>  the actions, for N = 0, 1, 2 ... up to the first missing or
//              empty one (at most Action9998)
//   Filter<N>  optional filter of action N ("type,pos,len,from,to")
//   Comment<N> description of action N
//
// The run of an item (doPatch) holds the item's claim
// (bookkeeping/cPatchItemClaim.h) from the done check to the done write, so
// another run of the same item waits and then finds it done. When the done
// list does not hold it, the notes that killed runs left in the folders of
// its input files are resolved first (patcher/replacement/LeftReplacements.h): a
// replacement finished there that was this item's last step records the
// item, which then does not run. Otherwise:
//
//   For every pass of the worker (cPatchFileWorker: sub paths, work files)
//   whose input and output are open:
//     1. with onlyExistingDBs, an input file that is not in the script's
//        list of existing files is recorded as missing (cPatchInfo) and its
//        records are skipped;
//     2. beforePatch of every action in order until one answers false (the
//        item fails);
//     3. when the records are to run: an item whose output is its input's
//        engine file itself (and that has no action 10 standing in for the
//        output or replacing the input) works on a copy of the file, which
//        takes the place of its input and output (patcher/run/InPlaceCopy.h;
//        inputReplaced of every action); a copy that cannot be had (the file
//        stays held by another program) refuses the work file;
//        then each input record through doPatch of every action in order
//        until one answers false (the item fails); when all answered true,
//        none cleared doWrite and one of them produced the output record
//        (brought bytes of an input record into it,
//        cPatchFileWorker::makeOutRecord), the output record is written; a
//        read that ends with anything but "no further record" is reported
//        ("readRec failed: <code>") and fails the item, so a damaged input
//        is never replaced by a part of it;
//     4. afterPatch of every action when the item has not failed;
//     5. cleanUpPatch of every action, always; then the copy of step 3
//        replaces the file when a record was written or deleted (the item's
//        last step when the work file is its last or failed), or is dropped.
//        A refused work file changed nothing: the run ends with EQELPatch
//        naming the reason, and the item is not recorded; only when an
//        earlier work file of the item was replaced already does the item
//        fail instead (and is recorded), so that no record is changed
//        twice.
//   After each pass: progress, messages pumped. A failed item passes no
//   further work file. The work files are closed, and the item is recorded
//   as done, also when it failed. An exception ends the run: the item is
//   not recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/lists/cList.h"
#include "core/text/text.h"
#include "patcher/actions/cQELPatchAction.h"
#include "patcher/script/cQELPatchFile.h"

class cPatchReader;
class cPatchFileWorker;
class cPStringList;

class cQELPatchItem : public cList {
 public:
  // Reads the item from the reader's current section; raises the script
  // errors of its actions.
  explicit cQELPatchItem(cPatchReader& reader);

  const String& testVal() const { return FTestVal; }
  const String& comment() const { return FComment; }
  bool skipIfInpFileDoesntExist() const { return FSkipIfInpFileDoesntExist; }
  const cQELPatchFile& inpFile() const { return *FInpFile; }
  const cQELPatchFile& outFile() const { return *FOutFile; }

  int32_t actionCount() const { return Count(); }
  cQELPatchAction* getAction(int32_t index) const { return ItemAs<cQELPatchAction>(index); }

  // Runs the item (above); existingFiles is the script's list of existing
  // input files (used with onlyExistingDBs).
  void doPatch(bool onlyExistingDBs, const cPStringList& existingFiles);
  // The worker: the input patch file from "InpFile" and the output from
  // "OutFile", both with the item's skip flag.
  std::unique_ptr<cPatchFileWorker> createPatchWorker() const;

  // Whether the done list holds the item; recording it.
  bool GetisExecuted() const;
  void SetisExecuted(bool done);

  // The lower-case full names of the item's input files (computed once).
  const std::vector<String>& getAllSourceFileNames();

 private:
  // Marks the last action 10 that replaces the input as the item's last
  // replacement, and notes whether an action 10 takes the output's place
  // or replaces the input (the item then writes nothing in place).
  void markLastReplacement();
  // Resolves the notes of killed runs in the folders of the input files.
  void finishLeftReplacements();
  // One work file (steps 1 to 5); answers whether the item failed.
  // replacedInPlace tells (and is set when) an in-place copy of the item
  // replaced its file.
  bool runWorkFile(cPatchFileWorker& worker, bool onlyExistingDBs, const cPStringList& existingFiles,
                   bool& replacedInPlace);
  // The records of the work file; answers whether the item failed.
  bool runRecords(cPatchFileWorker& worker);

  String FTestVal;
  String FComment;
  bool FSkipIfInpFileDoesntExist = false;
  bool FTempFileTakesOutput = false;
  std::unique_ptr<cQELPatchFile> FInpFile;
  std::unique_ptr<cQELPatchFile> FOutFile;
  std::optional<std::vector<String>> FSourceFileNames;
};

// The highest number of an item section and of an action key.
constexpr int32_t kMaxPatchKeyNumber = 9998;
