// The journal of an update: the updater replaces many files of the menu's
// folder one rename at a time, and a run killed among them must not leave
// some files new and others old for good. The journal says what the run is
// about to replace, so that the next start (of the menu or of the updater)
// completes an update that got as far as its renames, and removes the
// staged files of one that did not.
//
// The file "update.journal.<id>" in the package's folder ("TMPUpdate"),
// where <id> is 16 hexadecimal digits that the folder it updates hashes to
// (FileNameFor): each folder's journal is its own, so that runs for several
// folders whose packages lie in one folder never take each other's journal.
// Text in UTF-8, one record a line (fields separated by TAB, lines ended by
// LF):
//
//   QEL-Update-Journal 1
//   package <native path of the package>
//   dest    <native menu folder>
//   suffix  <six capital letters or digits>
//   item    <native target>     before the target's staged file is made
//   commit                      every staged file is complete
//
// (A path holding a LF cannot be written, nor a target whose staged file the
// file system cannot hold: Begin and AddItem then fail.)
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
// Finishing such a journal (FinishInterruptedUpdate). The journal is a file
// that others may have planted or cut (the package's folder, and the menu's
// folder that holds it, may be writable by every user), so it is read as
// untrusted input:
//   - the package's folder is opened once by the folder toolkit
//     (platform/shared_folder.h: a link on its way followed only when it is
//     root's or the folder owner's, as an administrator's own links), and
//     every step on its files (the journal, the package, the headers'
//     temporaries) goes through it, never again through the folder's name:
//     a folder swapped for a link meanwhile leads nowhere else. A folder
//     behind a link nobody trusts is not acted in (a journal behind it is
//     named in the message), and one swapped while the update is finished
//     keeps the journal and the package. A program running as root takes
//     these steps, and those in dest, with the rights the toolkit allows in
//     each folder (the installation user's in one others may write);
//   - the journal is opened without following a link and without waiting
//     (platform/abandoned_files.h), and must be a regular file no larger
//     than what an update of a package of the installation's largest size
//     can write (UpdateJournalSizeLimit);
//   - every line must be one the run could have written for this folder and
//     this program's "dest" (updater/update_journal_reader.h), and no item's
//     folder below "dest" may be a link, nor its staged file anything but a
//     regular file of one name (a second name would make the target a name
//     of a file elsewhere);
//   - the whole journal is checked before anything it names is touched; the
//     items' folders are then opened part by part without following links,
//     and each staged file is renamed (or deleted) inside its folder, as
//     the very file looked at: the target probed for its share modes
//     through the folder (never by its path), the rename never following a
//     link.
// A journal that breaks the rule is set aside: renamed to its name and
// ".refused" (or, where that cannot be, removed), with a message naming it
// and why; nothing it names is touched. Journals of other folders (other
// names) are not opened at all.
//
// A sound journal with "commit": every staged file still there is renamed
// over its target (as StagedFile::Commit does, share modes respected); then
// the package is deleted, and the journal last. Without "commit": every
// staged file is deleted and the targets stay as they are (the package too,
// for the next attempt); then the journal goes. A step that cannot be done
// now (a target held by a running menu, a folder this user may not write)
// throws nothing away: the other steps are done, the journal stays with the
// staged files and the package that are left, and the message says so; the
// next start tries again. Headers' temporaries of runs killed before the
// rename are deleted.
//
// The messages are German, as the programs' other texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/shared_folder.h"

namespace platform {

class UpdateJournal {
 public:
  // The start of the names of a journal's files (its header's temporary
  // begins with "." and this).
  static constexpr const char* kFileNameStart = "update.journal";
  // What the name of a journal that breaks the rule gets appended.
  static constexpr const char* kRefusedSuffix = ".refused";

  // The name of the journal of an update of native_dest (trailing "/"
  // aside): "update.journal." and the 16 hexadecimal digits (capitals) of
  // the XXH3 hash of the path.
  static std::string FileNameFor(const std::string& native_dest);

  UpdateJournal() = default;
  // Removes the journal when the run began one (the run ended in order).
  ~UpdateJournal();
  UpdateJournal(const UpdateJournal&) = delete;
  UpdateJournal& operator=(const UpdateJournal&) = delete;

  // Writes the header into the folder and holds the journal; false (nothing
  // left) when it cannot. The folder is opened by the folder toolkit's walk
  // (platform/shared_folder.h) and every step on the journal's files goes
  // through it; the journal is renamed to its name only where nothing
  // stands (a link, FIFO or other journal there makes Begin fail, untouched).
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

  SharedFolder folder_;
  std::string path_;
  std::string suffix_;
  int fd_ = -1;
  FileHandle hold_ = kInvalidFileHandle;
};

// What FinishInterruptedUpdate did.
struct InterruptedUpdate {
  enum class Outcome {
    kNone,      // no journal, or one a living run holds (or this user may not take)
    kFinished,  // a committed journal finished: every staged file renamed
    kUndone,    // an uncommitted journal undone: its staged files deleted
    kPending,   // a step could not be done now: the journal stays for the next start
    kSetAside,  // the journal broke the rule: set aside, nothing it names touched
  };
  Outcome outcome = Outcome::kNone;
  // For kPending and kSetAside: one message for the administrator (German,
  // native paths), e.g.
  //   "Das Update-Journal <path> wurde als <path>.refused beiseitegelegt:
  //    Zeile 5: der Eintrag ist keine Datei unter <dest>. Nichts, was es
  //    nennt, wurde geändert."
  //   "Das Update von <dest> ist nicht vollständig: <target> kann jetzt nicht
  //    ersetzt werden (in Benutzung). Seine neuen Dateien warten neben ihren
  //    Zielen; der nächste Start vollendet das Update."
  std::string message;
};

// Finishes or undoes the update of native_dest whose journal lies in
// native_folder (see above), when no living run holds it. native_dest is the
// folder this program updates (the journals of others are left alone, and
// one under its name that names another folder is refused); max_package_bytes
// the largest package the installation takes (the journal's size limit);
// keep_package a package that must not be deleted (the updater's new one).
// Deletes the headers' temporaries that no living run holds.
//
// Test hook: QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_RENAME=1 stops the run
// (platform/test_stop.h) with the header written aside, before its rename.
InterruptedUpdate FinishInterruptedUpdate(const std::string& native_folder, const std::string& native_dest,
                                          int64_t max_package_bytes, const std::string& keep_package = std::string());

}  // namespace platform
