// The dialog "Tarifjahr setzen": the entry's tariff year exists but is not
// the user's current one. "Tarifjahr setzen" (the default button) ends with
// 4, "Abbrechen" (cancel) with 2, "Installieren" (keeps the current year)
// with 1.
#pragma once

#include "menu/tariff/TFrmTarJahrDialog.h"

class TFrmSetTarJahr : public TFrmTarJahrDialog {
 public:
  explicit TFrmSetTarJahr(platform::qt::TComponent* AOwner = nullptr);

  // 1 at once when the process-wide flag is off. Otherwise the dialog with
  // the year in its three labels, shown modally and freed; its result.
  static int showDialog(platform::qt::TComponent* Owner, const String& Year);

  static bool ShowDialogFlag();
  static void SetShowDialogFlag(bool Show);

  platform::qt::TLabel* LabTarJahrTit;
  platform::qt::TLabel* LabTarInfo;
  platform::qt::TLabel* LabSetInfo;
  platform::qt::TButton* ButSetTarifjahr;
  platform::qt::TButton* ButAbort;
  platform::qt::TButton* ButInstall;
};
