/*
 * Checks an entry's tariff year against the years that the installation lists, and asks the user
 * through the two dialogs when the year is unknown or is not the current one. The cached list is
 * filled again after a miss and after the "existiert nicht" dialog.
 */
#include "menu/tariff/cTarifJahre.h"

#include "core/logging/cScribo.h"
#include "core/strings/Conversions.h"
#include "menu/tariff/TFrmSetTarJahr.h"
#include "menu/tariff/TFrmTarJahrExistiertNicht.h"
#include "menu/translate/cMenuTranslater.h"

void cTarifJahre::LoadTarJahre() { cMenuTranslater::getInstance()->MiniLogin()->GetTarifJahre(FTarJahre); }

bool cTarifJahre::doesTarJahrExist(platform::qt::TComponent* Owner, const String& Year) {
  if (FTarJahre.Count() == 0) LoadTarJahre();
  // Before any dialog, a miss reloads the configuration, so a year created meanwhile in the
  // quotation program is found.
  if (FTarJahre.IndexOf(Year) < 0) {
    cMenuTranslater::getInstance()->MiniLogin()->ReLoad();
    LoadTarJahre();
  }
  if (FTarJahre.IndexOf(Year) >= 0) return true;
  const bool install = TFrmTarJahrExistiertNicht::showDialog(Owner, Year);
  LoadTarJahre();
  return install;
}

bool cTarifJahre::doTarifJahrTest(platform::qt::TComponent* Owner, const String& Year) {
  if (Year.empty()) return true;
  bool result = doesTarJahrExist(Owner, Year);
  // The second IndexOf skips the current-year question when the user chose to install into a year
  // that still does not exist.
  if (result && FTarJahre.IndexOf(Year) >= 0) {
    TMiniLogin* login = cMenuTranslater::getInstance()->MiniLogin();
    if (Year != login->GetAktTarifJahr()) {
      switch (TFrmSetTarJahr::showDialog(Owner, Year)) {
        case platform::qt::mrCancel: result = false; break;
        case platform::qt::mrRetry: login->SetAktTarifJahr(Year); break;
        default: break;
      }
    }
  }
  if (cScribo* root = cScribo::GetScribo())
    root->GetLogger(u"qel.install.tarifjahr")->debug(u"Result of DoTarifJahrTest " + BoolToString(result));
  return result;
}
