/*
 * Actions are built from script values through getInstance and NewAction. The base class also
 * supplies default hooks, each answering true, and doPatch, which checks the filter before
 * patchRecord.
 */
#include "patcher/actions/cQELPatchAction.h"

#include "patcher/actions/RecordActions.h"
#include "patcher/actions/cQELPACreateSaveFile.h"
#include "patcher/actions/cQELPACreateTmpFile.h"
#include "patcher/actions/cQELPAFCheckFileVers.h"
#include "patcher/actions/cQELPAFieldDelRecord.h"
#include "patcher/actions/cQELPAFieldSetFromFile.h"
#include "patcher/actions/cQELPASetMainKey.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/script/cPatchTokenReader.h"
#include "platform/ui_hooks.h"

namespace {

// Maps the low byte of the action number to its class. aptFieldSetFromFile and
// aptFieldSetIfRecExists read the same parameters; the second gets action 8's answers through its
// overrides.
std::unique_ptr<cQELPatchAction> NewAction(int32_t kind, cPatchTokenReader& reader) {
  switch (kind) {
    case aptBitSet:
      return std::make_unique<cQELPABitSet>(reader);
    case aptRecCopy:
      return std::make_unique<cQELPACopyRec>(reader);
    case aptNoDelRecCopy:
      return std::make_unique<cQELPACopyRecIfNotDel>(reader);
    case aptFieldSet:
      return std::make_unique<cQELPAFieldSet>(reader);
    case aptFieldSetFromFile:
      return std::make_unique<cQELPAFieldSetFromFile>(reader);
    case aptDelRec:
      return std::make_unique<cQELPAFieldDelRecord>(reader);
    case aptReplaceCharInInpFile:
      return std::make_unique<cQELPAFieldSetChars>(reader);
    case aptFieldSetIfRecExists:
      return std::make_unique<cQELPAFSetFrFilIfRecDa>(reader);
    case aptCheckFileVersion:
      return std::make_unique<cQELPAFCheckFileVers>(reader);
    case aptCreateTempFile:
      return std::make_unique<cQELPACreateTmpFile>(reader);
    case aptSetMainKeyFilter:
      return std::make_unique<cQELPASetMainKey>(reader);
    case aptCreateSaveFile:
      return std::make_unique<cQELPACreateSaveFile>(reader);
    default:
      // A kind without a case raises here, before the action reads any of its parameters.
      throw EQELPatchUnknownAction(u"Unbekannte PatchArt " + reader.value());
  }
}

}  // namespace

cQELPatchAction::cQELPatchAction(cPatchTokenReader& reader) : FPatchType(reader.number()) {}

cQELPatchAction::~cQELPatchAction() = default;

std::unique_ptr<cQELPatchAction> cQELPatchAction::getInstance(const String& value) {
  // A separate reader only picks the kind, so the action's own reader starts again at the number.
  // Example: 0x105 & 0xFF is 5, which selects action 5, while patchType keeps 0x105.
  cPatchTokenReader selector(value);
  const int32_t kind = selector.number() & 0xFF;
  cPatchTokenReader reader(value);
  std::unique_ptr<cQELPatchAction> action = NewAction(kind, reader);
  // Leftover text only shows the box; the action is still returned and used.
  if (reader.hasLeftover()) platform::MessageBox(value, u"Fehler beim lesen", platform::kMbOk);
  return action;
}

bool cQELPatchAction::patchRecord(cPatchFileWorker& /*worker*/, bool& /*doWrite*/) { return true; }

bool cQELPatchAction::beforePatch(cPatchFileWorker& /*worker*/, bool& /*doThisPatch*/) { return true; }

bool cQELPatchAction::afterPatch(cPatchFileWorker& /*worker*/, bool /*failed*/) { return true; }

bool cQELPatchAction::cleanUpPatch(cPatchFileWorker& /*worker*/, bool /*failed*/) { return true; }

bool cQELPatchAction::doPatch(cPatchFileWorker& worker, bool& doWrite) {
  // A filter that does not match answers true and leaves doWrite untouched, so the record goes on
  // as if the action were absent.
  if (FFilter != nullptr && !FFilter->doesMatch(worker)) return true;
  return patchRecord(worker, doWrite);
}
