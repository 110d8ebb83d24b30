// Actions 5 and 8: values from a second file.
//
// "5,<file>,<key list>,<value list>" (8 likewise). The file token is
// quotable and is split at "@" into a quotable file name and a quotable
// flag; the flag "1" lets the action go on when the second file is missing.
//
// The second file's name is the action's name joined to the folder part of
// the current input file's name as the script gives it. The key list builds
// a main key in the second file's record buffer (its operations read the
// input record and write the second file's record, which stands in for the
// output meanwhile); the second file's record of that key is read. Found,
// action 5 runs the value list on the record found (standing in for the
// input) and action 8 on the normal input record; both write the output
// record.
//
//   situation                            action 5        action 8
//   second file missing, flag set        true, unchanged false (item fails)
//   key list answers false               true            false
//   key not found in the second file     true            true
//   found                                the value list's answer
//
// A missing second file without the flag raises the patch file's open
// error, which ends the run. cleanUpPatch closes the second file; it opens
// again at the next work file.
#pragma once

#include <memory>

#include "core/text/text.h"
#include "patcher/actions/cQELPatchAction.h"
#include "patcher/fields/cQELPAFieldSetData.h"

class cPatchFile;

class cQELPAFieldSetFromFile : public cQELPatchAction {
 public:
  explicit cQELPAFieldSetFromFile(cPatchTokenReader& reader);
  ~cQELPAFieldSetFromFile() override;

  const String& fileName() const { return FFileName; }
  bool skipIfFileDoesntExist() const { return FSkipIfFileDoesntExist; }
  const cQELPAFieldSetDataList& fieldInpData() const { return *FFieldInpData; }
  const cQELPAFieldSetDataList& fieldOutData() const { return *FFieldOutData; }

 protected:
  String FFileName;
  bool FSkipIfFileDoesntExist;
  std::unique_ptr<cQELPAFieldSetDataList> FFieldInpData;
  std::unique_ptr<cQELPAFieldSetDataList> FFieldOutData;
  std::unique_ptr<cPatchFile> FWorkFile;
};

class cQELPAFSetFrFilIfRecDa : public cQELPAFieldSetFromFile {
 public:
  using cQELPAFieldSetFromFile::cQELPAFieldSetFromFile;
};
