// The state of one check run: the entry whose set is evaluated, why it runs,
// the current outcome and what the last successful comparison recorded.
//
// Outcome rules (setCheckResult and shouldDoCheck):
//   - the run starts with FSuccess = FStartSuccess: false for a suggestion
//     run, true for update and new runs;
//   - a check runs only while its types hold the run's type, FSuccess still
//     equals FStartSuccess and nothing has failed;
//   - a pass changes nothing, unless it is a pass with set-when-passing while
//     FSuccess still equals FStartSuccess: then FSuccess becomes true;
//   - a failure sets FSuccess false, FFailed true and FErrorText.
// So an update or new run succeeds when no check fails, and a suggestion run
// succeeds only when a check passes with set-when-passing before any fails.
//
// Nested set runs (a link to another set, an OR list) are counted. A set run
// that would be the 33rd nested one fails the run with a text naming the set,
// and from then on every set run of this evaluation fails at once, so a
// link that leads back to its own set ends instead of repeating. The count
// and that mark belong to the evaluation, not to the outcome: copy and
// Assign leave them alone (an OR list puts its kept state back between its
// members).
//
// Outcomes of linked sets: a set reached by its number (a link) from a state
// in which checks still run (FSuccess equals FStartSuccess, nothing failed)
// does the same wherever it is reached in this evaluation: the same run
// type, entry and installation, and its checks read nothing of the state but
// that. So its outcome (success, failure and text, and what its comparisons
// recorded) is kept by set number after its first run and given again to
// every later link to it, which still counts as a nested set run. A list
// whose sets link to the next set twice then takes time linear in its size.
// Like the count, the kept outcomes belong to the evaluation: copy and
// Assign leave them alone.
#pragma once

#include <cstdint>
#include <map>

#include "core/base/DateUtils.h"
#include "core/system/cFileVersion.h"
#include "core/text/text.h"
#include "menu/checks/TSetupCheckType.h"
#include "menu/checks/cSetupRuntimeData.h"

class cFileListFiles;
class cMenuItem;

// What the last successful comparison recorded.
enum TSetupResultData : uint8_t { tvrdNone = 0, tvrdDate = 1, tvrdVersion = 2 };

class cSetupInstallCheckData {
 public:
  static constexpr int32_t kMaxSetRunDepth = 32;

  // A run for the entry: a copy of the process-wide run-time data, nothing
  // recorded, the check type set (and the outcome reset).
  cSetupInstallCheckData(String cdDir, cFileListFiles* fileListFiles, const cMenuItem* menuItem,
                         TSetupCheckType checkTyp);
  // copy: every field, with own copies of the run-time data and versions.
  cSetupInstallCheckData(const cSetupInstallCheckData& other);
  cSetupInstallCheckData& operator=(const cSetupInstallCheckData& other);
  void Assign(const cSetupInstallCheckData& other);

  // Sets the type, FStartSuccess (false only for sctInstallVorschlag), and
  // resets the outcome.
  void setCheckTyp(TSetupCheckType checkTyp);
  // FErrorText empty, FSuccess = FStartSuccess, FFailed false.
  void reset();
  bool shouldDoCheck(TSetupCheckTypes types) const;
  void setCheckResult(bool passed, const String& errorText, bool setWhenPassing);
  bool success() const { return FSuccess; }

  // The folder part of the entry's FProgName joined with "FILELIST.TXT"
  // ("FILELIST.TXT" for an entry without folder or no entry).
  String getFileListFileName() const;
  // The folder part of FCDDir joined with FProgName, joined with
  // "FILELIST.TXT".
  String getFullFileListFileName() const;

  void setCompareDateResult(TDateTime setupDate, TDateTime installedDate);
  void setCompareVersResult(const cFileVersion& setupVersion, const cFileVersion& installedVersion);
  // The recorded reference (setup) or installed value: a date in the short
  // date format, a version as dotted text, else empty.
  String getSetupVersion() const;
  String getInstalledVersion() const;

  // Counts a set run that begins. False when it would be the 33rd nested
  // one or an earlier one was: the run has then failed with the text naming
  // the set, and the set must not run. Every true answer is matched by
  // endSetRun.
  bool beginSetRun(int32_t setIdx, const String& setName);
  void endSetRun();
  // A set run went too deep in this evaluation.
  bool setRunsTooDeep() const { return FSetRunsTooDeep; }
  // Fails the run again with the too-deep text (a set's end after members
  // that were skipped or put back).
  void failIfSetRunsTooDeep();

  // Kept outcomes of linked sets (see above). reuseSetOutcome gives the
  // kept outcome of the set as one set run and answers true; false when
  // checks no longer run or the set has none kept (the caller runs it).
  bool reuseSetOutcome(int32_t setIdx, const String& setName);
  // Before and after the first run of a linked set: keeps its outcome when
  // checks still ran when it began and no set run went too deep.
  struct SetRunStart {
    bool checksRun;
    uint64_t recordings;
  };
  SetRunStart startOfSetRun() const;
  void keepSetOutcome(int32_t setIdx, const SetRunStart& start);

  String FCDDir;
  const cMenuItem* FMenuItem = nullptr;  // not owned
  cSetupRuntimeData FRunTime;
  bool FSuccess = false;
  bool FStartSuccess = false;
  bool FFailed = false;
  TSetupCheckType FCheckTyp = sctInstallVorschlag;
  String FErrorText;
  cFileListFiles* FFileListFiles = nullptr;  // not owned
  TSetupResultData FResultData = tvrdNone;
  TDateTime FSetupDate = 0;
  TDateTime FInstalledDate = 0;
  cFileVersion FSetupVersion;
  cFileVersion FInstalledVersion;

 private:
  String RecordedValue(TDateTime date, const cFileVersion& version) const;

  // What a linked set's run did to the state.
  struct SetOutcome {
    bool success;
    bool failed;
    String errorText;
    bool recorded;  // its comparisons recorded values
    TSetupResultData resultData;
    TDateTime setupDate;
    TDateTime installedDate;
    cFileVersion setupVersion;
    cFileVersion installedVersion;
  };
  bool checksStillRun() const { return FSuccess == FStartSuccess && !FFailed; }

  int32_t FSetRunDepth = 0;
  bool FSetRunsTooDeep = false;
  String FTooDeepText;
  uint64_t FRecordings = 0;  // comparisons recorded in this evaluation
  std::map<int32_t, SetOutcome> FSetOutcomes;
};
