// The note of a temporary file of action 10, beside it, so that a run that
// is killed leaves behind what the next run needs to finish or take back
// its work (patcher/replacement/LeftReplacements.h).
//
// The note of the temporary file T ("<n>.DAT", a number the free-name
// search gave) is "<n>.REPLACE" in T's folder; its text is described in
// patcher/replacement/ReplacementNoteText.h:
//
//   Phase=Filling      T is being made and filled; it may be incomplete
//   Phase=Moving       T is complete and closed, and replaces the original
//                      O (four moves, patcher/replacement/TempFileReplacement.h);
//                      the note names O, T, the backup B, O's file number
//                      and the item (TestVal, done list, and LastStep=1
//                      when the moves are the item's last step)
//
// A temporary file of another name (one the script gives) has no note.
//
// A note is written whole or not at all: each version is written into a
// new file beside it (".<n>.REPLACE.XXXXXX.tmp"), flushed, locked and then
// renamed to the note's name (the first without replacing a note that is
// there, later ones in place of the old version), so a reader meets one
// whole version or none. Every step goes through the note's folder
// (platform/shared_folder.h), which other users may write: a version is
// made exclusively, never through a link, and only the very file made
// takes the note's name (platform/shared_folder_replace.h); the note is
// removed only while its name still holds the version this run wrote. The run that writes a note holds it open with an
// exclusive lock of one byte far beyond its text until it removes it; the
// lock goes with the process, so a note whose lock can be taken belongs to
// a run that no longer lives. A phase is on disk before the step it
// announces.
//
// A note another user's run wrote that this user may not write is taken
// over for reading with a shared lock (a living run's exclusive lock keeps
// it away all the same); its folder suffices to set it aside or remove it.
//
// A note found in a folder is read as untrusted input (takeOver): it is
// opened through its folder without waiting (a FIFO or device, and a link
// that is not root's or the folder owner's, is refused), read only up to
// kMaxReplacementNoteBytes, and its text
// must pass ReadReplacementNote. A note that does not is set aside
// (renamed to "<n>.REPLACE.refused", or ".refused1" ... when that is taken;
// removed when none is free), and nothing it names is touched.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/text/text.h"
#include "patcher/replacement/ReplacementNoteText.h"
#include "platform/file.h"
#include "platform/ipc/file_identity.h"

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
  // False (the thread's last error set) when it cannot be created: also for
  // a temporary file that is not numbered (123) and when a note of that
  // name exists (80).
  bool create(const String& temp);
  // Writes the phase Moving with the names of the replacement and its item;
  // false when the note could not be written to disk (it keeps the phase
  // it had).
  bool setMoving(const String& original, const String& backup, int32_t fileNo,
                 const ReplacementItem& item = ReplacementItem());
  // Back to the phase Filling (a replacement that was undone whole).
  bool setFilling();
  const ReplacementNames& names() const { return FNames; }
  const String& fileName() const { return FNoteFile; }
  bool held() const { return FHandle != platform::kInvalidFileHandle; }
  // The owner of the held note's file: whom the files this run makes in
  // the note's folder belong to. False when none is held.
  bool owner(uint32_t* owner) const;
  // Deletes the note and lets it go.
  void remove();

  // Takes over a note found in a folder (above).
  enum class Found {
    kTaken,    // its run no longer lives: held now, its names checked
    kLeft,     // a living run holds it, or it cannot be opened: left alone
               // (names() holds what it says when that passed the checks)
    kGone,     // it went away meanwhile
    kRefused,  // it breaks the rules (refusal() says how): to be set aside
  };
  Found takeOver(const String& noteFile);
  const String& refusal() const { return FRefusal; }
  // Sets a refused note aside (above) and lets it go. Answers its new
  // name, or empty text when it was removed (or could not be moved).
  String setAside();

  // A seam for tests: called after each version of a note is written
  // beside it (inPlace false, not yet renamed) and after it took the note's
  // name (inPlace true), with the number of the write (1 for the first
  // after the observer was set). An empty function switches it off.
  // Answers the previous one.
  using WriteObserver = std::function<void(int32_t write, bool inPlace)>;
  static WriteObserver SetWriteObserver(WriteObserver observer);

 private:
  bool write(bool first);
  // Writes a new version of the held note with these names; on a failure
  // the names stay those of the version on disk.
  bool rewrite(ReplacementNames names);
  bool readText(std::string& text);
  void release();
  void removeLeftVersions() const;

  platform::FileHandle FHandle = platform::kInvalidFileHandle;
  // The file the handle holds (its device and inode).
  platform::FileIdentity FIdentity;
  String FNoteFile;
  ReplacementNames FNames;
  String FRefusal;
};
