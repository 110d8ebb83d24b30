/*
 * Builds the "Tarifjahr setzen" dialog on the common tariff-year frame and shows it with the year
 * filled in. A file-level flag, tied to the frame's check box, lets later calls in the same run
 * skip the dialog.
 */
#include "menu/tariff/TFrmSetTarJahr.h"

#include <memory>

using namespace platform::qt;

namespace {

bool g_showDialog = true;

}  // namespace

bool TFrmSetTarJahr::ShowDialogFlag() { return g_showDialog; }
void TFrmSetTarJahr::SetShowDialogFlag(bool Show) { g_showDialog = Show; }

TFrmSetTarJahr::TFrmSetTarJahr(TComponent* AOwner)
    : TFrmTarJahrDialog(AOwner, u"TFrmSetTarJahr", u"Tarifjahr setzen", 321, 233, g_showDialog) {
  LabTarJahrTit = AddLabel(u"LabTarJahrTit", u"Es wird empfohlen, in das Tarifjahr @ zu installieren.", 8, 34, true);
  LabTarInfo = AddLabel(u"LabTarInfo", u"Das aktuelle Tarifjahr ist nicht das Tarifjahr @.", 46, 32);
  LabSetInfo = AddLabel(u"LabSetInfo",
                        u"\"Tarifjahr setzen\" macht das Tarifjahr @ zum aktuellen, damit die Daten dort "
                        u"installiert werden.",
                        80, 48);
  AddLabel(u"Label4", u"Mit \"Installieren\" bleibt das aktuelle Tarifjahr gesetzt.", 130, 32);
  ButSetTarifjahr = AddButton(u"ButSetTarifjahr", u"Tarifjahr setzen", 8, 112, mrRetry);
  ButAbort = AddButton(u"ButAbort", u"Abbrechen", 124, 92, mrCancel);
  ButInstall = AddButton(u"ButInstall", u"Installieren", 221, 92, mrOk);
  ButSetTarifjahr->SetDefault(true);
  ButAbort->SetCancel(true);
  Translate();
}

int TFrmSetTarJahr::showDialog(TComponent* Owner, const String& Year) {
  if (!g_showDialog) return mrOk;
  std::unique_ptr<TFrmSetTarJahr> dialog(CreateForm<TFrmSetTarJahr>(Owner));
  // The "@" marks are replaced after the constructor has translated the texts, so a translated
  // text must still hold "@" for the year to show.
  ReplaceYear({dialog->LabTarJahrTit, dialog->LabTarInfo, dialog->LabSetInfo}, Year);
  return dialog->ShowModal();
}
