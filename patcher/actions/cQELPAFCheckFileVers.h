// Action 9 "9,value,comparison": before the records of a work file, tests
// the input file's version (from its header record; -1 when it cannot be
// read) against the value.
//
// doThisPatch becomes doThisPatch AND the comparison: a work file that an
// earlier action or the existing-files test excluded stays excluded (its
// records would otherwise go to the wrong output). Scripts that put action 9
// first behave as if the comparison were assigned.
#pragma once

#include <cstdint>
#include <memory>

#include "core/text/text.h"
#include "patcher/actions/cQELPatchAction.h"

// A named value and how a number compares with it. The value text is read
// as an integer (as it stands, else trimmed of blanks, else 0). With d the
// sign of (number - value): pcaDBIsSmaller holds for d < 0,
// pcaDBIsSmallerEqual for d <= 0, pcaDBIsEqual for d = 0,
// pcaDBIsGreaterEqual for d >= 0, pcaDBIsGreater for d > 0,
// pcaDBIsNotEqual for d != 0; any other comparison never holds.
class cQELPatchComperator {
 public:
  cQELPatchComperator(String valueTitel, String value, TPatchCompareArten compare)
      : FValueTitel(std::move(valueTitel)), FValue(std::move(value)), FCompare(compare) {}

  bool doesMatch(int64_t number) const;

  const String& valueTitel() const { return FValueTitel; }
  const String& value() const { return FValue; }
  TPatchCompareArten compare() const { return FCompare; }

 private:
  String FValueTitel;
  String FValue;
  TPatchCompareArten FCompare;
};

class cQELPAFCheckFileVers : public cQELPatchAction {
 public:
  explicit cQELPAFCheckFileVers(cPatchTokenReader& reader);
  bool beforePatch(cPatchFileWorker& worker, bool& doThisPatch) override;

  const cQELPatchComperator& comperator() const { return *FComperator; }

 private:
  std::unique_ptr<cQELPatchComperator> FComperator;
};
