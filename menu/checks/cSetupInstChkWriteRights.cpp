/*
 * Tests write access for the files named by FFileName, or for their folder when the list is empty,
 * reporting a pass or a failure for each tested name. checkFile handles one name: an existing file
 * must be modifiable, a missing one must be creatable. probeFolder tries temporary names until one
 * can be created. Passes never use set-when-passing, so this check can fail a run but never makes
 * a suggestion run succeed.
 */
#include "menu/checks/cSetupInstChkWriteRights.h"

#include "core/base/StringList.h"
#include "core/strings/Conversions.h"
#include "menu/checks/CheckMessages.h"
#include "menu/checks/SetupCheckKinds.h"
#include "menu/checks/SetupFiles.h"
#include "menu/checks/cSetupInstallCheckData.h"

cSetupInstChkWriteRights::cSetupInstChkWriteRights()
    : cSetupInstallCheck(SetupCheckKinds::kWriteRights.name, SetupCheckKinds::kWriteRights.blockId,
                         SetupCheckKinds::kWriteRights.blockVersion) {}

void cSetupInstChkWriteRights::check(cSetupInstallCheckList&, cSetupInstallCheckData& data) {
  TStringList files;
  FFileName.fillFileNames(data, files);
  if (files.Count() == 0) {
    probeFolder(data);
    return;
  }
  // Every file reports, so after several failures the error text names the last failing file.
  for (int32_t i = 0; i < files.Count(); ++i) checkFile(files.Strings(i), data);
}

void cSetupInstChkWriteRights::checkFile(const String& fileName, cSetupInstallCheckData& data) const {
  if (SetupFileExists(fileName)) {
    if (SetupFileCanBeModified(fileName))
      data.setCheckResult(true, String(), false);
    else
      data.setCheckResult(false, CheckMessage(MenuMessages::QELCannotModifyFile, fileName), false);
    return;
  }
  // A missing file is created and removed again; only kCreated counts as a pass, so a name that
  // appeared meanwhile also fails here.
  if (SetupCreateAndDeleteFile(fileName) == TSetupCreateResult::kCreated)
    data.setCheckResult(true, String(), false);
  else
    data.setCheckResult(false, CheckMessage(MenuMessages::QELCannotCreateFile, fileName), false);
}

void cSetupInstChkWriteRights::probeFolder(cSetupInstallCheckData& data) const {
  for (int32_t n = 0;; ++n) {
    const String probe = FFileName.makeFileName(data, u"check" + IntToString(n) + u".tmp");
    // An existing name is skipped without touching it; e.g. with check0.tmp and check1.tmp
    // present, check2.tmp is probed.
    if (SetupFileExists(probe)) continue;
    switch (SetupCreateAndDeleteFile(probe)) {
      case TSetupCreateResult::kExists: continue;  // taken since the test
      case TSetupCreateResult::kCreated: data.setCheckResult(true, String(), false); return;
      case TSetupCreateResult::kFailed:
        data.setCheckResult(false, CheckMessage(MenuMessages::QELCannotCreateFile, probe), false);
        return;
    }
  }
}

std::unique_ptr<cSetupInstallCheck> cSetupInstChkWriteRights::clone() const {
  auto copy = std::make_unique<cSetupInstChkWriteRights>();
  copy->assignBase(*this);
  copy->FFileName = FFileName;
  return copy;
}

void cSetupInstChkWriteRights::writeOwnData(cStreamIO& stream) const { FFileName.saveToStream(stream); }

void cSetupInstChkWriteRights::readOwnData(cStreamIO& stream) { FFileName.loadFromStream(stream); }
