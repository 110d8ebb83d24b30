/*
 * Builds the expert-mode password dialog in code, with fixed geometry and German texts, and
 * attaches a translator last. The captions are then read from [TFrmExpertPassword-<language>] of
 * "menu.ini", with the German texts as defaults. showDialog checks the typed text against the
 * configured hash only after "Ok".
 */
#include "menu/ui/TFrmExpertPassword.h"

#include <memory>

#include "menu/translate/cMenuTranslater.h"
#include "menu/ui/cExpertCode.h"

using namespace platform::qt;

TFrmExpertPassword::TFrmExpertPassword(TComponent* AOwner) : TQELPUrForm(AOwner) {
  SetName(u"TFrmExpertPassword");
  SetCaption(u"Passwort für Expertenmodus");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 210, 72);
  Label1 = new TLabel(this, this, u"Label1");
  Label1->setText(QStringLiteral("Passwort"));
  Label1->setGeometry(8, 12, 56, 16);
  EdPWD = new TQELEdit(this, this);
  EdPWD->SetName(u"EdPWD");
  EdPWD->setEchoMode(QLineEdit::Password);
  EdPWD->FieldDef().SetBlankIsValid(true);
  EdPWD->setGeometry(68, 8, 134, 23);
  ButOk = new TButton(this, this, u"ButOk");
  ButOk->setText(QStringLiteral("Ok"));
  ButOk->setGeometry(8, 40, 93, 25);
  ButOk->SetModalResult(mrOk);
  ButOk->SetDefault(true);
  ButCancel = new TButton(this, this, u"ButCancel");
  ButCancel->setText(QStringLiteral("Abbruch"));
  ButCancel->setGeometry(109, 40, 93, 25);
  ButCancel->SetModalResult(mrCancel);
  ButCancel->SetCancel(true);
  // This has to stay after every control is created: GetInstance translates at once, and a control
  // added later would keep its German text.
  FQELTrans = TQELTranslate::GetInstance(this, cMenuTranslater::kIniName);
}

bool TFrmExpertPassword::showDialog(TComponent* Owner) {
  // The unique_ptr frees the dialog on every return, including a cancel.
  std::unique_ptr<TFrmExpertPassword> dialog(CreateForm<TFrmExpertPassword>(Owner));
  if (dialog->ShowModal() != mrOk) return false;
  return cExpertCode::matches(dialog->EdPWD->Text(), cExpertCode::configuredHash());
}
