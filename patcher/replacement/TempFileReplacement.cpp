#include "patcher/replacement/TempFileReplacement.h"

#include <array>
#include <optional>
#include <utility>

#include "core/logging/cScriboLogger.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/codec.h"
#include "patcher/bookkeeping/cPatchInfo.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/replacement/PatchFileMove.h"
#include "patcher/replacement/ReplacementNote.h"
#include "patcher/replacement/ReplacementNoteText.h"
#include "patcher/replacement/cPatchTempFiles.h"
#include "platform/file.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

namespace {

struct Move {
  String label;  // "1" .. "4"
  String text;   // the report text of the move
  String from;
  String to;
  String undoLabel;  // "1-Undo" .. "3-Undo" (the fourth is never undone)
  const platform::FileIdentity* made = nullptr;  // T's file as made, when known
};

void Log(bool fatal, const String& message, std::vector<TVarRec> params) {
  try {
    cScriboLogger* logger = PatchLogger();
    if (logger == nullptr) return;
    if (fatal)
      logger->fatal(message, std::move(params));
    else
      logger->info(message, std::move(params));
  } catch (...) {
    // The log is no reason to fail.
  }
}

// One move through the folder (T's files only as made); a failure is
// logged and its error kept.
bool DoMove(const String& label, const String& from, const String& to, const platform::FileIdentity* expected,
            const MadeTempFile& made, const String& original, const String& backup, uint32_t& lastError) {
  if (PatchMoveFileIn(made.folder, from, to, expected)) return true;
  lastError = platform::GetLastError();
  Log(true, u"Fatal: RenameFile " + label + u" ", {TVarRec(original), TVarRec(backup)});
  return false;
}

}  // namespace

void KeepFileNumber(const String& patchName, const String& original, int32_t fileNo) {
  DBMSClass file;
  bool ok = file.Open(original) && file.SetNewFileNo(fileNo);
  int32_t error = file.TakeLastError();
  if (file.IsOpen()) {
    ok = file.Close() && ok;
    if (const int32_t closeError = file.TakeLastError(); error == 0) error = closeError;
  }
  if (!ok) ShowPatchFailure(patchName, u"SetNewFileNo " + IntToString(fileNo) + u": " + original,
                            static_cast<uint32_t>(error));
}

namespace {

// The files of a temporary file this run did not make itself (one the
// script named, or one made before the run): as they lie when the
// replacement begins, plain files of a single name each, in its folder.
// False (1920) otherwise.
bool LookAtTemp(const String& temp, platform::SharedFolder& folder, platform::FileIdentity* dat,
                platform::FileIdentity* idx) {
  for (const auto& [ext, identity] : {std::pair{u"DAT", dat}, std::pair{u"idx", idx}}) {
    platform::SharedFolder::Look look;
    if (!folder.LookAt(UnicodeToUtf8(SetFileExt(temp, ext)), &look)) return false;
    if (look.kind != platform::PathKind::kRegularFile || look.links != 1) {
      platform::SetLastError(look.kind == platform::PathKind::kMissing ? platform::kErrorFileNotFound
                                                                       : platform::kErrorCantAccessFile);
      return false;
    }
    *identity = look.identity;
  }
  return true;
}

// A temporary file that can have no note (a name the script gave, or one
// outside the original's folder) first moves from its folder to a free
// numbered name beside the original, whose note is made before it; only
// its files as found move (their identities go with them).
// Answers the name the replacement uses, or empty text after a reported
// failure (the file then stays under its own name).
String NumberedTemp(const String& patchName, const String& temp, const String& original,
                    platform::SharedFolder& tempFolder, const MadeTempFile& files) {
  if (NumberOfName(ExtractFileName(SetFileExt(temp, u"DAT")), u".DAT") >= 0 &&
      platform::SameFile(UnicodeToUtf8(ExtractFilePath(temp)), UnicodeToUtf8(ExtractFilePath(original))))
    return temp;
  const String numbered = cPatchTempFiles::getInstance()->reserveName(ExtractFilePath(original));
  const String text = u"rename-0: " + temp + u"=>" + numbered;
  if (numbered.empty()) {
    ShowPatchFailure(patchName, text, platform::GetLastError());
    return String();
  }
  const String fromDat = SetFileExt(temp, u"DAT"), fromIdx = SetFileExt(temp, u"idx");
  const String toDat = SetFileExt(numbered, u"DAT"), toIdx = SetFileExt(numbered, u"idx");
  if (PatchMoveFileBetween(tempFolder, fromDat, files.folder, toDat, files.dat)) {
    if (PatchMoveFileBetween(tempFolder, fromIdx, files.folder, toIdx, files.idx)) return numbered;
    const uint32_t error = platform::GetLastError();
    PatchMoveFileBetween(files.folder, toDat, tempFolder, fromDat, files.dat);
    platform::SetLastError(error);
  }
  const uint32_t error = platform::GetLastError();
  cPatchTempFiles::getInstance()->eraseFile(numbered);
  ShowPatchFailure(patchName, text, error);
  return String();
}

}  // namespace

