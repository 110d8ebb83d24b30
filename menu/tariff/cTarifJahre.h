// The tariff-year test of menu entries: before an entry that names a tariff
// year runs, the installation must know the year, and the user is offered
// to make it the current one.
//
// The years come from the message translator's TMiniLogin (cMenuTranslater)
// and are kept until a year is not found: then the installation's files are
// read again (a year created meanwhile is found without a dialog). Logger
// "qel.install.tarifjahr".
#pragma once

#include "core/base/StringList.h"
#include "core/text/text.h"
#include "platform/qt/component.h"

class cTarifJahre {
 public:
  // Whether the installation knows the year (compared without regard to
  // case); when it does not, the dialog "Tarifjahr existiert nicht" decides
  // (true: install anyway).
  bool doesTarJahrExist(platform::qt::TComponent* Owner, const String& Year);
  // Whether the entry may run: an empty year passes; an unknown one as the
  // dialog above decides; a known one that is not the user's current year
  // shows "Tarifjahr setzen": "Abbrechen" stops the entry, "Tarifjahr setzen"
  // makes the year current, "Installieren" runs without changing it.
  bool doTarifJahrTest(platform::qt::TComponent* Owner, const String& Year);

  const TStringList& TarJahre() const { return FTarJahre; }

 private:
  void LoadTarJahre();

  TStringList FTarJahre;
};
