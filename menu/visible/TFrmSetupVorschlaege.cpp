/*
 * Builds the setup-suggestion dialog in code: three explanatory labels, a list of setups with
 * checkboxes, and two buttons. The rows come from cMenuMenuAndChecks::fillDefaultEle, and each row
 * keeps the string list's object as a number in its Data. "Schnellinstallation" runs every checked
 * row through executeProgram and closes with mrOk; "Schliessen" closes with mrCancel. showDialog
 * shows the window only when at least one row exists.
 */
#include "menu/visible/TFrmSetupVorschlaege.h"

#include <memory>

#include "menu/translate/cMenuTranslater.h"
#include "menu/visible/cMenuMenuAndChecks.h"
#include "platform/qt/guard.h"
#include "platform/qt/message_box.h"

using namespace platform::qt;

namespace {

// Each label wraps its text into a 456 x 30 box at the given top, and the constructor stacks the
// labels 32 pixels apart.
TLabel* MakeLabel(TComponent* owner, QWidget* parent, const std::u16string& name, const char* text, int top) {
  auto* label = new TLabel(owner, parent, name);
  label->setText(QString::fromUtf8(text));
  label->setWordWrap(true);
  label->setGeometry(8, top, 456, 30);
  return label;
}

}  // namespace

TFrmSetupVorschlaege::TFrmSetupVorschlaege(TComponent* AOwner) : TQELPUrForm(AOwner) {
  SetName(u"TFrmSetupVorschlaege");
  SetCaption(u"Setup-Vorschlag");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 472, 337);
  Label1 = MakeLabel(this, this, u"Label1",
                     "Die Liste zeigt die Setups, die sich seit der letzten Auslieferung des Datenträgers "
                     "geändert haben.",
                     8);
  Label2 = MakeLabel(this, this, u"Label2",
                     "\"Schnellinstallation\" installiert alle angehakten Setups nacheinander.", 40);
  Label3 = MakeLabel(this, this, u"Label3",
                     "\"Schliessen\" schliesst dieses Fenster; die Auswahl bleibt dann dem normalen Menü "
                     "überlassen.",
                     72);
  LstViewSetups = new TQELListView(this, this);
  LstViewSetups->SetName(u"LstViewSetups");
  LstViewSetups->setGeometry(8, 106, 456, 190);
  LstViewSetups->SetViewStyle(vsReport);
  LstViewSetups->SetMultiSelect(true);
  // With sorting off, rows stay in the order fillDefaultEle delivers them.
  LstViewSetups->AutoSort = false;
  LstViewSetups->SetCheckboxes(true);
  LstViewSetups->AddColumn(u"Setupname", 200);
  LstViewSetups->AddColumn(u"Installierte Version", 110);
  LstViewSetups->AddColumn(u"Version des Setups", 110);
  ButFastInstall = new TButton(this, this, u"ButFastInstall");
  ButFastInstall->setText(QStringLiteral("Schnellinstallation"));
  ButFastInstall->setGeometry(8, 304, 150, 25);
  GuardedConnect(ButFastInstall, &QPushButton::clicked, this, [this](bool) { FastInstall(); });
  ButClose = new TButton(this, this, u"ButClose");
  ButClose->setText(QStringLiteral("Schliessen"));
  ButClose->setGeometry(314, 304, 150, 25);
  // The close button ends the modal loop with mrCancel and is marked as the dialog's cancel
  // button.
  ButClose->SetModalResult(mrCancel);
  ButClose->SetCancel(true);
  FQELTrans = TQELTranslate::GetInstance(this, cMenuTranslater::kIniName);
  FillRows();
}

void TFrmSetupVorschlaege::FillRows() {
  TStringList lines;
  cMenuMenuAndChecks::getInstance()->fillDefaultEle(lines);
  LstViewSetups->BeginUpdate();
  for (int32_t i = 0; i < lines.Count(); ++i) {
    TQELListItem* item = LstViewSetups->AddTabbedText(lines.Strings(i));
    // FastInstall later casts this object back to an int32_t and passes it to executeProgram.
    item->Data = lines.Objects(i);
  }
  // Every row starts checked, so pressing Schnellinstallation without changes runs all of them.
  // BeginUpdate and EndUpdate frame both loops.
  for (int i = 0; i < LstViewSetups->ItemCount(); ++i) {
    LstViewSetups->Item(i)->Checked = true;
    LstViewSetups->UpdateItem(LstViewSetups->Item(i));
  }
  LstViewSetups->EndUpdate();
}

void TFrmSetupVorschlaege::FastInstall() {
  cMenuMenuAndChecks* menu = cMenuMenuAndChecks::getInstance();
  for (int i = 0; i < LstViewSetups->ItemCount(); ++i) {
    const TQELListItem* item = LstViewSetups->Item(i);
    // Checked rows run one after another in list order; unchecked rows are skipped.
    if (item->Checked) menu->executeProgram(HandleOf(this), static_cast<int32_t>(item->Data));
  }
  // The dialog closes with mrOk even when no row was checked.
  SetModalResult(mrOk);
}

void TFrmSetupVorschlaege::showDialog(TComponent* Owner) {
  std::unique_ptr<TFrmSetupVorschlaege> window(CreateForm<TFrmSetupVorschlaege>(Owner));
  // An empty list shows nothing, and the unique_ptr frees the window in either case.
  if (window->LstViewSetups->ItemCount() > 0) window->ShowModal();
}
