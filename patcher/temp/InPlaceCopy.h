// The copy that an item changing its input's engine file in place works on.
//
// An item whose output is its input's current file (path type 5) and an
// engine file changes that file's records where they are. A run killed
// half way through such an item would leave some records changed and
// others not, and the next run would change the first ones a second time.
// So the item works on a copy, as a rebuilding item does:
//
//   1. Before the records of a work file run, both work files are closed
//      and the input file (data file and index) is copied to the first free
//      numbered name beside it (cPatchTempFiles::freeName), registered
//      first, so that its note (phase Filling) is on disk before the copy
//      is: a run killed from here until the moves leaves a note whose
//      resolution deletes the copy, and the original is untouched. The copy
//      keeps the original's owner and group (as far as this user may give
//      them). The input is opened again; the copy, opened as a clone of the
//      input, stands in for the output, so every record the item writes
//      goes into the copy.
//   2. After the work file (its records ran, whether it failed or not: what
//      was written stays written, as it would in place), the output is put
//      back, the files are closed and the copy replaces the original by the
//      four moves of a rebuild (patcher/temp/TempFileReplacement.h). The
//      last work file's replacement is the item's last step: it records
//      the item before its note goes (and a later run that finishes it
//      after a kill records it), so the item never runs again on the
//      changed file.
//
// So a run killed anywhere leaves the file either wholly changed or not at
// all, and the next run finishes or repeats the whole work file: every
// record is changed exactly once. An item with more work files (wildcards,
// tariff years) repeats those already replaced when it is killed before its
// last one, as a rebuilding item does.
//
// When the original cannot be moved now (another program holds its data
// file or index without delete sharing) or the copy cannot be made, the
// item changes the file in place, as before. An exception during the work
// file discards the copy (the original stays as it was).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/text/text.h"
#include "patcher/worker/cPatchFileWorker.h"

class cPatchFile;

class cPatchInPlaceCopy {
 public:
  // Whether the worker's output is its input's current engine file itself.
  static bool changesInputInPlace(cPatchFileWorker& worker);

  // Step 1 (both work files open on the original).
  explicit cPatchInPlaceCopy(cPatchFileWorker& worker);
  // Discards a copy that did not replace the original.
  ~cPatchInPlaceCopy();
  cPatchInPlaceCopy(const cPatchInPlaceCopy&) = delete;
  cPatchInPlaceCopy& operator=(const cPatchInPlaceCopy&) = delete;

  // Whether the output writes into a copy.
  bool active() const { return FSwap.has_value(); }
  // Step 2.
  void replaceOriginal(bool lastStep);

 private:
  bool makeCopy();
  void discard();

  cPatchFileWorker& FWorker;
  String FOriginal;
  String FTemp;
  int32_t FFileNo = 0;
  std::unique_ptr<cPatchFile> FCopy;
  std::optional<ScopedPatchFileSwap> FSwap;
};
