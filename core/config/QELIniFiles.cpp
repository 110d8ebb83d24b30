/*
 * Implements the ini components on two lazily created process-wide ini objects, main and user,
 * that every TQELIniFile shares. TUrExtIniFile scopes reads and writes to its section and hands
 * them to whatever IniFile returns. TIniFileLink binds to one component at a time and fans load,
 * save and gone messages out to its controls. Component and link point at each other through FLink
 * and FIniFile, and whichever side unbinds or is destroyed clears the other's pointer. A section
 * change or a rebinding runs the link's save first and its load second.
 */
#include "core/config/QELIniFiles.h"

#include <algorithm>
#include <string>

#include "core/config/QELLastUser.h"
#include "core/config/TQELMemIniFile.h"
#include "core/text/codec.h"

namespace {

// Both objects stay until ReleaseGlobalIniFiles; pointers handed out before that must not be used
// after it.
std::unique_ptr<cMainIniFile> g_mainIni;
// Created with the abbreviation GetLastUser gives at that moment, so it follows a new user only
// after ReleaseGlobalIniFiles and ResetLastUser.
std::unique_ptr<cUserIniFile> g_userIni;

}  // namespace

cMainIniFile* GetGlobalMainIniFile() {
  // If the constructor throws, g_mainIni stays empty and the next call tries again.
  if (!g_mainIni) g_mainIni = std::make_unique<cMainIniFile>(false);
  return g_mainIni.get();
}

void ReleaseGlobalIniFiles() {
  g_userIni.reset();
  g_mainIni.reset();
}

// ---- TUrExtIniFile ---------------------------------------------------------

TUrExtIniFile::~TUrExtIniFile() {
  // Unbinds through the link, so the link's FIniFile no longer points at this object once it is
  // gone.
  if (FLink != nullptr) FLink->SetIniFile(nullptr);
}

void TUrExtIniFile::SetSection(const String& value) {
  // An unchanged section causes no save and load round trip.
  if (value == FSection) return;
  // The save runs while FSection still holds the old name, so controls write under it; an empty
  // old section is skipped because CheckedIniFile would raise.
  if (FLink != nullptr && !FSection.empty() && FLink->SaveOnChange()) FLink->SaveAll();
  FSection = value;
  // The load reads the new section; an empty one is skipped, as its reads would raise
  // TQIFNoSection.
  if (FLink != nullptr && !FSection.empty() && FLink->LoadOnChange()) FLink->LoadAll();
}

void TUrExtIniFile::SetAutoCheckBox(bool value) {
  FAutoCheckBox = value;
  // Passed on along the chain; a chain that leads back here stops.
  if (FNextAutoIniFile == nullptr || FPassingOn) return;
  // The flag stops a cyclic chain: in A→B→A, A sets it and calls B, B calls A, and A returns at
  // once, so each member is set once.
  FPassingOn = true;
  FNextAutoIniFile->SetAutoCheckBox(value);
  FPassingOn = false;
}

void TUrExtIniFile::SetNextAutoIniFile(TUrExtIniFile* next) {
  FNextAutoIniFile = next;
  // Pushes this component's current value down the new chain at once.
  SetAutoCheckBox(FAutoCheckBox);
}

TCustomIniFile* TUrExtIniFile::CheckedIniFile() {
  // Every section-scoped read and write goes through here; ReadSections does not, as it lists all
  // sections.
  if (FSection.empty()) throw TQIFNoSection(u"No Ini-Section");
  return IniFile();
}

String TUrExtIniFile::ReadString(const String& Ident, const String& Default) {
  return CheckedIniFile()->ReadString(FSection, Ident, Default);
}

bool TUrExtIniFile::ReadBool(const String& Ident, bool Default) {
  return CheckedIniFile()->ReadBool(FSection, Ident, Default);
}

int32_t TUrExtIniFile::ReadInteger(const String& Ident, int32_t Default) {
  return CheckedIniFile()->ReadInteger(FSection, Ident, Default);
}

void TUrExtIniFile::ReadSection(TStringList& Strings) { CheckedIniFile()->ReadSection(FSection, Strings); }

void TUrExtIniFile::ReadSections(TStringList& Strings) { IniFile()->ReadSections(Strings); }

void TUrExtIniFile::ReadSectionValues(TStringList& Strings) {
  // A fresh memory ini on the same file name, not IniFile(), so the lines come from the file as it
  // is on disk now; a caller's list that already has lines is updated by name, not replaced.
  TQELMemIniFile fresh(CheckedIniFile()->FileName());
  fresh.ReadSectionValues(FSection, Strings);
}

void TUrExtIniFile::ReadValues(TStringList& Strings) {
  TStringList lines;
  ReadSectionValues(lines);
  Strings.BeginUpdate();
  Strings.Clear();
  // Lines "0=red" and "1=a=b" give "red" and "a=b", since only the first "=" splits.
  for (int32_t i = 0; i < lines.Count(); ++i) Strings.Add(IniLineValue(lines.Strings(i)));
  Strings.EndUpdate();
}

template <typename F>
void TUrExtIniFile::Write(F&& f) {
  // CheckedIniFile is outside the try, so an empty section raises TQIFNoSection even with
  // ThrowErrors off.
  TCustomIniFile* ini = CheckedIniFile();
  try {
    f(ini);
  } catch (const EIniFileException&) {
    // With ThrowErrors off, a failed write is dropped and the caller gets no sign of it.
    if (FThrowErrors) throw;
  }
}

