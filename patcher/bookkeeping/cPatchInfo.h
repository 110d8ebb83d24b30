// The done list "PATCHINF.INI" in the program folder (MakeExeName of the
// current name server), process-wide.
//
// "PATCHINF.INI" (Windows-1252 ini file, written through the profile
// functions, every write on disk at once):
//
//   [DonePatches]   <TestVal>=1         the item has been done
//   [MissingFiles]  <date time>=<TestVal>-<lower-case full input name>
//                                       an input file that a run limited to
//                                       existing files met but had not
//                                       listed as existing
//   [Replacements]  <TestVal>=<note>    the replacement announced by that
//                                       note (patcher/replacement/ReplacementNote.h)
//                                       is the item's last step; written
//                                       before its first move, deleted when
//                                       the note goes
//
// The key of "MissingFiles" is the local date and time as "dd.mm.yyyy
// hh:nn:ss" (FormatDateTime "c"); while that key holds a value, "_1", "_2"
// ... is appended to it.
//
// An item "DoAlways" (exact case) runs on every call and is never recorded.
// A write that fails raises EIniFileException naming the file, which ends
// the run.
#pragma once

#include <functional>
#include <memory>

#include "core/base/DateUtils.h"
#include "core/text/text.h"

class TIniFile;

class cPatchInfo {
 public:
  static cPatchInfo* getInstance();
  ~cPatchInfo();
  cPatchInfo(const cPatchInfo&) = delete;
  cPatchInfo& operator=(const cPatchInfo&) = delete;

  // True for "DoAlways", else when the key of "DonePatches" is missing or
  // empty.
  bool shouldExecutePatch(const String& testVal);
  // Nothing for "DoAlways"; done writes <TestVal>=1, not done deletes the
  // key.
  void writeHaveDonePatch(const String& testVal, bool done);
  void writeCannotPatch(const String& testVal, const String& fileName);
  // The announcement of an item's last replacement (above): a run that
  // finishes the replacement of a killed run records the item only when
  // this done list announced it for that note, so a note that someone
  // planted in a data folder cannot record an item. The note is compared
  // as a file (the same file, whatever the spelling of its name).
  void announceReplacement(const String& testVal, const String& noteFile);
  bool replacementAnnounced(const String& testVal, const String& noteFile);
  // Whether a replacement of the item is announced (for any note).
  bool announcesReplacement(const String& testVal);
  // Deletes the announcement; a failure is passed over (an announcement
  // whose note is gone announces nothing).
  void forgetReplacement(const String& testVal);
  // The same when the note it names is gone.
  void forgetReplacementWithoutNote(const String& testVal);

  // Whether the done list can hold the TestVal as a key: no "=", CR or LF,
  // and not beginning with "[" or ";" (blanks aside). Another one could
  // never be recorded, so its item would run again on every call.
  static bool canRecord(const String& testVal);

  // The full name of "PATCHINF.INI" (the current name server's program
  // folder).
  static String fileName();

  // The clock of the "MissingFiles" keys (tests pin it); an empty function
  // restores the local time. Answers the previous one.
  using Clock = std::function<TDateTime()>;
  static Clock SetClock(Clock clock);

  static constexpr char16_t kDoAlways[] = u"DoAlways";

 private:
  cPatchInfo() = default;
  // The ini file over the current program folder's "PATCHINF.INI" (made
  // again when the program folder changed).
  TIniFile& iniFile();
  // Deletes the announcement of the item, known to be there; a failure is
  // passed over.
  void eraseAnnouncement(const String& testVal);

  std::unique_ptr<TIniFile> FIniFile;
};
