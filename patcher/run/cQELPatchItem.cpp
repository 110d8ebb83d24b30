#include "patcher/run/cQELPatchItem.h"

#include <optional>
#include <set>

#include "core/lists/cPStringList.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "patcher/actions/cQELPACreateTmpFile.h"
#include "patcher/bookkeeping/cPatchInfo.h"
#include "patcher/bookkeeping/cPatchItemClaim.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/script/cPatchReader.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/run/InPlaceCopy.h"
#include "patcher/replacement/LeftReplacements.h"
#include "patcher/worker/PatchProgress.h"
#include "patcher/worker/cPatchFileWorker.h"
#include "platform/ui_hooks.h"
#include "platform/win/win_error.h"

namespace {

std::unique_ptr<cQELPatchFile> ReadFileSpec(cPatchReader& reader, const String& key) {
  cPatchTokenReader tokens(reader.readString(key));
  return std::make_unique<cQELPatchFile>(tokens);
}

}  // namespace

cQELPatchItem::cQELPatchItem(cPatchReader& reader) {
  FTestVal = reader.readString(u"TestVal");
  // Refused before anything runs: the done list could not record the item,
  // so it would run again on every call.
  if (!cPatchInfo::canRecord(FTestVal))
    throw EQELPatch(u"TestVal kann nicht in der Liste der erledigten Patches stehen: " + FTestVal);
  FComment = reader.readString(u"Comment");
  cPatchTokenReader flags(reader.readString(u"Flags"));
  FSkipIfInpFileDoesntExist = flags.number() == 1;
  FInpFile = ReadFileSpec(reader, u"InpFile");
  FOutFile = ReadFileSpec(reader, u"OutFile");

  for (int32_t n = 0; n <= kMaxPatchKeyNumber; ++n) {
    const String number = IntToString(n);
    const String value = reader.readString(u"Action" + number);
    if (value.empty()) break;
    std::unique_ptr<cQELPatchAction> action = cQELPatchAction::getInstance(value);
    const String filter = reader.readString(u"Filter" + number);
    if (!filter.empty()) {
      cPatchTokenReader tokens(filter);
      action->setFilter(std::make_unique<cQELPatchFilter>(tokens));
    }
    action->setComment(reader.readString(u"Comment" + number));
    Add(action.release());
  }
  markLastReplacement();
}

void cQELPatchItem::markLastReplacement() {
  bool last = true;
  for (int32_t i = actionCount() - 1; i >= 0; --i) {
    auto* temp = dynamic_cast<cQELPACreateTmpFile*>(getAction(i));
    if (temp == nullptr) continue;
    if (temp->actionBefore() == tfabSetAsDestFile || temp->replacesInput()) FTempFileTakesOutput = true;
    if (last && temp->replacesInput()) {
      temp->setLastReplacement(true);
      last = false;
    }
  }
}

// ---- The run -------------------------------------------------------------------

std::unique_ptr<cPatchFileWorker> cQELPatchItem::createPatchWorker() const {
  // The input first: an output that follows the input follows this one.
  std::unique_ptr<cPatchFile> input =
      cPatchFile::getInstance(true, FSkipIfInpFileDoesntExist, FInpFile->recLen(), FInpFile->fileType(),
                              FInpFile->pathType(), FInpFile->fileName());
  std::unique_ptr<cPatchFile> output =
      cPatchFile::getInstance(false, FSkipIfInpFileDoesntExist, FOutFile->recLen(), FOutFile->fileType(),
                              FOutFile->pathType(), FOutFile->fileName());
  return std::make_unique<cPatchFileWorker>(FTestVal, std::move(input), std::move(output));
}

bool cQELPatchItem::GetisExecuted() const { return !cPatchInfo::getInstance()->shouldExecutePatch(FTestVal); }

void cQELPatchItem::SetisExecuted(bool done) { cPatchInfo::getInstance()->writeHaveDonePatch(FTestVal, done); }

const std::vector<String>& cQELPatchItem::getAllSourceFileNames() {
  if (!FSourceFileNames) {
    std::vector<String> names;
    createPatchWorker()->getAllSourceFileNames(names);
    FSourceFileNames = std::move(names);
  }
  return *FSourceFileNames;
}

