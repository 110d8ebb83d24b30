/*
 * The done list is one process-wide instance whose TIniFile is made again whenever the done list's
 * name changes. The done, missing-file and replacement sections are all read and written through
 * iniFile. The clock behind the missing-file keys can be swapped through SetClock.
 */
#include "patcher/bookkeeping/cPatchInfo.h"

#include "core/base/FormatDateTime.h"
#include "core/base/StringList.h"
#include "core/config/TCustomIniFile.h"
#include "core/strings/Conversions.h"
#include "core/system/DateHelpers.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "platform/file.h"
#include "platform/win/profile.h"

namespace {

constexpr char16_t kDonePatches[] = u"DonePatches";
constexpr char16_t kMissingFiles[] = u"MissingFiles";
constexpr char16_t kReplacements[] = u"Replacements";

// A function-local static, so the clock exists before its first use; it stays empty until SetClock
// gives it a function.
cPatchInfo::Clock& ClockFunction() {
  static cPatchInfo::Clock clock;
  return clock;
}

// An empty clock falls back to Now(), the local time.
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
  // The stored name is compared on every call, so a name server with another program folder gets a
  // fresh ini file and the old one is dropped.
  if (!FIniFile || FIniFile->FileName() != name) FIniFile = std::make_unique<TIniFile>(name);
  return *FIniFile;
}

bool cPatchInfo::shouldExecutePatch(const String& testVal) {
  if (testVal == kDoAlways) return true;
  // A key whose value is empty counts as not done, just like a missing key.
  return iniFile().ReadString(kDonePatches, testVal, String()).empty();
}

void cPatchInfo::writeHaveDonePatch(const String& testVal, bool done) {
  if (testVal == kDoAlways) return;
  if (done)
    iniFile().WriteString(kDonePatches, testVal, u"1");
  else
    iniFile().DeleteKey(kDonePatches, testVal);
}

void cPatchInfo::announceReplacement(const String& testVal, const String& noteFile) {
  iniFile().WriteString(kReplacements, testVal, noteFile);
}

void cPatchInfo::forgetReplacementWithoutNote(const String& testVal) {
  const String announced = iniFile().ReadString(kReplacements, testVal, String());
  // Only a note path that is missing erases the entry; an empty value or a note that still exists
  // is kept.
  if (!announced.empty() && platform::GetPathKind(UnicodeToUtf8(announced)) == platform::PathKind::kMissing)
    eraseAnnouncement(testVal);
}

bool cPatchInfo::announcesReplacement(const String& testVal) {
  return !iniFile().ReadString(kReplacements, testVal, String()).empty();
}

bool cPatchInfo::replacementAnnounced(const String& testVal, const String& noteFile) {
  const String announced = iniFile().ReadString(kReplacements, testVal, String());
  return !announced.empty() && platform::SameFile(UnicodeToUtf8(announced), UnicodeToUtf8(noteFile));
}

void cPatchInfo::forgetReplacement(const String& testVal) {
  try {
    // The check comes first so that eraseAnnouncement, which expects the key, runs only when it is
    // there.
    if (announcesReplacement(testVal)) eraseAnnouncement(testVal);
  } catch (...) {
    // Left behind it names a note that is gone.
  }
}

void cPatchInfo::eraseAnnouncement(const String& testVal) {
  try {
    // The last one goes with its section, in one write: a run killed
    // between two would leave the section empty.
    TIniFile& ini = iniFile();
    TStringList announced;
    ini.ReadSection(kReplacements, announced);
    // When the section holds exactly one key, the whole section is erased; with two or more keys,
    // only this key is deleted.
    if (announced.Count() == 1)
      ini.EraseSection(kReplacements);
    else
      ini.DeleteKey(kReplacements, testVal);
  } catch (...) {
    // Left behind it names a note that is gone.
  }
}

void cPatchInfo::writeCannotPatch(const String& testVal, const String& fileName) {
  TIniFile& ini = iniFile();
  const String base = FormatDateTime(u"c", CurrentTime());
  String key = base;
  // If base and base_1 already hold values, the loop stops at counter 2 and writes under base_2.
  for (int32_t counter = 1; !ini.ReadString(kMissingFiles, key, String()).empty(); ++counter)
    key = base + u"_" + IntToString(counter);
  ini.WriteString(kMissingFiles, key, testVal + u"-" + fileName);
}

// The TestVal is converted to Windows-1252 first, so the check sees the bytes the profile
// functions will write.
bool cPatchInfo::canRecord(const String& testVal) { return platform::IsValidProfileKey(UnicodeToAnsi(testVal)); }

cPatchInfo::Clock cPatchInfo::SetClock(Clock clock) {
  // The current clock is moved out before it is replaced, so the caller can restore it with a
  // second call.
  Clock previous = std::move(ClockFunction());
  ClockFunction() = std::move(clock);
  return previous;
}
