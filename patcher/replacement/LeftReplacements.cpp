#include "patcher/replacement/LeftReplacements.h"

#include <map>

#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "patcher/bookkeeping/cPatchInfo.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/replacement/PatchFileMove.h"
#include "patcher/replacement/ReplacementNote.h"
#include "patcher/replacement/TempFileReplacement.h"
#include "patcher/replacement/cPatchTempFiles.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace {

bool Exists(const String& name) {
  platform::FileAttributes attributes;
  return !name.empty() && platform::GetFileAttributes(UnicodeToUtf8(name), &attributes);
}

// The files a note names, as they were found when the note was checked:
// its folder held open, and the identity of the file under each name.
// Every step goes through the folder's descriptor, and a move moves only
// the file found under its name (the identity moves with it), so that
// nothing put there after the check (a link, a second name of a file
// elsewhere) is ever moved in.
class NoteFiles {
 public:
  // Opens the note's folder and looks at every file the note names; answers
  // why the note must not be resolved (a named file that is there but no
  // regular file, or has a second name elsewhere), or empty text.
  String check(const ReplacementNote& note) {
    if (!FFolder.Open(UnicodeToUtf8(ExtractFilePath(note.fileName()))))
      return u"Ordner nicht zu öffnen: " + ExtractFilePath(note.fileName());
    const ReplacementNames& n = note.names();
    for (const String* name : {&n.tempDat, &n.tempIdx, &n.originalDat, &n.originalIdx, &n.backupDat, &n.backupIdx}) {
      if (name->empty()) continue;
      platform::SharedFolder::Look look;
      if (!FFolder.LookAt(UnicodeToUtf8(*name), &look)) return u"nicht zu prüfen: " + *name;
      if (look.kind == platform::PathKind::kOther) return u"keine gewöhnliche Datei: " + *name;
      if (look.kind != platform::PathKind::kRegularFile) continue;
      if (look.links > 1) return u"Datei mit mehr als einem Namen, ein harter Link: " + *name;
      FFound[*name] = look.identity;
    }
    return String();
  }

  // Moves from -> to when from is there and to is not; false when a needed
  // move failed (also when the file under from is not the one found).
  bool moveIfNeeded(const String& from, const String& to) {
    if (!Exists(from) || Exists(to)) return true;
    const auto found = FFound.find(from);
    if (found == FFound.end()) {
      platform::SetLastError(platform::kErrorCantAccessFile);
      return false;
    }
    const platform::FileIdentity identity = found->second;
    if (!PatchMoveFileIn(FFolder, from, to, &identity)) return false;
    FFound.erase(from);
    FFound[to] = identity;
    return true;
  }

  void deleteIfThere(const String& name) {
    if (!name.empty()) FFolder.Remove(UnicodeToUtf8(name));
  }

 private:
  platform::SharedFolder FFolder;
  std::map<String, platform::FileIdentity> FFound;
};

// Whether two names name the same file: the same file on disk, or, while
// there is none, the same native path.
bool SameFileName(const String& a, const String& b) {
  const std::string utf8A = UnicodeToUtf8(a), utf8B = UnicodeToUtf8(b);
  if (platform::SameFile(utf8A, utf8B)) return true;
  std::string nativeA, nativeB;
  return platform::GetPathKind(utf8A) == platform::PathKind::kMissing &&
         platform::GetPathKind(utf8B) == platform::PathKind::kMissing && platform::ResolvePath(utf8A, &nativeA) &&
         platform::ResolvePath(utf8B, &nativeB) && nativeA == nativeB;
}

// Whether the moves of the note record its item when they are finished.
bool RecordsItem(const ReplacementNames& n) {
  return n.moving && n.item.lastStep && n.item.testVal != cPatchInfo::kDoAlways;
}

// Why the note must not be resolved: a file it names that is there but is
// no regular file or has a second name (NoteFiles::check), or an item it
// would record that this installation's done list did not announce for
// it. Empty when it may be.
String Refusal(const ReplacementNote& note, NoteFiles& files) {
  const ReplacementNames& n = note.names();
  if (const String why = files.check(note); !why.empty()) return why;
  if (!RecordsItem(n)) return String();
  if (!SameFileName(n.item.doneList, cPatchInfo::fileName()))
    return u"nicht die Liste der erledigten Patches dieser Installation: " + n.item.doneList;
  if (!cPatchInfo::getInstance()->replacementAnnounced(n.item.testVal, note.fileName()))
    return u"Patch " + n.item.testVal + u" hat diese Ersetzung nicht angekündigt";
  return String();
}

// Sets the refused note aside and says so.
void SetAside(ReplacementNote& note, const String& why, const String& patchName) {
  const String noteFile = note.fileName();
  const String aside = note.setAside();
  const String where = aside.empty() ? (Exists(noteFile) ? String(u" nicht beiseitegelegt") : String(u" entfernt"))
                                     : u" beiseitegelegt als " + aside;
  ShowPatchFailure(patchName, u"Ersetzungsnotiz zurückgewiesen (" + why + u"): " + noteFile + where, 0);
}

// Whether the new files are complete: each of data file and index still
// under T, or moved to O with the original under B (or, past the last move,
// O whole and nothing left under T).
bool NewFilesComplete(const ReplacementNames& n) {
  const bool tD = Exists(n.tempDat), tI = Exists(n.tempIdx);
  const bool oD = Exists(n.originalDat), oI = Exists(n.originalIdx);
  if (tD && tI) return true;
  if (!tD && tI) return oD && Exists(n.backupDat);
  if (tD) return false;
  return oD && oI;
}

