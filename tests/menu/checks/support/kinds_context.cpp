/*
 * Sets up and tears down the environment that the real check kinds read. The constructor points
 * the current user's registry value "Dir" at a temporary data folder and writes a "BLINIT.INI"
 * there naming the program folder. It then frees the check singletons so they are read anew, and
 * registers the standard kinds. The free functions build checks and sets, round-trip a list
 * through a version 2 stream, and evaluate one set into an Outcome.
 */
#include "tests/menu/checks/support/kinds_context.h"

#include <cstdlib>

#include "core/config/QELLastUser.h"
#include "core/config/cLoginObj.h"
#include "core/config/cQELRegConfig.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "menu/checks/SetupCheckRegistration.h"
#include "menu/checks/cSetupInstChkVersDate.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"
#include "menu/translate/cMenuTranslater.h"
#include "platform/win/registry.h"
#include "tests/menu/checks/support/check_files.h"

namespace menutest {

// An empty exeDir falls back to the context's own temporary program folder.
KindsContext::KindsContext(const std::string& exeDir) : exePath_(exeDir.empty() ? exe_.path() : exeDir) {
  unsetenv("WORK_STATION_1");
  // The registry is written before the singletons are released, so the configuration read next
  // sees this data folder.
  platform::RegSetString(platform::RegHive::kCurrentUser, "Software\\Qelmont Systems\\Config", "Dir", data_.path());
  qeltest::WriteFileBytes(data_.file("BLINIT.INI"),
                          "[Login]\r\nUserKuerz=AB\r\nEXEPfad=" + exePath_ + "\r\n");
  // The release must come after the INI is written. Objects cached by an earlier test would
  // otherwise keep the old program folder.
  ReleaseCheckSingletons();
  cLoginObj::SetLoginShowErrors(false);
  registerStandardCheckKinds();
}

KindsContext::~KindsContext() {
  ReleaseCheckSingletons();
  cLoginObj::SetLoginShowErrors(true);
}

String KindsContext::Exe(const std::u16string& name) const { return ConcatPath(Utf8ToUnicode(exePath_), name); }

void ReleaseCheckSingletons() {
  cQELRegConfig::releaseRegConfig();
  ResetLastUser();
  cSetupRuntimeData::releaseInstance();
  cSetupInstallChecks::releaseMasterInstance();
  cMenuTranslater::releaseInstance();
}

cSetupFileName Files(uint8_t pathType, const std::u16string& names) {
  cSetupFileName files;
  files.FPathTyp = pathType;
  files.FFileName = names;
  return files;
}

std::unique_ptr<cSetupInstChkVersDate> VersDateCheck(TSetupRecommendation recommendation, TSetupRefType refType,
                                                     const std::u16string& refValue, uint8_t pathType,
                                                     const std::u16string& files, int32_t compareType) {
  auto c = std::make_unique<cSetupInstChkVersDate>();
  c->FCheckType = kAllSetupCheckTypes;
  c->FReccomendation = recommendation;
  c->FRefValueTyp = refType;
  c->FRefValue = refValue;
  c->FDestName = Files(pathType, files);
  c->FCompareType = compareType;
  return c;
}

std::unique_ptr<cSetupInstallChecks> MakeSet(int32_t idx, const std::u16string& name,
                                             std::vector<std::unique_ptr<cSetupInstallCheck>> checks) {
  auto set = std::make_unique<cSetupInstallChecks>();
  set->FIdx = idx;
  set->FName = name;
  // Ownership passes to the set through raw pointers. The vector is left holding nulls.
  for (auto& check : checks) set->Add(check.release());
  return set;
}

// Saving and loading again means every test checks what survives the file format, not just the
// objects built in memory.
std::unique_ptr<cSetupInstallCheckList> WrittenAndRead(const cSetupInstallCheckList& list) {
  auto writer = cStreamIO::ForWriting(2);
  list.saveToStream(*writer);
  auto reader = Reader(BytesOf(*writer));
  auto read = std::make_unique<cSetupInstallCheckList>();
  read->loadFromStream(*reader);
  return read;
}

Outcome Evaluate(cSetupInstallCheckList& list, int32_t setIdx, TSetupCheckType type, const cMenuItem* item,
                 const String& cdDir) {
  cSetupInstallCheckData data(cdDir, &list.FFileListFiles, item, type);
  list.doCheck(setIdx, data);
  // Values are read after doCheck has finished, so they reflect the last comparison the set
  // recorded.
  return {data.success(), data.FErrorText, data.getSetupVersion(), data.getInstalledVersion()};
}

}  // namespace menutest
