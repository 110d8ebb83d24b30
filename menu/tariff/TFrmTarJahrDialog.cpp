/*
 * Gives the tariff-year dialogs their shared layout. The constructor sizes the form and puts the
 * check box above the button row. AddLabel and AddButton place controls against the form's current
 * width and height, and ReplaceYear fills in the year once the texts are set.
 */
#include "menu/tariff/TFrmTarJahrDialog.h"

#include <QFont>

#include "core/strings/TextEdit.h"
#include "menu/translate/cMenuTranslater.h"
#include "platform/qt/guard.h"

using namespace platform::qt;

namespace {

constexpr int kMargin = 8;
constexpr int kButtonHeight = 25;

}  // namespace

TFrmTarJahrDialog::TFrmTarJahrDialog(TComponent* AOwner, const String& Name, const String& Caption, int ClientWidth,
                                     int ClientHeight, bool& ShowFlag)
    : TForm(AOwner) {
  SetName(Name);
  SetCaption(Caption);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, ClientWidth, ClientHeight);
  ChkDontShowMsg = new TCheckBox(this, this, u"ChkDontShowMsg");
  ChkDontShowMsg->setText(QStringLiteral("Diese Meldung nicht mehr anzeigen"));
  // With a client height of 233 the check box top is 233 - 50 - 12 = 171, just above the buttons,
  // whose top AddButton puts at 233 - 25 - 8 = 200.
  ChkDontShowMsg->setGeometry(kMargin, ClientHeight - 2 * kButtonHeight - 3 * kMargin / 2,
                              ClientWidth - 2 * kMargin, 20);
  // The lambda keeps the flag's address, so the flag must outlive the dialog; both subclasses pass
  // variables at file scope.
  bool* flag = &ShowFlag;
  GuardedConnect(ChkDontShowMsg, &QCheckBox::toggled, this, [flag](bool checked) { *flag = !checked; });
}

TLabel* TFrmTarJahrDialog::AddLabel(const String& Name, const String& Text, int Top, int Height, bool Bold) {
  auto* label = new TLabel(this, this, Name);
  label->setText(QString::fromStdU16String(Text));
  label->setWordWrap(true);
  label->setGeometry(kMargin, Top, Width() - 2 * kMargin, Height);
  if (Bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

TButton* TFrmTarJahrDialog::AddButton(const String& Name, const String& Text, int Left, int Width, int Result) {
  auto* button = new TButton(this, this, Name);
  button->setText(QString::fromStdU16String(Text));
  // Height() is read when the button is added, so the buttons land in the bottom row only because
  // SetBounds has already sized the form.
  button->setGeometry(Left, this->Height() - kButtonHeight - kMargin, Width, kButtonHeight);
  button->SetModalResult(Result);
  return button;
}

void TFrmTarJahrDialog::Translate() { FQELTrans = TQELTranslate::GetInstance(this, cMenuTranslater::kIniName); }

void TFrmTarJahrDialog::ReplaceYear(const std::vector<TLabel*>& Labels, const String& Year) {
  for (TLabel* label : Labels)
    label->setText(QString::fromStdU16String(ReplaceAllStr(label->text().toStdU16String(), u"@", Year)));
}