// The four moves from wherever they stopped, then the backups deleted, the
// file number kept and, when the moves were its last step, the item
// recorded as the run that was killed would have, before the note goes, so
// that no run applies it again to the new file.
bool Finish(const ReplacementNames& n, NoteFiles& files, const String& patchName) {
  const bool tD = Exists(n.tempDat), tI = Exists(n.tempIdx);
  bool ok = true;
  if (tD) ok = ok && files.moveIfNeeded(n.originalDat, n.backupDat);
  if (tI) ok = ok && files.moveIfNeeded(n.originalIdx, n.backupIdx);
  ok = ok && files.moveIfNeeded(n.tempDat, n.originalDat) && files.moveIfNeeded(n.tempIdx, n.originalIdx);
  if (!ok || Exists(n.tempDat) || Exists(n.tempIdx)) return false;
  files.deleteIfThere(n.backupDat);
  files.deleteIfThere(n.backupIdx);
  KeepFileNumber(patchName, n.originalDat, n.fileNo);
  if (RecordsItem(n)) cPatchInfo::getInstance()->writeHaveDonePatch(n.item.testVal, true);
  return true;
}

// The originals back from B (O's new files back to T first), then T
// deleted.
bool TakeBack(const ReplacementNames& n, NoteFiles& files) {
  bool ok = true;
  if (Exists(n.backupDat))
    ok = ok && files.moveIfNeeded(n.originalDat, n.tempDat) && files.moveIfNeeded(n.backupDat, n.originalDat);
  if (Exists(n.backupIdx))
    ok = ok && files.moveIfNeeded(n.originalIdx, n.tempIdx) && files.moveIfNeeded(n.backupIdx, n.originalIdx);
  if (!ok || Exists(n.backupDat) || Exists(n.backupIdx)) return false;
  files.deleteIfThere(n.tempDat);
  files.deleteIfThere(n.tempIdx);
  files.deleteIfThere(SetFileExt(n.tempDat, u"DEF"));
  return true;
}

// The note goes; so does its announcement.
void RemoveNote(ReplacementNote& note) {
  const ReplacementNames names = note.names();
  note.remove();
  if (RecordsItem(names)) cPatchInfo::getInstance()->forgetReplacement(names.item.testVal);
}

// Resolves a note taken over from a run that no longer lives (above).
// Answers whether it was resolved; the note is deleted then.
bool ResolveLeftNote(ReplacementNote& note, NoteFiles& files, const String& patchName) {
  const ReplacementNames& n = note.names();
  bool resolved = true;
  if (!n.moving) {
    files.deleteIfThere(n.tempDat);
    files.deleteIfThere(n.tempIdx);
    // The definition file the engine makes (and removes) beside a new file.
    files.deleteIfThere(SetFileExt(n.tempDat, u"DEF"));
  } else {
    resolved = NewFilesComplete(n) ? Finish(n, files, patchName) : TakeBack(n, files);
  }
  if (resolved) RemoveNote(note);
  return resolved;
}

String Key(const String& dataFile) { return LowerCase(SetFileExt(dataFile, u"DAT")); }

}  // namespace

bool TakeBackReplacement(ReplacementNote& note) {
  NoteFiles files;
  if (!files.check(note).empty() || !TakeBack(note.names(), files)) return false;
  RemoveNote(note);
  return true;
}

std::vector<String> FinishLeftReplacements(const String& folder, const String& patchName) {
  std::vector<String> unfinished;
  if (folder.empty()) return unfinished;  // a bare name: no folder of the patcher's
  std::vector<platform::FindData> found;
  if (!platform::FindFiles(UnicodeToUtf8(folder + u"*." + ReplacementNote::kExtension), &found)) return unfinished;
  for (const platform::FindData& entry : found) {
    if (entry.attributes.is_directory) continue;
    const String noteFile = folder + Utf8ToUnicode(entry.name);
    if (cPatchTempFiles::getInstance()->holdsNote(noteFile)) continue;  // this run's own
    ReplacementNote note;
    switch (note.takeOver(noteFile)) {
      case ReplacementNote::Found::kGone:
        continue;
      case ReplacementNote::Found::kLeft:
        // Held by a living run: its original is unfinished while it moves.
        if (note.names().moving) unfinished.push_back(note.names().originalDat);
        continue;
      case ReplacementNote::Found::kRefused:
        SetAside(note, note.refusal(), patchName);
        continue;
      case ReplacementNote::Found::kTaken:
        break;
    }
    NoteFiles files;
    if (const String why = Refusal(note, files); !why.empty()) {
      SetAside(note, why, patchName);
      continue;
    }
    if (!ResolveLeftNote(note, files, patchName) && note.names().moving)
      unfinished.push_back(note.names().originalDat);
  }
  return unfinished;
}

void EnsureNoLeftReplacement(const String& fullFileName, const String& patchName) {
  const String folder = ExtractFilePath(fullFileName);
  const String key = Key(fullFileName);
  for (const String& name : FinishLeftReplacements(folder, patchName))
    if (Key(name) == key)
      throw EQELPatch(u"Die Ersetzung von " + fullFileName + u" ist nicht abgeschlossen");
}
