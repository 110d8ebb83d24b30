/*
 * Holds the outcome of one check run and the bookkeeping of the evaluation around it.
 * setCheckResult and shouldDoCheck apply the pass and fail rules, setCompare*Result record what a
 * comparison found, and the set-run functions count nesting and keep outcomes of linked sets by
 * number. A caller brackets a linked set's first run with startOfSetRun and keepSetOutcome, and
 * tries reuseSetOutcome before running it again.
 */
#include "menu/checks/cSetupInstallCheckData.h"

#include "core/base/FormatDateTime.h"
#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "menu/model/cMenuItem.h"

namespace {

const char16_t kFileListName[] = u"FILELIST.TXT";

// The text before its last backslash; empty without one. (A program name may
// carry parameters with "/", so only the backslash separates folders here.)
String FolderPart(const String& path) {
  // E.g. "TOOLS\setup.exe /q" gives "TOOLS", and "setup.exe" gives the empty text.
  const size_t slash = path.rfind(u'\\');
  return slash == String::npos ? String() : path.substr(0, slash);
}

}  // namespace

cSetupInstallCheckData::cSetupInstallCheckData(String cdDir, cFileListFiles* fileListFiles, const cMenuItem* menuItem,
                                               TSetupCheckType checkTyp)
    : FCDDir(std::move(cdDir)),
      FMenuItem(menuItem),
      FRunTime(*cSetupRuntimeData::getInstance()),
      FFileListFiles(fileListFiles) {
  // Runs after the members are set: it derives FStartSuccess from the type and resets the outcome.
  setCheckTyp(checkTyp);
}

// The run-time data is copied in the initializer: a default one would read
// the ini files again.
cSetupInstallCheckData::cSetupInstallCheckData(const cSetupInstallCheckData& other) : FRunTime(other.FRunTime) {
  // Members Assign does not copy (nesting depth, too-deep mark and text, recordings, kept
  // outcomes) stay at their defaults, so a copy starts a fresh evaluation.
  Assign(other);
}

cSetupInstallCheckData& cSetupInstallCheckData::operator=(const cSetupInstallCheckData& other) {
  Assign(other);
  return *this;
}

void cSetupInstallCheckData::Assign(const cSetupInstallCheckData& other) {
  if (&other == this) return;
  FCDDir = other.FCDDir;
  FMenuItem = other.FMenuItem;
  FRunTime = other.FRunTime;
  FSuccess = other.FSuccess;
  FStartSuccess = other.FStartSuccess;
  FFailed = other.FFailed;
  FCheckTyp = other.FCheckTyp;
  FErrorText = other.FErrorText;
  FFileListFiles = other.FFileListFiles;
  FResultData = other.FResultData;
  FSetupDate = other.FSetupDate;
  FInstalledDate = other.FInstalledDate;
  FSetupVersion = other.FSetupVersion;
  FInstalledVersion = other.FInstalledVersion;
}

void cSetupInstallCheckData::setCheckTyp(TSetupCheckType checkTyp) {
  FCheckTyp = checkTyp;
  FStartSuccess = checkTyp != sctInstallVorschlag;
  reset();
}

void cSetupInstallCheckData::reset() {
  FErrorText.clear();
  FSuccess = FStartSuccess;
  FFailed = false;
}

bool cSetupInstallCheckData::shouldDoCheck(TSetupCheckTypes types) const {
  // Example: in a suggestion run, once a check passes with set-when-passing, FSuccess is true and
  // differs from FStartSuccess false, so no further check runs.
  return HasSetupCheckType(types, FCheckTyp) && FSuccess == FStartSuccess && !FFailed;
}

void cSetupInstallCheckData::setCheckResult(bool passed, const String& errorText, bool setWhenPassing) {
  if (passed) {
    // In an update or new run FSuccess already is true, so set-when-passing changes nothing there.
    if (setWhenPassing && FSuccess == FStartSuccess) FSuccess = true;
    return;
  }
  FSuccess = false;
  FFailed = true;
  // The latest failure's text replaces any earlier one.
  FErrorText = errorText;
}

String cSetupInstallCheckData::getFileListFileName() const {
  const String progName = FMenuItem != nullptr ? FMenuItem->FProgName : String();
  return ConcatPath(FolderPart(progName), kFileListName);
}

