/*
 * Compares an ini entry in each listed file with FValue and reports once per file. secMustExist
 * fails when the value read differs, secDontExist when it is equal; both failure texts number five
 * fields. The section and key go to the platform's private-profile read in the ANSI code page, and
 * the answer comes back from it. clone and the own-data pair carry the same fields, read back in
 * the order they are written.
 */
#include "menu/checks/cSetupInstChkIniEntryExists.h"

#include "core/base/StringList.h"
#include "core/text/codec.h"
#include "menu/checks/CheckMessages.h"
#include "menu/checks/SetupCheckKinds.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"
#include "platform/win/profile.h"

cSetupInstChkIniEntryExists::cSetupInstChkIniEntryExists()
    : cSetupInstallCheck(SetupCheckKinds::kIniEntryExists.name, SetupCheckKinds::kIniEntryExists.blockId,
                         SetupCheckKinds::kIniEntryExists.blockVersion) {}

String cSetupInstChkIniEntryExists::readValue(const String& iniFile) const {
  // The empty default is what a missing file, section or key reads as; with an empty FValue,
  // secMustExist then passes and secDontExist fails.
  return AnsiToUnicode(platform::ReadPrivateProfileString(UnicodeToUtf8(iniFile), UnicodeToAnsi(FIniSection),
                                                          UnicodeToAnsi(FIniKey), std::string(), kValueBufferSize));
}

void cSetupInstChkIniEntryExists::check(cSetupInstallCheckList&, cSetupInstallCheckData& data) {
  // Any other mode, secNone included, reports nothing.
  if (FExistCheck != secMustExist && FExistCheck != secDontExist) return;
  TStringList files;
  FFileName.fillFileNames(data, files);
  for (int32_t i = 0; i < files.Count(); ++i) {
    const String& file = files.Strings(i);
    const String found = readValue(file);
    // Exact comparison of the whole text: case and spaces count.
    const bool equal = found == FValue;
    if (FExistCheck == secMustExist && !equal)
      data.setCheckResult(false,
                          CheckMessageNumbered(MenuMessages::ErrorIniValDoesNotExist,
                                               {file, FIniSection, FIniKey, FValue, found}),
                          false);
    else if (FExistCheck == secDontExist && equal)
      data.setCheckResult(
          false, CheckMessageNumbered(MenuMessages::ErrorIniValAlreadySet, {file, FIniSection, FIniKey, FValue, found}),
          false);
    else
      data.setCheckResult(true, String(), false);
  }
}

std::unique_ptr<cSetupInstallCheck> cSetupInstChkIniEntryExists::clone() const {
  auto copy = std::make_unique<cSetupInstChkIniEntryExists>();
  copy->assignBase(*this);
  copy->FExistCheck = FExistCheck;
  copy->FFileName = FFileName;
  copy->FIniSection = FIniSection;
  copy->FIniKey = FIniKey;
  copy->FValue = FValue;
  return copy;
}

void cSetupInstChkIniEntryExists::writeOwnData(cStreamIO& stream) const {
  stream.writeByte(FExistCheck);
  FFileName.saveToStream(stream);
  stream.writeStr(FIniSection);
  stream.writeStr(FIniKey);
  stream.writeStr(FValue);
}

void cSetupInstChkIniEntryExists::readOwnData(cStreamIO& stream) {
  // Same order as writeOwnData: mode byte, names block, section, key, value.
  FExistCheck = stream.readByte();
  FFileName.loadFromStream(stream);
  FIniSection = stream.readStr();
  FIniKey = stream.readStr();
  FValue = stream.readStr();
}
