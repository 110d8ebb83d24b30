#include "patcher/temp/cPatchTempFiles.h"

#include <algorithm>

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "dataset/names/cNameServer.h"
#include "patcher/temp/LeftReplacements.h"
#include "platform/file.h"

namespace {

bool Exists(const String& name) {
  platform::FileAttributes attributes;
  return platform::GetFileAttributes(UnicodeToUtf8(name), &attributes);
}

// Whether a new file of that name could be made: the probe is created
// exclusively (shared for reading, deleted when closed) and closed at once.
bool CanCreate(const String& name) {
  const platform::FileHandle probe =
      platform::CreateFile(UnicodeToUtf8(name), platform::kGenericRead, platform::kFileShareRead,
                           platform::kCreateNew, platform::kFileFlagDeleteOnClose);
  if (probe == platform::kInvalidFileHandle) return false;
  platform::CloseHandle(probe);
  return true;
}

void DeleteIfThere(const String& name) { platform::DeleteFile(UnicodeToUtf8(name)); }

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
    DeleteIfThere(SetFileExt(name, u"DAT"));
    DeleteIfThere(SetFileExt(name, u"idx"));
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
  for (int32_t i = 0; i < kMaxFreeNameNumber; ++i) {
    const String base = cNameServer::MakeName(folder, IntToString(i));
    // A name whose note is left stays with the run that wrote it.
    bool free = !Exists(ReplacementNote::noteName(base + u".DAT"));
    for (const char16_t* extension : kExtensions) {
      if (!free) break;
      const String candidate = base + extension;
      if (Exists(candidate) || !CanCreate(candidate)) {
        free = false;
        break;
      }
    }
    if (free) return base + u".DAT";
  }
  return String();
}

bool cPatchTempFiles::dataOrIndexExists(const String& name) {
  return Exists(SetFileExt(name, u"DAT")) || Exists(SetFileExt(name, u"idx"));
}
