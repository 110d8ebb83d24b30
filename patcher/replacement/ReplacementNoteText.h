// The text of a replacement note (patcher/replacement/ReplacementNote.h): what the
// writer puts in it, and the reader that takes it back as untrusted input.
//
// A note lies in a folder that every user of the installation may write, so
// its text may have been planted or cut by anyone. The reader accepts only
// what the run that wrote the note could have written there:
//
//   Phase=Filling | Moving       the first line
//   TempDat=, TempIdx=           "<n>.DAT" and "<n>.idx", n the note's own
//                                number ("<n>.REPLACE")
//   OriginalDat=, OriginalIdx=   "<O>.DAT" and "<O>.idx" (one plain name O)
//   BackupDat=, BackupIdx=       "<m>.DAT" and "<m>.idx", m another number
//   FileNo=                      a 32-bit number
//   TestVal=, DoneList=          the item and its done list (with
//                                LastStep=1 a TestVal the done list can hold
//                                and a done list)
//   LastStep=0 | 1
//   End=1                        the last line: the end mark
//
// (Moving has every key, Filling only the first three and the end mark;
// lines end in CR LF, values are Windows-1252, each key once.) Every name
// must lie in the note's own folder: its folder part must name that folder
// (a drive letter, share or native path that leads there is fine; a name
// with "..", and a drive letter, share or native path of another folder,
// are refused) and its file name
// must be of the form above; numbers are those the free-name search gives
// (0 to 9999, no leading zeros). The reader answers the names rebuilt from
// the note's own folder and these file names, so nothing the note says can
// lead out of the folder; the caller still checks that the files named are
// regular files and the item against its done list
// (patcher/replacement/LeftReplacements.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text/text.h"

// The item a replacement belongs to, and whether it is the item's last
// step.
struct ReplacementItem {
  String testVal;
  String doneList;
  bool lastStep = false;
};

// What a note says.
struct ReplacementNames {
  bool moving = false;
  String tempDat, tempIdx;
  String originalDat, originalIdx;
  String backupDat, backupIdx;
  int32_t fileNo = 0;
  ReplacementItem item;
};

// The longest note a reader takes (far above any note a run writes).
constexpr size_t kMaxReplacementNoteBytes = 65536;

// The note's text for these names (Filling: without the Moving keys).
std::string FormatReplacementNote(const ReplacementNames& names);

struct NoteReading {
  bool accepted = false;
  ReplacementNames names;  // accepted: every name rebuilt as folder + file name
  String refusal;          // refused: why (German, for the administrator)
};

// Reads the text of the note `noteName` (a file name) found in `folder` (a
// full folder name with its trailing separator) by the rules above.
NoteReading ReadReplacementNote(const std::string& text, const String& folder, const String& noteName);

// The number n of a file name "<n><extension>" (extension with its dot,
// exact case), or -1 when the name is not of that form.
int32_t NumberOfName(const String& name, const String& extension);
