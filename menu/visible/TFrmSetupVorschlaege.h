// The suggestion window "Setup-Vorschlag": the setups the install checks
// recommend, shown once after the main window's first paint.
//
// Creation: the window is translated from "menu.ini"; each suggestion line
// (cMenuMenuAndChecks::fillDefaultEle) becomes a row (caption, installed
// value, setup value) carrying the entry's index in the full list, and every
// row is checked. "Schnellinstallation" runs the check gate and start of
// each checked row's entry in row order, with the window as owner of their
// boxes, then closes the window; "Schliessen" closes it and leaves the
// choice to the menu.
#pragma once

#include <cstdint>
#include <functional>

#include "core/base/StringList.h"
#include "forms/TQELListView.h"
#include "forms/TQELPUrForm.h"
#include "menu/translate/TQELTranslate.h"
#include "platform/qt/controls.h"

// What the window could tell its owner (the menu sets no handler).
enum TMenuEvent : uint8_t { meShowHelp, meInstall };

class TFrmSetupVorschlaege : public TQELPUrForm {
 public:
  using TMenuEventHandler = std::function<void(TMenuEvent Event, intptr_t Data)>;

  explicit TFrmSetupVorschlaege(platform::qt::TComponent* AOwner = nullptr);

  // Creates the window, shows it modally when it holds at least one row,
  // and frees it.
  static void showDialog(platform::qt::TComponent* Owner);

  platform::qt::TLabel* Label1;
  platform::qt::TLabel* Label2;
  platform::qt::TLabel* Label3;
  TQELListView* LstViewSetups;
  platform::qt::TButton* ButFastInstall;
  platform::qt::TButton* ButClose;

  TStringList FSetups;              // not used by the menu
  TMenuEventHandler FOnMenuEvent;   // not used by the menu
  TQELTranslate* FQELTrans;

 private:
  void FillRows();
  void FastInstall();
};
