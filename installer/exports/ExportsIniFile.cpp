// The exports of the ini linking, tariff years and network entries
// (ClsInnoSetupIniFile.h, LinkIniFiles.h).
#include "include/tarnwick.h"
#include "installer/frame/ExportFrame.h"
#include "installer/ini/ClsInnoSetupIniFile.h"
#include "installer/ini/LinkIniFiles.h"

using namespace tarnwick;

namespace {

// Each text export has its own buffer, so the two tariff-year lists and the network entry never
// replace each other's handed-out pointer.
TextResult g_allTarifJahreExt;
TextResult g_allTarifJahre;
TextResult g_netEntry;

}  // namespace

extern "C" {

// The year is kept only in memory. It reaches BLINIT.INI only when AddSetupTarifJahrToIni runs
// during the header copy, and it appears in the lists only with addSetupYear.
void QELSetupSetSetupTarifJahr(const char* year) {
  GuardProc("QELSetupSetSetupTarifJahr", [&] { SetSetupTarifJahr(ArgText(year)); });
}

const char* QELSetupGetAllTarifJahreExt(uint8_t addSetupYear) {
  return GuardText("QELSetupGetAllTarifJahreExt", g_allTarifJahreExt,
                   [&] { return AllTarifJahreText(ArgBool(addSetupYear)); });
}

// This equals the Ext export with addSetupYear 0, so the setup year is left out.
const char* QELSetupGetAllTarifJahre(void) {
  return GuardText("QELSetupGetAllTarifJahre", g_allTarifJahre, [] { return AllTarifJahreText(false); });
}

void QELSetupSetAutoRegisterExt(const char* key, uint8_t autoRegister) {
  GuardProc("QELSetupSetAutoRegisterExt", [&] { SetAutoRegister(ArgText(key), ArgBool(autoRegister)); });
}

void QELSetupSetAutoRegister(const char* key) {
  // This equals the Ext export with autoRegister false: the key is written to AutoReg, and GHSTFAK
  // is left untouched.
  GuardProc("QELSetupSetAutoRegister", [&] { SetAutoRegister(ArgText(key), false); });
}

void QELSetupLinkIniFiles(const char* language) {
  GuardProc("QELSetupLinkIniFiles", [&] { LinkIniFiles(ArgText(language)); });
}

const char* QELSetupIniGetNetEntry(uint8_t net, const char* wsKey, const char* loginKey, const char* defaultValue) {
  return GuardText("QELSetupIniGetNetEntry", g_netEntry, [&] {
    // The fallback section is always LOGIN, so loginKey is read there when the workstation section
    // gives nothing.
    return NetIniEntry(ArgBool(net), ArgText(wsKey), ArgText(loginKey), ArgText(defaultValue), u"LOGIN");
  });
}

}  // extern "C"
