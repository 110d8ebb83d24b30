// The replacement of an input file by the temporary file of action 10.
//
// O is the input file's full name, T the temporary file's name, B the first
// free numbered name in T's folder (cPatchTempFiles::freeName); "X.ext" is
// X with its extension replaced. Both files must be closed. Only a numbered
// temporary file in O's folder has a note: one of another name (the
// script's) or folder first moves to a free numbered name there, reserved by its note
// (cPatchTempFiles::reserveName; "rename-0: " T "=>" the new name reports a
// failure of that, and the file keeps its name). Before the
// first move the patch logger gets an info entry "Datei wird ersetzt" with
// O, T and B as parameters, and T's note (patcher/replacement/ReplacementNote.h,
// the register's, or one made for the replacement) is set to the phase
// Moving with these names and the item (patchName, the current done list,
// and lastStep: the moves are the item's last step), on disk: a run killed
// between the moves leaves what the next run needs to finish them and, for
// the last step, to record the item (patcher/replacement/LeftReplacements.h).
// A note that cannot be written is reported ("Ersetzungsnotiz kann nicht
// geschrieben werden: <note>") and nothing moves. Then four moves:
//
//   1  "rename-1 (DAT): " O "=>" B    O.DAT -> B.DAT
//   2  "rename-2 (idx): " O "=>" B    O.idx -> B.idx
//   3  "rename-3 (DAT): " T "=>" O    T.DAT -> O.DAT
//   4  "rename-4 (idx): " T "=>" O    T.idx -> O.idx
//
// When the moves are the item's last step (and the item is not
// "DoAlways"), the done list announces the replacement for this note
// (cPatchInfo::announceReplacement) once the note says Moving; only such an
// announced note records the item when a later run finishes it.
//
// All four moved: B.DAT and B.idx are deleted, O, opened as an engine
// file, gets the file number it had (SetNewFileNo), the item is recorded as
// done when the moves were its last step (before the note goes, so a run
// killed now does not apply the item again), and the note and the
// announcement are deleted; the answer is true.
//
// A move fails: no later one is tried; the moves before it are undone, last
// first ("3-Undo" O.DAT -> T.DAT, "2-Undo" B.idx -> O.idx, "1-Undo" B.DAT
// -> O.DAT), each tried also when one before it failed. Every failed move
// writes a fatal entry "Fatal: RenameFile <label> " (labels "1" to "4",
// "1-Undo" to "3-Undo") with O and B as parameters. The failure is
// reported (ShowPatchFailure) with the text of the move that failed and the
// Windows error of the last failed move; the answer is false. When every
// undo moved, O.DAT and O.idx are the original files again, T is as it was,
// the announcement is deleted and the note is back in the phase Filling;
// otherwise the note keeps announcing the moves.
//
// Every move passes PatchMoveFileIn (patcher/replacement/PatchFileMove.h) on the
// original's folder, which other users may write: relative to its
// descriptor, and T's files move (in, to a number, or back in an undo)
// only as the files they were. A temporary file this run made itself in
// O's folder (the copy of an in-place item, patcher/run/InPlaceCopy.h; a
// rebuild's file under a number it reserved,
// patcher/actions/cQELPACreateTmpFile.h) comes with that folder, held
// open, and the identities of T.DAT and T.idx as made; any other (a name
// the script gave) is looked at in its folder when the replacement begins
// and must be plain files of a single name (else "rename-3 (DAT): " T "=>"
// O is reported with 1920 and nothing moves). A stranger under T's name fails its move (1920), and the moves
// before it are undone. The backups are removed through the folder.
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "platform/ipc/file_identity.h"

namespace platform {
class SharedFolder;
}

struct MadeTempFile {
  platform::SharedFolder& folder;
  platform::FileIdentity dat;
  platform::FileIdentity idx;
};

bool ReplaceByTempFile(const String& patchName, const String& original, const String& temp, int32_t fileNo,
                       bool lastStep, const MadeTempFile* made = nullptr);

// Gives the engine file O the file number (SetNewFileNo); a failure is
// reported ("SetNewFileNo <n>: <O>").
void KeepFileNumber(const String& patchName, const String& original, int32_t fileNo);
