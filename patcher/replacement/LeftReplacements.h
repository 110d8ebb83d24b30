// What killed runs left of action 10 in a folder, finished or taken back
// before the patcher opens or lists a file there.
//
// Every note (patcher/replacement/ReplacementNote.h) of the folder that neither
// this process nor another living run holds is taken over, checked and
// resolved:
//
//   Filling  the temporary file may be incomplete (or not made yet: the
//            note reserves its number): its data file, index and
//            definition file ("<n>.DEF") are deleted.
//   Moving   when the new files are complete (the temporary data file and
//            index, each either still under T or moved to O while the
//            original lies under B), the replacement is finished: the
//            moves not yet made are made, the originals' backups deleted
//            and O gets its file number; when the note says the moves were
//            its item's last step, the item is recorded as done in the done
//            list (cPatchInfo), so it does not run again on the new file.
//            Otherwise the originals are put back (O's new files back to T,
//            B to O) and T is deleted; nothing is recorded, and the item
//            runs again on the originals.
//
// A note that was resolved is deleted (after the item was recorded: a
// failed done write raises and leaves the note for the next run). Moves go
// through PatchMoveFileIn (patcher/replacement/PatchFileMove.h), on the folder
// held open: each moves only the file that lay under its name when the
// note was checked, removals are relative to the folder too.
//
// A note is untrusted input (anyone who may write the folder may have
// planted it). Besides the reader's rules (its names lie in its own folder
// and have the replacement's forms, patcher/replacement/ReplacementNoteText.h), a
// note is refused when a file it names is there but is no regular file (a
// link, folder or FIFO) or has a second name (a hard link: moved in, a file
// elsewhere would become the database, and get its file number written),
// and a note whose moves are its item's last step
// when its done list is not the running one or that done list did not
// announce the replacement for this note (cPatchInfo::announceReplacement;
// the item is "DoAlways" or the note would record an item that no run of
// this installation had got to). A refused note is set aside
// (ReplacementNote::setAside), nothing it names is touched, and the
// failure is reported (ShowPatchFailure, "patchfai.txt" and the box):
//
//   Ersetzungsnotiz zurückgewiesen (<why>): <note> beiseitegelegt als <new name>
//   (or "... entfernt" when no name was free)
#pragma once

#include <vector>

#include "core/text/text.h"

class ReplacementNote;

// Resolves the left notes of the folder (a full folder name ending in a
// separator, or empty for none). Answers the original data files (full
// names) of replacements that are still unfinished: held by a living run,
// or a move of the resolution failed.
std::vector<String> FinishLeftReplacements(const String& folder, const String& patchName);

// Takes back the replacement of a note this process holds (one whose undo
// failed, at the end of the run): the originals back, T deleted. Answers
// whether that succeeded; the note is deleted then, else it stays on disk
// for the next run.
bool TakeBackReplacement(ReplacementNote& note);

// Raises EQELPatch when the file (a full name) is the original of a
// replacement that the folder's notes leave unfinished; first resolves
// what can be.
void EnsureNoLeftReplacement(const String& fullFileName, const String& patchName);
