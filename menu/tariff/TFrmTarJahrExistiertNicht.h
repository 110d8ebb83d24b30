// The dialog "Tarifjahr existiert nicht": the entry's tariff year is not one
// of the installation. "Tarifjahr anlegen" (the default button) starts the
// quotation program, where the year is created, and leaves the dialog open;
// "Abbrechen" (cancel) ends with 2, "Installieren" with 1.
//
// The quotation program (the dialog translator's TMiniLogin.KvProgName) is
// started by its path with no arguments: a path with blanks stays one path.
// Without one, or when it does not start, nothing visible happens (the
// failure is logged).
#pragma once

#include "menu/tariff/TFrmTarJahrDialog.h"

class TFrmTarJahrExistiertNicht : public TFrmTarJahrDialog {
 public:
  explicit TFrmTarJahrExistiertNicht(platform::qt::TComponent* AOwner = nullptr);

  // True at once when the process-wide flag is off ("Diese Meldung nicht
  // mehr anzeigen" was checked in this run). Otherwise the dialog with the year in its title, shown modally and
  // freed: true exactly when it ended with "Installieren".
  static bool showDialog(platform::qt::TComponent* Owner, const String& Year);

  // The process-wide flag (on at the start of the run).
  static bool ShowDialogFlag();
  static void SetShowDialogFlag(bool Show);

  platform::qt::TLabel* LabTitel;
  platform::qt::TButton* ButCreateTarifjahr;
  platform::qt::TButton* ButAbort;
  platform::qt::TButton* ButInstall;

 private:
  void CreateTarifjahr();
};
