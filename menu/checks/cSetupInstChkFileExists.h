// The file-existence check ("Dateiexistenz prüfen", block id 2; own data:
// byte FExistCheck, the file-names block FFileName). Nothing with secNone;
// otherwise each file of the list is tested (links followed, a folder is no
// file): secMustExist passes when it exists ("ErrorFileExistsNot"),
// secDontExist when it does not ("ErrorFileExists"); "@" = the file. Any
// other value reports nothing. Each file reports, so a later failure's text
// replaces an earlier one.
#pragma once

#include <cstdint>

#include "menu/checks/TSetupExistCheck.h"
#include "menu/checks/cSetupFileName.h"
#include "menu/checks/cSetupInstallCheck.h"

class cSetupInstChkFileExists : public cSetupInstallCheck {
 public:
  cSetupInstChkFileExists();
  void check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;

  uint8_t FExistCheck = secNone;
  cSetupFileName FFileName;
};
