// The common frame of the two tariff-year dialogs: a fixed dialog centred on
// the screen, labels whose "@" stands for the tariff year, the check box
// "Diese Meldung nicht mehr anzeigen" bound to the dialog's process-wide
// show flag, buttons that end the dialog with their result, and the
// dialog's own translator for "menu.ini" (it translates the dialog once its
// controls exist: call Translate at the end of the constructor).
#pragma once

#include <vector>

#include "core/text/text.h"
#include "menu/translate/TQELTranslate.h"
#include "platform/qt/controls.h"
#include "platform/qt/form.h"

class TFrmTarJahrDialog : public platform::qt::TForm {
 public:
  platform::qt::TCheckBox* ChkDontShowMsg;
  TQELTranslate* FQELTrans = nullptr;

 protected:
  // A dialog of that client size; ShowFlag is the dialog's process-wide flag,
  // which the check box sets to the opposite of its state.
  TFrmTarJahrDialog(platform::qt::TComponent* AOwner, const String& Name, const String& Caption, int ClientWidth,
                    int ClientHeight, bool& ShowFlag);

  // A word-wrapped label across the dialog at that top.
  platform::qt::TLabel* AddLabel(const String& Name, const String& Text, int Top, int Height, bool Bold = false);
  // A button in the bottom row at that left edge, ending the dialog with the
  // result (0: it stays open).
  platform::qt::TButton* AddButton(const String& Name, const String& Text, int Left, int Width, int Result);
  // Creates the translator (which translates the dialog).
  void Translate();
  // Puts the year in place of every "@" of the labels.
  static void ReplaceYear(const std::vector<platform::qt::TLabel*>& Labels, const String& Year);
};
