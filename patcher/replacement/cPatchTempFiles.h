// The register of temporary engine files (action 10), process-wide.
//
// Each registered file is kept as its full name in lower case with the
// extension "dat" (the same name may be registered more than once). A file
// is registered only when its creation succeeded, or when no file of its
// name (data file or index) existed before the attempt: a database that a
// script named as temporary file is never erased by the register.
//
// Erasing a name deletes its data file (extension "DAT") and its index
// (extension "idx"), and for a name with a note (a reserved number) the
// definition file the engine makes beside a new file ("DEF"); through the
// name's folder, a link itself and never what it names; a missing file is
// no error. The run erases every
// registered file at its end (eraseAllFiles); files of a run that ended by
// an exception stay registered until the module ends, when the register
// erases what is left.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "patcher/replacement/ReplacementNote.h"

class cPatchTempFiles {
 public:
  // The register (created on first use). At the module's end it erases
  // every name still registered.
  static cPatchTempFiles* getInstance();

  ~cPatchTempFiles();
  cPatchTempFiles(const cPatchTempFiles&) = delete;
  cPatchTempFiles& operator=(const cPatchTempFiles&) = delete;

  // Registers the name and writes its note (a name registered before keeps
  // its note).
  void registerFile(const String& name);
  // Removes the name (extension "DAT") from the register when present and
  // deletes the data file and the index.
  void eraseFile(const String& name);
  // Erases every registered name, from the last to the first; errors are
  // ignored.
  void eraseAllFiles();

  const std::vector<String>& fileNames() const { return FFileNames; }

  // The note of a registered name (none when it could not be written).
  ReplacementNote* noteOf(const String& name);
  // Whether the note file is one this register holds.
  bool holdsNote(const String& noteFile) const;

  // The first free numbered name in a folder: for i = 0, 1, 2 ... the names
  // i.REPLACE (a note), i.idx, i.dat, i.def, i.IDX, i.DAT, i.DEF are looked
  // at through the folder (a link not followed); a name is taken when
  // anything is there (a file, a link, a FIFO). The first i whose names
  // are all free gives folder\i.DAT. Nothing is made: a run killed here
  // leaves nothing behind. A folder that is missing, or where no name is
  // free below kMaxFreeNameNumber, gives empty text.
  static String freeName(const String& folder);
  static constexpr int32_t kMaxFreeNameNumber = 10000;

  // Reserves a free numbered name in the folder for a temporary file of
  // this run: its note (phase Filling) is made on disk before any file of
  // that name, so that a run killed from here on leaves a note through
  // which the next run removes whatever this one made under the name. A
  // number another run reserved at the same moment is passed over. Answers
  // the name (registered), or empty text with the thread's last error set
  // when no note could be made.
  String reserveName(const String& folder);

  // Whether the data file or the index of the name exists.
  static bool dataOrIndexExists(const String& name);

 private:
  cPatchTempFiles() = default;

  // Deletes the name's data file and index with its note, or takes its
  // replacement back when the note announces moves.
  void eraseFiles(const String& name);

  std::vector<String> FFileNames;
  // Lower-case data file name -> its note.
  std::map<String, std::unique_ptr<ReplacementNote>> FNotes;
};
