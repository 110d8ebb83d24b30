// The ini-entry check ("Ini-Eintrag-Existenz prüfen", block id 2; own data:
// byte FExistCheck, the file-names block FFileName (the ini files), texts
// FIniSection, FIniKey, FValue). Nothing with secNone; otherwise for each ini
// file the value of FIniKey in FIniSection is read through the profile
// functions (platform/win/profile.h: an absent file, section or key gives the
// empty text; one pair of enclosing quotes is dropped) and compared exactly,
// case regarded, with FValue: secMustExist passes when equal
// ("ErrorIniValDoesNotExist"), secDontExist when not ("ErrorIniValAlreadySet").
// The texts put in "@1" the file, "@2" the section, "@3" the key, "@4"
// FValue, "@5" the value found. Any other value reports nothing.
#pragma once

#include <cstdint>

#include "menu/checks/TSetupExistCheck.h"
#include "menu/checks/cSetupFileName.h"
#include "menu/checks/cSetupInstallCheck.h"

class cSetupInstChkIniEntryExists : public cSetupInstallCheck {
 public:
  // The longest value read (the buffer of the profile function, terminator
  // included).
  static constexpr uint32_t kValueBufferSize = 2048;

  cSetupInstChkIniEntryExists();
  void check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;

  uint8_t FExistCheck = secNone;
  cSetupFileName FFileName;
  String FIniSection;
  String FIniKey;
  String FValue;

 private:
  String readValue(const String& iniFile) const;
};
