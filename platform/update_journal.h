// The journal of an update: the updater replaces many files of the menu's
// folder one rename at a time, and a run killed among them must not leave
// some files new and others old for good. The journal says what the run is
// about to replace, so that the next start (of the menu or of the updater)
// completes an update that got as far as its renames, and removes the
// staged files of one that did not.
//
// The file "update.journal" in the package's folder ("TMPUpdate"), text in
// UTF-8, one record a line (fields separated by TAB, lines ended by LF):
//
//   QEL-Update-Journal 1
//   package <native path of the package>
//   dest    <native menu folder>
//   suffix  <six letters or digits>
//   item    <native target>     before the target's staged file is made
//   commit                      every staged file is complete
//
// A staged file is ".<name>.<suffix>" beside its target (platform/
// staged_file.h), so the journal names it before it exists. Each record is
// on disk before the step it announces; a last line without its LF is not
// read. The header appears under its name only when complete (written
// aside in ".update.journal.<suffix>", then renamed).
//
// A living run holds its journal, and the header's temporary before it,
// open denying writers (platform/abandoned_files.h); one that can be opened
// for writing belongs to a run that no longer lives.
//
// Finishing such a journal: with "commit", every staged file still there is
// renamed over its target (as StagedFile::Commit does; one that cannot be is
// deleted), and the package is deleted; without, every staged file is
// deleted and the targets stay as they are (the package too, for the next
// attempt). The journal goes last. Items that name no file below "dest" are
// skipped. A journal without a readable header is removed, and so is the
// header's temporary of a run killed before the rename.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"

namespace platform {

class UpdateJournal {
 public:
  static constexpr const char* kFileName = "update.journal";

  UpdateJournal() = default;
  // Removes the journal when the run began one (the run ended in order).
  ~UpdateJournal();
  UpdateJournal(const UpdateJournal&) = delete;
  UpdateJournal& operator=(const UpdateJournal&) = delete;

  // Writes the header into the folder and holds the journal; false (nothing
  // left) when it cannot.
  bool Begin(const std::string& native_folder, const std::string& native_package, const std::string& native_dest);
  // The suffix of this run's staged files.
  const std::string& suffix() const { return suffix_; }
  // Records a target before its staged file is made.
  bool AddItem(const std::string& native_target);
  // Records that every staged file is complete.
  bool Commit();
  // Removes the journal (the update is done or undone).
  void End();

 private:
  bool Append(const std::string& record);

  std::string path_;
  std::string suffix_;
  int fd_ = -1;
  FileHandle hold_ = kInvalidFileHandle;
};

// Finishes or undoes the update whose journal lies in the folder, when no
// living run holds it (see above); keep_package is a package that must not
// be deleted (the updater's new one). Deletes the headers' temporaries that
// no living run holds. Answers whether a journal was finished or undone.
//
// Test hook: QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_RENAME=1 stops the run
// (platform/test_stop.h) with the header written aside, before its rename.
bool FinishInterruptedUpdate(const std::string& native_folder, const std::string& keep_package = std::string());

}  // namespace platform
