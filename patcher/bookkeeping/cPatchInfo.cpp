#include "patcher/bookkeeping/cPatchInfo.h"

#include "core/base/FormatDateTime.h"
#include "core/config/TCustomIniFile.h"
#include "core/strings/Conversions.h"
#include "core/system/DateHelpers.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "platform/profile.h"

namespace {

constexpr char16_t kDonePatches[] = u"DonePatches";
constexpr char16_t kMissingFiles[] = u"MissingFiles";

cPatchInfo::Clock& ClockFunction() {
  static cPatchInfo::Clock clock;
  return clock;
}

TDateTime CurrentTime() { return ClockFunction() ? ClockFunction()() : Now(); }

}  // namespace

cPatchInfo* cPatchInfo::getInstance() {
  static cPatchInfo instance;
  return &instance;
}

cPatchInfo::~cPatchInfo() = default;

String cPatchInfo::fileName() { return cNameServer::NameServer()->MakeExeName(u"PATCHINF.INI"); }

TIniFile& cPatchInfo::iniFile() {
  const String name = fileName();
  if (!FIniFile || FIniFile->FileName() != name) FIniFile = std::make_unique<TIniFile>(name);
  return *FIniFile;
}

bool cPatchInfo::shouldExecutePatch(const String& testVal) {
  if (testVal == kDoAlways) return true;
  return iniFile().ReadString(kDonePatches, testVal, String()).empty();
}

void cPatchInfo::writeHaveDonePatch(const String& testVal, bool done) {
  if (testVal == kDoAlways) return;
  if (done)
    iniFile().WriteString(kDonePatches, testVal, u"1");
  else
    iniFile().DeleteKey(kDonePatches, testVal);
}

void cPatchInfo::writeHaveDonePatchIn(const String& doneList, const String& testVal) {
  if (testVal == kDoAlways) return;
  TIniFile(doneList).WriteString(kDonePatches, testVal, u"1");
}

void cPatchInfo::writeCannotPatch(const String& testVal, const String& fileName) {
  TIniFile& ini = iniFile();
  const String base = FormatDateTime(u"c", CurrentTime());
  String key = base;
  for (int32_t counter = 1; !ini.ReadString(kMissingFiles, key, String()).empty(); ++counter)
    key = base + u"_" + IntToString(counter);
  ini.WriteString(kMissingFiles, key, testVal + u"-" + fileName);
}

bool cPatchInfo::canRecord(const String& testVal) { return platform::IsValidProfileKey(UnicodeToAnsi(testVal)); }

cPatchInfo::Clock cPatchInfo::SetClock(Clock clock) {
  Clock previous = std::move(ClockFunction());
  ClockFunction() = std::move(clock);
  return previous;
}
