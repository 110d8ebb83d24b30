#include "patcher/replacement/cPatchTempFiles.h"

#include <algorithm>

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "patcher/replacement/LeftReplacements.h"
#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace {

bool Exists(const String& name) {
  platform::FileAttributes attributes;
  return platform::GetFileAttributes(UnicodeToUtf8(name), &attributes);
}

// Whether nothing at all is under the name (a link or FIFO is something).
bool NothingAt(const platform::SharedFolder& folder, const String& name) {
  platform::SharedFolder::Look look;
  return folder.LookAt(UnicodeToUtf8(name), &look) && look.kind == platform::PathKind::kMissing;
}

// Removes the entry itself, through its folder (a link, never what it
// names); a missing one is no error.
void RemoveIfThere(const String& name) {
  platform::SharedFolder folder;
  if (folder.Open(UnicodeToUtf8(ExtractFilePath(name)))) folder.Remove(UnicodeToUtf8(name));
}

}  // namespace

cPatchTempFiles* cPatchTempFiles::getInstance() {
  // Made after the first file names were resolved (a run opens its files
  // first), so it goes before the platform's path cache at the module's end.
  static cPatchTempFiles instance;
  return &instance;
}

cPatchTempFiles::~cPatchTempFiles() { eraseAllFiles(); }

void cPatchTempFiles::registerFile(const String& name) {
  const String key = LowerCase(SetFileExt(name, u"dat"));
  FFileNames.push_back(key);
  std::unique_ptr<ReplacementNote>& note = FNotes[key];
  if (note && note->held()) return;
  note = std::make_unique<ReplacementNote>();
  // Without its note the file is still erased by this run, only not by the
  // next one after a kill.
  note->create(name);
}

ReplacementNote* cPatchTempFiles::noteOf(const String& name) {
  const auto found = FNotes.find(LowerCase(SetFileExt(name, u"dat")));
  return found != FNotes.end() && found->second->held() ? found->second.get() : nullptr;
}

bool cPatchTempFiles::holdsNote(const String& noteFile) const {
  const String key = LowerCase(noteFile);
  for (const auto& [name, note] : FNotes)
    if (note->held() && LowerCase(ReplacementNote::noteName(name)) == key) return true;
  return false;
}

void cPatchTempFiles::eraseFiles(const String& name) {
  const auto found = FNotes.find(LowerCase(SetFileExt(name, u"dat")));
  ReplacementNote* note = found != FNotes.end() ? found->second.get() : nullptr;
  if (note != nullptr && note->held() && note->names().moving) {
    // A replacement whose undo failed: taken back now; when even that fails
    // the note stays for the next run.
    TakeBackReplacement(*note);
  } else {
    RemoveIfThere(SetFileExt(name, u"DAT"));
    RemoveIfThere(SetFileExt(name, u"idx"));
    if (note != nullptr) RemoveIfThere(SetFileExt(name, u"DEF"));  // a reserved number's
    if (note != nullptr) note->remove();
  }
  if (note != nullptr) FNotes.erase(found);
}

void cPatchTempFiles::eraseFile(const String& name) {
  const String key = LowerCase(SetFileExt(name, u"DAT"));
  const auto found = std::find(FFileNames.begin(), FFileNames.end(), key);
  if (found != FFileNames.end()) FFileNames.erase(found);
  eraseFiles(name);
}

void cPatchTempFiles::eraseAllFiles() {
  while (!FFileNames.empty()) {
    const String name = FFileNames.back();
    FFileNames.pop_back();
    try {
      eraseFiles(name);
    } catch (...) {
      // Erasing what is left is best effort.
    }
  }
}

String cPatchTempFiles::freeName(const String& folder) {
  static constexpr const char16_t* kExtensions[] = {u".idx", u".dat", u".def", u".IDX", u".DAT", u".DEF"};
  platform::SharedFolder shared;
  if (!shared.Open(UnicodeToUtf8(folder))) return String();
  for (int32_t i = 0; i < kMaxFreeNameNumber; ++i) {
    const String base = cNameServer::MakeName(folder, IntToString(i));
    // A name whose note is left stays with the run that wrote it.
    bool free = NothingAt(shared, ReplacementNote::noteName(base + u".DAT"));
    for (const char16_t* extension : kExtensions) {
      if (!free) break;
      free = NothingAt(shared, base + extension);
    }
    if (free) return base + u".DAT";
  }
  platform::SetLastError(platform::kErrorFileExists);
  return String();
}

String cPatchTempFiles::reserveName(const String& folder) {
  // Another run that found the same number free makes its note first: the
  // next free number is tried then.
  constexpr int kAttempts = 10;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const String name = freeName(folder);
    if (name.empty()) return String();
    auto note = std::make_unique<ReplacementNote>();
    if (note->create(name)) {
      const String key = LowerCase(SetFileExt(name, u"dat"));
      FFileNames.push_back(key);
      FNotes[key] = std::move(note);
      return name;
    }
    const uint32_t error = platform::GetLastError();
    if (error != platform::kErrorAlreadyExists && error != platform::kErrorFileExists) return String();
  }
  return String();
}

bool cPatchTempFiles::dataOrIndexExists(const String& name) {
  return Exists(SetFileExt(name, u"DAT")) || Exists(SetFileExt(name, u"idx"));
}
