/*
 * Implements action 9, which excludes a work file unless its input version satisfies a comparison.
 * The comparator converts its value text to an integer on every call. beforePatch reads the
 * version from the input's record file and combines the comparison result with the existing
 * doThisPatch flag.
 */
#include "patcher/actions/cQELPAFCheckFileVers.h"

#include "core/strings/Conversions.h"
#include "patcher/files/cPatchFile.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/worker/cPatchFileWorker.h"

bool cQELPatchComperator::doesMatch(int64_t number) const {
  const int64_t value = StrToIntZero(FValue);
  // Taking the sign by comparison avoids overflow from subtracting. For example, number 3 against
  // value "5" gives d = -1, so pcaDBIsSmaller holds.
  const int d = number < value ? -1 : number > value ? 1 : 0;
  switch (FCompare) {
    case pcaDBIsSmaller:
      return d < 0;
    case pcaDBIsSmallerEqual:
      return d <= 0;
    case pcaDBIsEqual:
      return d == 0;
    case pcaDBIsGreaterEqual:
      return d >= 0;
    case pcaDBIsGreater:
      return d > 0;
    case pcaDBIsNotEqual:
      return d != 0;
  }
  // Reached only for a comparison kind outside the six handled above, which never matches.
  return false;
}

cQELPAFCheckFileVers::cQELPAFCheckFileVers(cPatchTokenReader& reader) : cQELPatchAction(reader) {
  String value = reader.text();
  const auto compare = static_cast<TPatchCompareArten>(reader.number());
  FComperator = std::make_unique<cQELPatchComperator>(u"Dateiversion", std::move(value), compare);
}

bool cQELPAFCheckFileVers::beforePatch(cPatchFileWorker& worker, bool& doThisPatch) {
  int32_t version = -1;
  // The version stays -1 when there is no input file or no record file behind it.
  if (DBMSClass* input = worker.inpFile() != nullptr ? worker.inpFile()->getDBFile() : nullptr) {
    version = input->GetFileVers();
    input->TakeLastError();
  }
  // A work file excluded before stays excluded: its records would go to an
  // output that is not meant for them.
  doThisPatch = doThisPatch && FComperator->doesMatch(version);
  return true;
}
