// The note of a temporary file of action 10, beside it, so that a run that
// is killed leaves behind what the next run needs to finish or take back
// its work (patcher/temp/LeftReplacements.h).
//
// The note of the temporary file T is "<T without extension>.REPLACE" in
// T's folder, Windows-1252 text, one "key=value" line each (CR LF):
//
//   Phase=Filling      T is being made and filled; it may be incomplete
//   Phase=Moving       T is complete and closed, and replaces the original
//                      O (four moves, patcher/temp/TempFileReplacement.h)
//   TempDat=, TempIdx=           T's data file and index
//   OriginalDat=, OriginalIdx=   O's (Moving only)
//   BackupDat=, BackupIdx=       the free names the originals move to
//                                (Moving only)
//   FileNo=            O's engine file number (Moving only)
//   TestVal=           the item that replaces O (Moving only)
//   DoneList=          the full name of the done list that records it
//                      (Moving only)
//   LastStep=1         the moves are the item's last step (its last
//                      replacement, in its last work file): whoever
//                      finishes them records the item as done in DoneList,
//                      so it does not run again on the new file; 0 (or
//                      missing) records nothing (Moving only)
//   End=1              the last line: a note without it was cut while it
//                      was written, before the moves it announced, and
//                      counts as Filling
//
// The run that writes a note holds it open with an exclusive lock of one
// byte far beyond its text until it removes it; the lock goes with the
// process, so a note whose lock can be taken belongs to a run that no
// longer lives. A phase is on disk (flushed) before the step it announces.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/text.h"
#include "platform/file.h"

// The item a replacement belongs to, and whether it is the item's last
// step.
struct ReplacementItem {
  String testVal;
  String doneList;
  bool lastStep = false;
};

struct ReplacementNames {
  bool moving = false;
  String tempDat, tempIdx;
  String originalDat, originalIdx;
  String backupDat, backupIdx;
  int32_t fileNo = 0;
  ReplacementItem item;
};

class ReplacementNote {
 public:
  ReplacementNote() = default;
  ~ReplacementNote();  // lets the note go; it stays on disk
  ReplacementNote(const ReplacementNote&) = delete;
  ReplacementNote& operator=(const ReplacementNote&) = delete;

  // The note's file name for a temporary file.
  static String noteName(const String& temp);
  // The extension of notes (without the dot), for a search of a folder.
  static constexpr char16_t kExtension[] = u"REPLACE";

  // Creates the note of the temporary file (phase Filling) and holds it.
  // False (the thread's last error set) when it cannot be created.
  bool create(const String& temp);
  // Writes the phase Moving with the names of the replacement and its item;
  // false when the note could not be written to disk.
  bool setMoving(const String& original, const String& backup, int32_t fileNo,
                 const ReplacementItem& item = ReplacementItem());
  // Back to the phase Filling (a replacement that was undone whole).
  bool setFilling();
  const ReplacementNames& names() const { return FNames; }
  bool held() const { return FHandle != platform::kInvalidFileHandle; }
  // Deletes the note and lets it go.
  void remove();

  // Takes over the note of a run that no longer lives: opens it, reads it
  // and takes its lock. False when it is missing or its run still holds it
  // (names() then holds what the note says).
  bool takeOver(const String& noteFile);

 private:
  bool write();
  std::string readText();
  void release();

  platform::FileHandle FHandle = platform::kInvalidFileHandle;
  String FNoteFile;
  ReplacementNames FNames;
};