String cSetupInstallCheckData::getFullFileListFileName() const {
  const String progName = FMenuItem != nullptr ? FMenuItem->FProgName : String();
  // Example: FCDDir "D:\CD" and FProgName "TOOLS\setup.exe" give the folder "D:\CD\TOOLS", joined
  // with FILELIST.TXT.
  return ConcatPath(FolderPart(ConcatPath(FCDDir, progName)), kFileListName);
}

void cSetupInstallCheckData::setCompareDateResult(TDateTime setupDate, TDateTime installedDate) {
  FSetupDate = setupDate;
  FInstalledDate = installedDate;
  FResultData = tvrdDate;
  // Each recording is counted, so keepSetOutcome can tell whether a set recorded anything.
  ++FRecordings;
}

void cSetupInstallCheckData::setCompareVersResult(const cFileVersion& setupVersion,
                                                  const cFileVersion& installedVersion) {
  FSetupVersion = setupVersion;
  FInstalledVersion = installedVersion;
  FResultData = tvrdVersion;
  ++FRecordings;
}

String cSetupInstallCheckData::RecordedValue(TDateTime date, const cFileVersion& version) const {
  switch (FResultData) {
    case tvrdDate: return FormatDateTime(u"ddddd", date);
    case tvrdVersion: return version.GetAsString();
    default: return String();
  }
}

String cSetupInstallCheckData::getSetupVersion() const { return RecordedValue(FSetupDate, FSetupVersion); }

String cSetupInstallCheckData::getInstalledVersion() const {
  return RecordedValue(FInstalledDate, FInstalledVersion);
}

bool cSetupInstallCheckData::beginSetRun(int32_t setIdx, const String& setName) {
  // Example: with depth 0 to 31 a run may begin, allowing 32 nested runs; the next call finds 32
  // and fails.
  if (!FSetRunsTooDeep && FSetRunDepth < kMaxSetRunDepth) {
    ++FSetRunDepth;
    return true;
  }
  // The text names only the first set that went too deep; every later call repeats it.
  if (!FSetRunsTooDeep) {
    FSetRunsTooDeep = true;
    FTooDeepText = u"Die Prüfliste " + IntToString(setIdx) + u" \"" + setName + u"\" ist mehr als " +
                   IntToString(kMaxSetRunDepth) + u" Listen tief verschachtelt (Link auf sich selbst?)";
  }
  failIfSetRunsTooDeep();
  return false;
}

void cSetupInstallCheckData::endSetRun() {
  if (FSetRunDepth > 0) --FSetRunDepth;
}

void cSetupInstallCheckData::failIfSetRunsTooDeep() {
  if (FSetRunsTooDeep) setCheckResult(false, FTooDeepText, false);
}

bool cSetupInstallCheckData::reuseSetOutcome(int32_t setIdx, const String& setName) {
  // Answers false and leaves the decision to the caller; the set's checks would not run anyway,
  // since shouldDoCheck needs the same condition.
  if (!checksStillRun()) return false;
  const auto kept = FSetOutcomes.find(setIdx);
  if (kept == FSetOutcomes.end()) return false;
  if (!beginSetRun(setIdx, setName)) return true;  // too deep: the run has failed
  const SetOutcome& outcome = kept->second;
  FSuccess = outcome.success;
  FFailed = outcome.failed;
  // The text is taken only on failure, so a passing kept set leaves the current text alone.
  if (outcome.failed) FErrorText = outcome.errorText;
  if (outcome.recorded) {
    FResultData = outcome.resultData;
    FSetupDate = outcome.setupDate;
    FInstalledDate = outcome.installedDate;
    FSetupVersion = outcome.setupVersion;
    FInstalledVersion = outcome.installedVersion;
    // Counting the replayed recording lets an enclosing set that is being kept see that it
    // recorded too.
    ++FRecordings;
  }
  endSetRun();
  return true;
}

cSetupInstallCheckData::SetRunStart cSetupInstallCheckData::startOfSetRun() const {
  return {checksStillRun(), FRecordings};
}

void cSetupInstallCheckData::keepSetOutcome(int32_t setIdx, const SetRunStart& start) {
  // Nothing is kept when checks had stopped at the start, so the set's checks did not run, or when
  // a run went too deep and the outcome is that failure.
  if (!start.checksRun || FSetRunsTooDeep) return;
  // The recorded flag compares counts, e.g. 3 at the start and 4 now means the set recorded.
  FSetOutcomes.insert_or_assign(setIdx, SetOutcome{FSuccess, FFailed, FErrorText, FRecordings != start.recordings,
                                                   FResultData, FSetupDate, FInstalledDate, FSetupVersion,
                                                   FInstalledVersion});
}