void cQELPatchItem::doPatch(bool onlyExistingDBs, const cPStringList& existingFiles) {
  // Held from the done check to the done write: another run of the item
  // waits here and then finds it done.
  cPatchItemClaim claim(FTestVal);
  if (GetisExecuted()) {
    // A run killed after it recorded the item, before its last note and
    // announcement went, left them: the note is finished (its moves were
    // made) and goes, and so does an announcement whose note is gone.
    if (cPatchInfo::getInstance()->announcesReplacement(FTestVal)) {
      finishLeftReplacements();
      cPatchInfo::getInstance()->forgetReplacementWithoutNote(FTestVal);
    }
    return;
  }
  // A replacement of this item that a killed run left as its last step is
  // finished now, and records the item: it must not run again.
  finishLeftReplacements();
  if (GetisExecuted()) return;
  // An announcement of this item whose note is gone announces nothing (its
  // claim keeps every other run of the item away).
  if (FTestVal != cPatchInfo::kDoAlways) cPatchInfo::getInstance()->forgetReplacementWithoutNote(FTestVal);
  {
    std::unique_ptr<cPatchFileWorker> worker = createPatchWorker();
    bool failed = false;
    bool replacedInPlace = false;
    bool opened = worker->initForFirstPatch();
    while (worker->hasDirs()) {
      if (opened) failed = runWorkFile(*worker, onlyExistingDBs, existingFiles, replacedInPlace);
      PatchProgress::incRecord();
      platform::ProcessMessages();
      if (failed) break;
      opened = worker->initForNextPatch();
    }
    // Closed here, so that a failing close (a write buffer that cannot be
    // written) raises instead of being lost in a destructor.
    worker->outFile()->freeDBFile();
    worker->inpFile()->freeDBFile();
  }
  SetisExecuted(true);
}

void cQELPatchItem::finishLeftReplacements() {
  std::set<String> folders;
  for (const String& name : getAllSourceFileNames()) {
    const String folder = ExtractFilePath(name);
    // Notes a living run holds are left; opening the input meets them.
    if (folders.insert(folder).second) FinishLeftReplacements(folder, FTestVal);
  }
}

bool cQELPatchItem::runWorkFile(cPatchFileWorker& worker, bool onlyExistingDBs, const cPStringList& existingFiles,
                                bool& replacedInPlace) {
  bool doThisPatch = true;
  if (onlyExistingDBs) {
    const String name = LowerCase(worker.inpFile()->makeFullFileName());
    if (existingFiles.LastIndexOf(name) < 0) {
      cPatchInfo::getInstance()->writeCannotPatch(FTestVal, name);
      doThisPatch = false;
    }
  }
  bool failed = false;
  for (int32_t i = 0; i < actionCount() && !failed; ++i)
    if (!getAction(i)->doBeforePatch(worker, doThisPatch)) failed = true;

  worker.setRecordsRun(doThisPatch && !failed);
  // An item that changes its input file in place works on a copy, which
  // replaces the file after the work file.
  std::optional<cPatchInPlaceCopy> copy;
  String refusal;
  if (doThisPatch && !failed) {
    if (!FTempFileTakesOutput && cPatchInPlaceCopy::changesInputInPlace(worker)) {
      copy.emplace(worker);
      if (copy->start()) {
        for (int32_t i = 0; i < actionCount(); ++i) getAction(i)->inputReplaced(worker);
      } else {
        refusal = copy->refusal();
        copy.reset();
        failed = true;
      }
    }
    if (!failed) {
      worker.setRecordsChanged(false);
      failed = runRecords(worker);
    }
  }

  if (!failed)
    for (int32_t i = 0; i < actionCount(); ++i) getAction(i)->doAfterPatch(worker, failed);
  for (int32_t i = 0; i < actionCount(); ++i) getAction(i)->doCleanUpPatch(worker, failed);
  if (copy) {
    const cPatchInPlaceCopy::Outcome outcome = copy->finish(failed);
    if (outcome == cPatchInPlaceCopy::Outcome::kReplaced) replacedInPlace = true;
    if (outcome == cPatchInPlaceCopy::Outcome::kRefused) {
      refusal = copy->refusal();
      failed = true;
    }
  }
  // A refused in-place work file changed nothing: the item stays open for
  // the next run, which the exception ends now. Only when an earlier work
  // file of the item was replaced already (and would be changed a second
  // time by that run) does the item fail instead, recorded as done.
  if (!refusal.empty() && !replacedInPlace) throw EQELPatch(refusal);
  return failed;
}

bool cQELPatchItem::runRecords(cPatchFileWorker& worker) {
  bool failed = false;
  bool read = worker.inpFile()->readFirst();
  while (read && !failed) {
    bool doWrite = true;
    worker.setOutputProduced(false);
    for (int32_t i = 0; i < actionCount() && !failed; ++i)
      if (!getAction(i)->doPatch(worker, doWrite)) failed = true;
    // Only a record an action produced is written: an item whose actions
    // only change the input (or nothing) adds no empty record.
    if (!failed && doWrite && worker.outputProduced()) {
      worker.outFile()->writeRec(FTestVal);
      worker.setRecordsChanged(true);
    }
    PatchProgress::incRecord();
    if (!failed) read = worker.inpFile()->readNext();
  }
  const int32_t result = worker.inpFile()->lastReadResult();
  if (!failed && !cPatchFile::isEndOfRecords(result)) {
    ShowPatchFailure(FTestVal, u"readRec failed: " + IntToString(result), platform::GetLastError());
    failed = true;
  }
  return failed;
}
