/*
 * Compares installed files with a reference by write time or by version and, when one matches,
 * passes with set-when-passing, which is what lets a suggestion run succeed. check filters by
 * recommendation and entry, makeReference builds the reference object, and compareFile reads one
 * file's date or version and hands it, with the run state, to the reference. Own data are written
 * and read in one fixed order, the later fields depending on the block version. check itself only
 * ever reports passes.
 */
#include "menu/checks/cSetupInstChkVersDate.h"

#include "core/base/StringList.h"
#include "core/text/codec.h"
#include "menu/checks/SSIVStandReader.h"
#include "menu/checks/SetupCheckKinds.h"
#include "menu/checks/SetupFiles.h"
#include "menu/checks/cFileListFiles.h"
#include "menu/checks/cRefValueData.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"

cSetupInstChkVersDate::cSetupInstChkVersDate()
    : cSetupInstallCheck(SetupCheckKinds::kVersDate.name, SetupCheckKinds::kVersDate.blockId,
                         SetupCheckKinds::kVersDate.blockVersion) {}

std::unique_ptr<cSetupInstallCheck> cSetupInstChkVersDate::clone() const {
  auto copy = std::make_unique<cSetupInstChkVersDate>();
  copy->assignBase(*this);
  copy->FReccomendation = FReccomendation;
  copy->FRefValueTyp = FRefValueTyp;
  copy->FRefValue = FRefValue;
  copy->FDestName = FDestName;
  copy->FDestFileTyp = FDestFileTyp;
  copy->FCompareType = FCompareType;
  return copy;
}

void cSetupInstChkVersDate::writeOwnData(cStreamIO& stream) const {
  stream.writeByte(FReccomendation);
  stream.writeByte(FRefValueTyp);
  stream.writeStr(FRefValue);
  FDestName.saveToStream(stream);
  stream.writeInt(FDestFileTyp);
  stream.writeInt(FCompareType);
}

// Must mirror writeOwnData field for field; FDestFileTyp exists only from block version 2 and
// FCompareType from 3, so older blocks give sftNormal and 0.
void cSetupInstChkVersDate::readOwnData(cStreamIO& stream) {
  FReccomendation = stream.readByte();
  FRefValueTyp = stream.readByte();
  FRefValue = stream.readStr();
  FDestName.loadFromStream(stream);
  FDestFileTyp = stream.readDependedInt(2, sftNormal);
  FCompareType = stream.readDependedInt(3, 0);
}

void cSetupInstChkVersDate::check(cSetupInstallCheckList&, cSetupInstallCheckData& data) {
  // srAlways needs neither files nor an entry: it passes at once.
  if (FReccomendation == srAlways) {
    data.setCheckResult(true, String(), true);
    return;
  }
  if (FReccomendation != srByDate && FReccomendation != srByVersion) return;
  if (data.FMenuItem == nullptr) return;
  std::unique_ptr<cRefValueData> reference = makeReference(data);
  // Without a reference the check reports nothing, so the run's outcome stays as it was.
  if (!reference) return;
  TStringList files;
  FDestName.fillFileNames(data, files);
  for (int32_t i = 0; i < files.Count(); ++i) {
    // Missing files are skipped; only a file that exists and compares successfully ends the loop,
    // and if none does, nothing is reported.
    if (!SetupFileExists(files.Strings(i))) continue;
    if (compareFile(files.Strings(i), *reference, data)) {
      data.setCheckResult(true, String(), true);
      return;
    }
  }
}

std::unique_ptr<cRefValueData> cSetupInstChkVersDate::makeReference(cSetupInstallCheckData& data) const {
  switch (FRefValueTyp) {
    case srtSetupRefFile: {
      if (data.FFileListFiles == nullptr) return nullptr;
      // The setup's file list is looked up through the shared cFileListFiles by the names derived
      // from the entry's program path.
      cFileListFile* list = data.FFileListFiles->getFileData(data.getFileListFileName(),
                                                             data.getFullFileListFileName(), true);
      return std::make_unique<cRefFileList>(list);
    }
    case srtFile:
      return std::make_unique<cRefFile>(static_cast<TSetupRecommendation>(FReccomendation), FRefValue,
                                        data.FFileListFiles);
    case srtValue: return std::make_unique<cRefValue>(FRefValue);
    default: return nullptr;
  }
}

bool cSetupInstChkVersDate::compareFile(const String& fileName, cRefValueData& reference,
                                        cSetupInstallCheckData& data) const {
  if (FReccomendation == srByDate) {
    TDateTime written = 0;
    if (!SetupFileWriteTime(fileName, written)) return false;
    return reference.compareDate(data, FCompareType, written);
  }
  if (FDestFileTyp == sftStaDatSSIVStand) {
    uint16_t stand = 0;
    if (!ReadSSIVStandVersion(fileName, stand)) return false;
    // The table value becomes the major part, e.g. 412 is compared as version 412.0.0.0.
    return reference.compareVersion(cFileVersion(stand, 0, 0, 0), data, FCompareType);
  }
  cFileVersion installed;
  installed.Read(fileName);
  return reference.compareVersion(installed, data, FCompareType);
}