void TUrExtIniFile::WriteString(const String& Ident, const String& Value) {
  Write([&](TCustomIniFile* ini) { ini->WriteString(FSection, Ident, Value); });
}

void TUrExtIniFile::WriteBool(const String& Ident, bool Value) {
  Write([&](TCustomIniFile* ini) { ini->WriteBool(FSection, Ident, Value); });
}

void TUrExtIniFile::WriteInteger(const String& Ident, int32_t Value) {
  Write([&](TCustomIniFile* ini) { ini->WriteInteger(FSection, Ident, Value); });
}

void TUrExtIniFile::DeleteKey(const String& Ident) {
  Write([&](TCustomIniFile* ini) { ini->DeleteKey(FSection, Ident); });
}

void TUrExtIniFile::EraseSection() {
  Write([&](TCustomIniFile* ini) { ini->EraseSection(FSection); });
}

void TUrExtIniFile::WriteValues(const TStringList& Strings) {
  Write([&](TCustomIniFile* ini) {
    // Keys are the positions 0, 1, 2…; erasing first drops keys of a longer earlier list, so
    // writing 2 lines over 5 leaves no keys 2 to 4.
    ini->EraseSection(FSection);
    for (int32_t i = 0; i < Strings.Count(); ++i)
      ini->WriteString(FSection, AsciiToUnicode(std::to_string(i)), Strings.Strings(i));
  });
}

void TUrExtIniFile::AutoWriteString(const String& Ident, const String& Value) {
  // Both flags must be on; AutoCheckBox may have been set by another component through the
  // NextAutoIniFile chain.
  if (FAutoSave && FAutoCheckBox) WriteString(Ident, Value);
}

void TUrExtIniFile::AutoWriteBool(const String& Ident, bool Value) {
  if (FAutoSave && FAutoCheckBox) WriteBool(Ident, Value);
}

void TUrExtIniFile::AutoWriteInteger(const String& Ident, int32_t Value) {
  if (FAutoSave && FAutoCheckBox) WriteInteger(Ident, Value);
}

// ---- TQELIniFile -----------------------------------------------------------

cMainIniFile* TQELIniFile::MainIniFile() {
  // Any Exception while creating the main ini reaches the caller as TQIFNoFileExp.
  try {
    return GetGlobalMainIniFile();
  } catch (const Exception&) {
    throw TQIFNoFileExp(u"No Main-IniFile");
  }
}

cUserIniFile* TQELIniFile::UserIniFile() {
  if (!g_userIni) {
    try {
      cMainIniFile* mainIni = GetGlobalMainIniFile();
      // The main ini's Login/UserKuerz value, "ZZ" when absent, counts only while no last user is
      // set in this process; otherwise the earlier one is returned.
      const String user = GetLastUser(mainIni->ReadNetString(u"Login", u"UserKuerz", u"ZZ", u"LastUser"));
      // On any exception g_userIni stays empty, so the next call retries.
      g_userIni = std::make_unique<cUserIniFile>(user, false);
    } catch (const Exception&) {
      throw TQIFNoFileExp(u"No User-IniFile");
    }
  }
  return g_userIni.get();
}

TCustomIniFile* TQELIniFile::IniFile() {
  // Any value other than qifMain, the default qifUser included, selects the user ini.
  if (FIniFileArt == qifMain) return MainIniFile();
  return UserIniFile();
}

// ---- TIniFileLink ----------------------------------------------------------

TIniFileLink::~TIniFileLink() {
  // The gone message is sent while the component is still bound; SetIniFile(nullptr) then clears
  // its FLink and runs the usual save and load steps.
  Send(kIniLinkGone);
  SetIniFile(nullptr);
}

void TIniFileLink::SetIniFile(TUrExtIniFile* iniFile) {
  if (iniFile == FIniFile) return;
  // Controls save into the old component before it is replaced.
  if (FIniFile != nullptr && FSaveOnChange) SaveAll();
  if (FIniFile != nullptr) FIniFile->FLink = nullptr;
  FIniFile = iniFile;
  if (FIniFile != nullptr) {
    // A component keeps one link: the link it had before loses it, with no save of that link's
    // controls.
    if (FIniFile->FLink != nullptr && FIniFile->FLink != this) FIniFile->FLink->FIniFile = nullptr;
    FIniFile->FLink = this;
  }
  // Runs after every change, a change to none included, whenever LoadOnChange is set.
  if (FLoadOnChange) LoadAll();
}

void TIniFileLink::AddCtrl(IIniLinkControl* control) {
  // Null and repeats are ignored, so each control gets each message once.
  if (control != nullptr && std::find(FControls.begin(), FControls.end(), control) == FControls.end())
    FControls.push_back(control);
}

void TIniFileLink::DelCtrl(IIniLinkControl* control) {
  // Removes every occurrence; an unknown control changes nothing.
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
}

void TIniFileLink::Send(uint32_t message) {
  // A copy: a control may unregister itself while it is told.
  const std::vector<IIniLinkControl*> controls = FControls;
  for (IIniLinkControl* control : controls) control->IniLinkMessage(message, 0, 0);
}
