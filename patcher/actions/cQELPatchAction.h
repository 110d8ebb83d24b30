// The actions of a patch item.
//
// An action value is the action number, "," and the action's parameters
// (the action classes list theirs). The lowest 8 bits of the first token
// select the class; the action then reads its number again from the start
// of the value, followed by its parameters. Text left behind the last token
// an action reads is shown in a box (caption "Fehler beim lesen", the whole
// value as text) and the action is kept as read.
//
// Hooks, called by the item run on the worker of the item:
//
//   patchRecord   once per input record; clearing doWrite suppresses the
//                 output record, false ends the item as failed
//   beforePatch   once per work file before its records; clearing
//                 doThisPatch skips the records, false fails the item
//   afterPatch    once per work file after its records, when it did not fail
//   cleanUpPatch  once per work file in every case
//   inputReplaced after beforePatch, when another open file takes the
//                 input's place for the records (the copy an in-place item
//                 works on): an action that prepared the input in
//                 beforePatch (action 11's range) prepares this one
//
// The answers of afterPatch and cleanUpPatch are not used. doPatch runs
// patchRecord when the action has no filter or its filter matches the
// current input record, and otherwise answers true and does nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"
#include "patcher/script/PatchTypes.h"
#include "patcher/script/cQELPatchFilter.h"

class cPatchTokenReader;
class cPatchFileWorker;

class cQELPatchAction : public cUrLstElement {
 public:
  // Reads the action number (the first token) from the reader.
  explicit cQELPatchAction(cPatchTokenReader& reader);
  ~cQELPatchAction() override;

  // Reads an action from its value. Raises EQELPatchUnknownAction
  // "Unbekannte PatchArt " + the value for a number whose lowest 8 bits are
  // not 1 to 12, and the script errors of the action's parameters.
  static std::unique_ptr<cQELPatchAction> getInstance(const String& value);

  virtual bool patchRecord(cPatchFileWorker& worker, bool& doWrite);
  virtual bool beforePatch(cPatchFileWorker& worker, bool& doThisPatch);
  virtual bool afterPatch(cPatchFileWorker& worker, bool failed);
  virtual bool cleanUpPatch(cPatchFileWorker& worker, bool failed);
  virtual void inputReplaced(cPatchFileWorker& /*worker*/) {}

  bool doPatch(cPatchFileWorker& worker, bool& doWrite);
  bool doBeforePatch(cPatchFileWorker& worker, bool& doThisPatch) { return beforePatch(worker, doThisPatch); }
  bool doAfterPatch(cPatchFileWorker& worker, bool failed) { return afterPatch(worker, failed); }
  bool doCleanUpPatch(cPatchFileWorker& worker, bool failed) { return cleanUpPatch(worker, failed); }

  // The action number as written (all its bits).
  int32_t patchType() const { return FPatchType; }
  const cQELPatchFilter* filter() const { return FFilter.get(); }
  void setFilter(std::unique_ptr<cQELPatchFilter> filter) { FFilter = std::move(filter); }
  const String& comment() const { return FComment; }
  void setComment(String comment) { FComment = std::move(comment); }

 protected:
  int32_t FPatchType;
  std::unique_ptr<cQELPatchFilter> FFilter;
  String FComment;
};
