#include "patcher/run/cQELPatch.h"

#include "core/strings/Conversions.h"
#include "patcher/script/cPatchReader.h"
#include "patcher/replacement/cPatchTempFiles.h"
#include "patcher/worker/PatchProgress.h"

namespace {

// Closes the progress window when the run ends, also by an exception.
class ProgressDone {
 public:
  ProgressDone() = default;
  ~ProgressDone() {
    try {
      PatchProgress::done();
    } catch (...) {
      // Closing a window is no reason to fail.
    }
  }
  ProgressDone(const ProgressDone&) = delete;
  ProgressDone& operator=(const ProgressDone&) = delete;
};

}  // namespace

cQELPatch::cQELPatch(const String& patchFileName) : FPatchFileName(patchFileName) {
  cPatchReader reader(patchFileName);
  for (int32_t n = 0; n <= kMaxPatchKeyNumber; ++n) {
    reader.setSection(u"Patch" + IntToString(n));
    if (!reader.hasDataInSection()) break;
    Add(new cQELPatchEle(std::make_unique<cQELPatchItem>(reader)));
  }
}

void cQELPatch::doPatch(bool onlyExistingDBs, const cPStringList& existingFiles) {
  ProgressDone done;
  PatchProgress::initPatches(itemCount());
  try {
    for (int32_t i = 0; i < itemCount(); ++i) {
      getItem(i)->doPatch(onlyExistingDBs, existingFiles);
      PatchProgress::incPatches();
    }
  } catch (...) {
    // A run that an item's failure ends erases its temporary files too (a
    // replacement whose undo failed is taken back with them).
    cPatchTempFiles::getInstance()->eraseAllFiles();
    throw;
  }
  cPatchTempFiles::getInstance()->eraseAllFiles();
}

void cQELPatch::writeAllPatchDones() {
  for (int32_t i = 0; i < itemCount(); ++i) getItem(i)->SetisExecuted(true);
}
