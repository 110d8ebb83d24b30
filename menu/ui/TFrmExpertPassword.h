// The access-code dialog of the expert mode: a password field ("*" for each
// character; an empty text is valid), "Ok" (default, result 1) and
// "Abbruch" (cancel, result 2); translated from "menu.ini".
#pragma once

#include "forms/TQELEdit.h"
#include "forms/TQELPUrForm.h"
#include "menu/translate/TQELTranslate.h"
#include "platform/qt/controls.h"

class TFrmExpertPassword : public TQELPUrForm {
 public:
  explicit TFrmExpertPassword(platform::qt::TComponent* AOwner = nullptr);

  // Creates the dialog, shows it modally and frees it: true only when it
  // ended with "Ok" and the typed text is the access code (cExpertCode),
  // letter case counting.
  static bool showDialog(platform::qt::TComponent* Owner);

  platform::qt::TLabel* Label1;
  TQELEdit* EdPWD;
  platform::qt::TButton* ButOk;
  platform::qt::TButton* ButCancel;
  TQELTranslate* FQELTrans;
};
