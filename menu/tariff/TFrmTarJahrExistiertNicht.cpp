/*
 * Builds the "Tarifjahr existiert nicht" dialog on the common frame. It adds a button that starts
 * the quotation program without closing the dialog, and showDialog reports whether the user chose
 * to install anyway. Its show flag is separate from the flag of "Tarifjahr setzen".
 */
#include "menu/tariff/TFrmTarJahrExistiertNicht.h"

#include <memory>

#include "core/logging/cScribo.h"
#include "core/text/codec.h"
#include "platform/process.h"
#include "platform/qt/guard.h"
#include "platform/win/win_error.h"

using namespace platform::qt;

namespace {

bool g_showDialog = true;

}  // namespace

bool TFrmTarJahrExistiertNicht::ShowDialogFlag() { return g_showDialog; }
void TFrmTarJahrExistiertNicht::SetShowDialogFlag(bool Show) { g_showDialog = Show; }

TFrmTarJahrExistiertNicht::TFrmTarJahrExistiertNicht(TComponent* AOwner)
    : TFrmTarJahrDialog(AOwner, u"TFrmTarJahrExistiertNicht", u"Tarifjahr existiert nicht", 320, 287, g_showDialog) {
  LabTitel = AddLabel(u"LabTitel", u"Es wird empfohlen, in das Tarifjahr @ zu installieren.", 8, 34, true);
  AddLabel(u"Label1", u"Dieses Tarifjahr existiert noch nicht und sollte zuerst angelegt werden.", 48, 32);
  AddLabel(u"Label2",
           u"\"Tarifjahr anlegen\" startet das Offertprogramm. Dort wird das Tarifjahr im Menü "
           u"\"Stammdaten/Tarifjahr\" angelegt.",
           84, 48);
  AddLabel(u"Label3", u"Das Offertprogramm muss danach wieder geschlossen werden.", 136, 32);
  AddLabel(u"Label4", u"Mit \"Installieren\" wird in ein anderes Tarifjahr installiert.", 172, 32);
  // mrNone keeps the dialog open when this button is pressed; the connection below handles its
  // click instead.
  ButCreateTarifjahr = AddButton(u"ButCreateTarifjahr", u"Tarifjahr anlegen", 8, 112, mrNone);
  ButAbort = AddButton(u"ButAbort", u"Abbrechen", 124, 92, mrCancel);
  ButInstall = AddButton(u"ButInstall", u"Installieren", 220, 92, mrOk);
  ButCreateTarifjahr->SetDefault(true);
  ButAbort->SetCancel(true);
  GuardedConnect(ButCreateTarifjahr, &QPushButton::clicked, this, [this](bool) { CreateTarifjahr(); });
  Translate();
}

void TFrmTarJahrExistiertNicht::CreateTarifjahr() {
  // The path comes from the dialog's own translator, which Translate sets at the end of the
  // constructor; FQELTrans is null before that.
  const String program = FQELTrans->MiniLogin()->KvProgName();
  platform::ProcessId started = 0;
  if (!program.empty() && platform::StartProcess(UnicodeToUtf8(program), {}, std::string(), &started)) {
    // The started process is released at once, so the dialog neither waits for it nor keeps its
    // handle.
    platform::ReleaseProcess(started);
    return;
  }
  if (cScribo* root = cScribo::GetScribo())
    root->GetLogger(u"qel.install.tarifjahr")
        ->warn(program.empty() ? String(u"Kein Offertprogramm gefunden") : u"Cannot start " + program);
}

bool TFrmTarJahrExistiertNicht::showDialog(TComponent* Owner, const String& Year) {
  if (!g_showDialog) return true;
  std::unique_ptr<TFrmTarJahrExistiertNicht> dialog(CreateForm<TFrmTarJahrExistiertNicht>(Owner));
  // Only the title holds "@"; the other labels name no year.
  ReplaceYear({dialog->LabTitel}, Year);
  return dialog->ShowModal() == mrOk;
}
