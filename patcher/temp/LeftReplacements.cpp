#include "patcher/temp/LeftReplacements.h"

#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "patcher/bookkeeping/cPatchInfo.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/temp/PatchFileMove.h"
#include "patcher/temp/ReplacementNote.h"
#include "patcher/temp/TempFileReplacement.h"
#include "patcher/temp/cPatchTempFiles.h"
#include "platform/file.h"

namespace {

bool Exists(const String& name) {
  platform::FileAttributes attributes;
  return !name.empty() && platform::GetFileAttributes(UnicodeToUtf8(name), &attributes);
}

void DeleteIfThere(const String& name) {
  if (!name.empty()) platform::DeleteFile(UnicodeToUtf8(name));
}

// Moves from -> to when from is there and to is not; false when a needed
// move failed.
bool MoveIfNeeded(const String& from, const String& to) {
  if (!Exists(from) || Exists(to)) return true;
  return PatchMoveFile(from, to);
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

// The item of a finished replacement that was its last step is done: it is
// recorded as the run that was killed would have, before the note goes, so
// that no run applies it again to the new file.
void RecordItemDone(const ReplacementItem& item) {
  if (!item.lastStep || item.testVal.empty() || item.doneList.empty()) return;
  cPatchInfo::writeHaveDonePatchIn(item.doneList, item.testVal);
}

// The four moves from wherever they stopped, then the backups deleted, the
// file number kept and the item recorded when the moves were its last step.
bool Finish(const ReplacementNames& n, const String& patchName) {
  const bool tD = Exists(n.tempDat), tI = Exists(n.tempIdx);
  bool ok = true;
  if (tD) ok = ok && MoveIfNeeded(n.originalDat, n.backupDat);
  if (tI) ok = ok && MoveIfNeeded(n.originalIdx, n.backupIdx);
  ok = ok && MoveIfNeeded(n.tempDat, n.originalDat) && MoveIfNeeded(n.tempIdx, n.originalIdx);
  if (!ok || Exists(n.tempDat) || Exists(n.tempIdx)) return false;
  DeleteIfThere(n.backupDat);
  DeleteIfThere(n.backupIdx);
  KeepFileNumber(patchName, n.originalDat, n.fileNo);
  RecordItemDone(n.item);
  return true;
}

// The originals back from B (O's new files back to T first), then T
// deleted.
bool TakeBack(const ReplacementNames& n) {
  bool ok = true;
  if (Exists(n.backupDat)) ok = ok && MoveIfNeeded(n.originalDat, n.tempDat) && MoveIfNeeded(n.backupDat, n.originalDat);
  if (Exists(n.backupIdx)) ok = ok && MoveIfNeeded(n.originalIdx, n.tempIdx) && MoveIfNeeded(n.backupIdx, n.originalIdx);
  if (!ok || Exists(n.backupDat) || Exists(n.backupIdx)) return false;
  DeleteIfThere(n.tempDat);
  DeleteIfThere(n.tempIdx);
  return true;
}

String Key(const String& dataFile) { return LowerCase(SetFileExt(dataFile, u"DAT")); }

}  // namespace

bool ResolveLeftNote(ReplacementNote& note, const String& patchName) {
  const ReplacementNames& n = note.names();
  bool resolved = true;
  if (!n.moving) {
    DeleteIfThere(n.tempDat);
    DeleteIfThere(n.tempIdx);
  } else {
    resolved = NewFilesComplete(n) ? Finish(n, patchName) : TakeBack(n);
  }
  if (resolved) note.remove();
  return resolved;
}

bool TakeBackReplacement(ReplacementNote& note) {
  if (!TakeBack(note.names())) return false;
  note.remove();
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
    if (!note.takeOver(noteFile)) {
      // Held by a living run: its original is unfinished while it moves.
      if (note.names().moving) unfinished.push_back(note.names().originalDat);
      continue;
    }
    if (!ResolveLeftNote(note, patchName) && note.names().moving)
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
