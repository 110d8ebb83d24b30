/*
 * Keeps the process-wide installation context and maps path types to folders. getInstance builds
 * the instance on its first call with the login object's error display switched off, putting the
 * earlier setting back whether construction succeeds or raises.
 */
#include "menu/checks/cSetupRuntimeData.h"

#include <memory>

#include "core/strings/Paths.h"
#include "menu/model/cMenuItem.h"

namespace {

std::unique_ptr<cSetupRuntimeData> g_instance;

}  // namespace

cSetupRuntimeData* cSetupRuntimeData::getInstance() {
  if (!g_instance) {
    // SetLoginShowErrors answers the earlier setting, which is kept here so it can be put back.
    const bool showErrors = cLoginObj::SetLoginShowErrors(false);
    try {
      g_instance = std::make_unique<cSetupRuntimeData>();
    } catch (...) {
      // The setting is restored before the error is raised again; g_instance stays empty, so the
      // next call tries once more.
      cLoginObj::SetLoginShowErrors(showErrors);
      throw;
    }
    cLoginObj::SetLoginShowErrors(showErrors);
  }
  return g_instance.get();
}

void cSetupRuntimeData::releaseInstance() { g_instance.reset(); }

String cSetupRuntimeData::getPath(uint8_t pathType, const cMenuItem* entry) const {
  switch (pathType) {
    case sptNone: return String();
    case sptBrellock: return FLoginObj.ExePath();
    case sptOff: return FLoginObj.KVPath();
    case sptTarifJahr: return ConcatPath(FLoginObj.KVPath(), FLoginObj.TarifJahr());
    case sptQELDir: return cLoginObj::GetQELDirName();
    case sptTarifJahrSpr:
      // Without a menu entry there is no entry year, so the context's tariff year is used, as for
      // sptTarifJahr.
      if (entry == nullptr) return ConcatPath(FLoginObj.KVPath(), FLoginObj.TarifJahr());
      return ConcatPath(FLoginObj.KVPath(), entry->FKvTarJahr);
    default: return String();
  }
}

String cSetupRuntimeData::makeExeName(StringView name) const { return ConcatPath(FLoginObj.ExePath(), name); }
