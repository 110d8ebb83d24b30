/*
 * Tests each listed file for presence or absence, as FExistCheck asks, and reports one result per
 * file. clone and the own-data pair carry the mode and the file-name block, read back in the order
 * they are written.
 */
#include "menu/checks/cSetupInstChkFileExists.h"

#include "core/base/StringList.h"
#include "menu/checks/CheckMessages.h"
#include "menu/checks/SetupCheckKinds.h"
#include "menu/checks/SetupFiles.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"

cSetupInstChkFileExists::cSetupInstChkFileExists()
    : cSetupInstallCheck(SetupCheckKinds::kFileExists.name, SetupCheckKinds::kFileExists.blockId,
                         SetupCheckKinds::kFileExists.blockVersion) {}

void cSetupInstChkFileExists::check(cSetupInstallCheckList&, cSetupInstallCheckData& data) {
  // Leaving early skips building the file list.
  if (FExistCheck == secNone) return;
  TStringList files;
  // An empty name list reports nothing at all, so the check then neither passes nor fails.
  FFileName.fillFileNames(data, files);
  for (int32_t i = 0; i < files.Count(); ++i) {
    const String& file = files.Strings(i);
    const bool exists = SetupFileExists(file);
    if (FExistCheck == secMustExist)
      data.setCheckResult(exists, exists ? String() : CheckMessage(MenuMessages::ErrorFileExistsNot, file), false);
    else if (FExistCheck == secDontExist)
      data.setCheckResult(!exists, exists ? CheckMessage(MenuMessages::ErrorFileExists, file) : String(), false);
  }
}

std::unique_ptr<cSetupInstallCheck> cSetupInstChkFileExists::clone() const {
  auto copy = std::make_unique<cSetupInstChkFileExists>();
  copy->assignBase(*this);
  copy->FExistCheck = FExistCheck;
  copy->FFileName = FFileName;
  return copy;
}

void cSetupInstChkFileExists::writeOwnData(cStreamIO& stream) const {
  stream.writeByte(FExistCheck);
  FFileName.saveToStream(stream);
}

void cSetupInstChkFileExists::readOwnData(cStreamIO& stream) {
  // Same order as writeOwnData: the mode byte, then the names block.
  FExistCheck = stream.readByte();
  FFileName.loadFromStream(stream);
}
