// The input files of scripts that existed when LoadFilesOfPatch ran,
// process-wide: one element per script, named by the script's bare file
// name in lower case (so "C:\X\Update.ini" and "D:\Y\UPDATE.INI" share
// one), holding the lower-case full names of its items' input files that
// existed, each once.
//
// A run limited to existing files (DoExtExtPatch with onlyExistingDBs)
// patches an input file only when it is in the list of its script; any
// other is recorded in "PATCHINF.INI" as missing (cPatchInfo) and left
// untouched. The lists live until the module ends.
#pragma once

#include <memory>

#include "core/lists/cNamedList.h"
#include "core/lists/cPStringList.h"
#include "core/text/text.h"

class cQELPatch;

class cQELExistingFilesEle : public cNamedListEle {
 public:
  explicit cQELExistingFilesEle(const String& name) : cNamedListEle(name) {}

  // Clears the names, then adds, item by item, each input file name of the
  // item (cQELPatchItem::getAllSourceFileNames) whose file exists, after
  // what killed runs left half replaced in its folder is resolved
  // (EnsureNoLeftReplacement, patcher/replacement/LeftReplacements.h).
  void load(cQELPatch& script);
  const cPStringList& names() const { return FNames; }

 private:
  cPStringList FNames;
};

class cQELExistingFiles : public cNamedList {
 public:
  static cQELExistingFiles* getInstance();

  // The element's name of a script.
  static String keyOf(const cQELPatch& script);

  // Loads the list of the script (a new element for an unknown script).
  void loadAllFiles(cQELPatch& script);
  // The list of the script; for an unknown script, with loadWhenMissing a
  // new element is made and loaded, without it an empty list is answered.
  const cPStringList& getFileNames(cQELPatch& script, bool loadWhenMissing);

 private:
  cQELExistingFiles() = default;

  cPStringList FEmptyFileNames;
};
