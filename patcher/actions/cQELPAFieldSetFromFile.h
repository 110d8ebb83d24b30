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
// error, which ends the run. The second file is made at the first record of
// a work file, for the input's current name and sub path, and freed by
// cleanUpPatch after each work file, so that the next work file opens its
// own.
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

  bool patchRecord(cPatchFileWorker& worker, bool& doWrite) override;
  bool cleanUpPatch(cPatchFileWorker& worker, bool failed) override;

  const String& fileName() const { return FFileName; }
  bool skipIfFileDoesntExist() const { return FSkipIfFileDoesntExist; }
  const cQELPAFieldSetDataList& fieldInpData() const { return *FFieldInpData; }
  const cQELPAFieldSetDataList& fieldOutData() const { return *FFieldOutData; }

 protected:
  // The answer when the second file is missing (with the flag) or the key
  // list answers false: action 5 lets the record pass, action 8 fails.
  virtual bool answerWithoutSecondRecord() const { return true; }
  // Runs the value list once the key was found: action 5 on the record
  // found (the second file stands in for the input), action 8 on the input.
  virtual bool applyValues(cPatchFileWorker& worker, bool& doWrite);

  String FFileName;
  bool FSkipIfFileDoesntExist;
  std::unique_ptr<cQELPAFieldSetDataList> FFieldInpData;
  std::unique_ptr<cQELPAFieldSetDataList> FFieldOutData;
  std::unique_ptr<cPatchFile> FWorkFile;
};

class cQELPAFSetFrFilIfRecDa : public cQELPAFieldSetFromFile {
 public:
  using cQELPAFieldSetFromFile::cQELPAFieldSetFromFile;

 protected:
  bool answerWithoutSecondRecord() const override { return false; }
  bool applyValues(cPatchFileWorker& worker, bool& doWrite) override;
};
