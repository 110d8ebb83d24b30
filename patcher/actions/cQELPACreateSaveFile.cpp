/*
 * Before a work file's records, saves copies of the input file, the output file, or both,
 * according to the script's save kind. The result decides whether the work file is patched at all.
 */
#include "patcher/actions/cQELPACreateSaveFile.h"

#include "patcher/files/cPatchFile.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/worker/cPatchFileWorker.h"

cQELPACreateSaveFile::cQELPACreateSaveFile(cPatchTokenReader& reader)
    : cQELPatchAction(reader),
      FSaveFiles(static_cast<TSaveFileSaveTypes>(reader.number())),
      FSaveDest(static_cast<TQELPatchPathes>(reader.number())) {}

bool cQELPACreateSaveFile::beforePatch(cPatchFileWorker& worker, bool& doThisPatch) {
  if (!doThisPatch) return true;
  bool saved = true;
  if (FSaveFiles == sfstSourceFile || FSaveFiles == ststBoth)
    saved = worker.inpFile() != nullptr && worker.inpFile()->createSaveFile(worker.patchTestVal(), FSaveDest);
  // The output is copied only if the input copy succeeded or was not requested. A missing file
  // counts as a failed copy.
  if (saved && (FSaveFiles == sfstDestFile || FSaveFiles == ststBoth))
    saved = worker.outFile() != nullptr && worker.outFile()->createSaveFile(worker.patchTestVal(), FSaveDest);
  doThisPatch = saved;
  return saved;
}