bool ReplaceByTempFile(const String& patchName, const String& original, const String& givenTemp, int32_t fileNo,
                       bool lastStep, const MadeTempFile* made) {
  // Every move goes through the folder, and T moves in only as made (or,
  // for a file this run did not make, as it lies now).
  platform::SharedFolder ownFolder, tempFolder;
  std::optional<MadeTempFile> looked;
  if (made == nullptr) {
    platform::FileIdentity dat, idx;
    if (!ownFolder.Open(UnicodeToUtf8(ExtractFilePath(original))) ||
        !tempFolder.OpenFolderOf(UnicodeToUtf8(givenTemp)) || !LookAtTemp(givenTemp, tempFolder, &dat, &idx)) {
      ShowPatchFailure(patchName, u"rename-3 (DAT): " + givenTemp + u"=>" + original, platform::GetLastError());
      return false;
    }
    looked.emplace(MadeTempFile{ownFolder, dat, idx});
    made = &*looked;
  }
  const String temp = NumberedTemp(patchName, givenTemp, original, tempFolder, *made);
  if (temp.empty()) return false;
  const String backup = cPatchTempFiles::freeName(ExtractFilePath(temp));
  Log(false, u"Datei wird ersetzt",
      {TVarRec(u"O=" + original), TVarRec(u"T=" + temp), TVarRec(u"B=" + backup)});

  const std::array<Move, 4> moves = {{
      {u"1", u"rename-1 (DAT): " + original + u"=>" + backup, SetFileExt(original, u"DAT"),
       SetFileExt(backup, u"DAT"), u"1-Undo"},
      {u"2", u"rename-2 (idx): " + original + u"=>" + backup, SetFileExt(original, u"idx"),
       SetFileExt(backup, u"idx"), u"2-Undo"},
      {u"3", u"rename-3 (DAT): " + temp + u"=>" + original, SetFileExt(temp, u"DAT"), SetFileExt(original, u"DAT"),
       u"3-Undo", &made->dat},
      {u"4", u"rename-4 (idx): " + temp + u"=>" + original, SetFileExt(temp, u"idx"), SetFileExt(original, u"idx"),
       String(), &made->idx},
  }};

  if (backup.empty()) {
    // No free name beside the temporary file: nothing is moved.
    ShowPatchFailure(patchName, moves[0].text, platform::GetLastError());
    return false;
  }
  // The note announces the moves, on disk, before the first one: a run
  // killed between them leaves what the next one needs to finish them. A
  // temporary file that is not registered gets a note for the replacement.
  ReplacementNote own;
  ReplacementNote* note = cPatchTempFiles::getInstance()->noteOf(temp);
  if (note == nullptr && own.create(temp)) note = &own;
  // The item's last step: the done list announces it for this note while
  // the note still says Filling (so that no announcement is ever left
  // without its note, and no note that records the item is ever left
  // without its announcement: a run killed in between would leave one that
  // the next run must refuse as planted), and only then may a run that
  // finishes it after a kill record the item.
  const bool records = lastStep && patchName != cPatchInfo::kDoAlways;
  if (note != nullptr && records) cPatchInfo::getInstance()->announceReplacement(patchName, note->fileName());
  const ReplacementItem item{patchName, cPatchInfo::fileName(), lastStep};
  if (note == nullptr || !note->setMoving(original, backup, fileNo, item)) {
    const uint32_t error = platform::GetLastError();
    if (note != nullptr && records) cPatchInfo::getInstance()->forgetReplacement(patchName);
    ShowPatchFailure(patchName, u"Ersetzungsnotiz kann nicht geschrieben werden: " + ReplacementNote::noteName(temp),
                     error);
    return false;
  }

  uint32_t lastError = 0;
  size_t done = 0;
  while (done < moves.size()) {
    const Move& move = moves[done];
    if (!DoMove(move.label, move.from, move.to, move.made, *made, original, backup, lastError)) break;
    ++done;
  }

  if (done == moves.size()) {
    for (const String& name : {SetFileExt(backup, u"DAT"), SetFileExt(backup, u"idx")})
      made->folder.Remove(UnicodeToUtf8(name));
    KeepFileNumber(patchName, original, fileNo);
    // Recorded before the note goes: a run killed after this point leaves
    // no item that would run again on the new file.
    if (records) cPatchInfo::getInstance()->writeHaveDonePatch(patchName, true);
    note->remove();
    if (records) cPatchInfo::getInstance()->forgetReplacement(patchName);
    return true;
  }

  bool undone = true;
  for (size_t i = done; i-- > 0;) {
    const Move& move = moves[i];
    undone = DoMove(move.undoLabel, move.to, move.from, move.made, *made, original, backup, lastError) && undone;
  }
  // Undone whole, the originals are in place again and the temporary file
  // is only a temporary file; otherwise the note keeps announcing the moves
  // until the replacement is finished or taken back (at the run's end, or
  // by the next run).
  if (undone) {
    if (records) cPatchInfo::getInstance()->forgetReplacement(patchName);
    note->setFilling();
  }
  ShowPatchFailure(patchName, moves[done].text, lastError);
  return false;
}
