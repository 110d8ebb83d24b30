// What a check set answers for suggestion, update and new runs, OR lists,
// and the bound on nested set runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config/cLoginObj.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "menu/model/cMenuItem.h"
#include "tests/menu/checks/support/test_kinds.h"
#include "tests/testsupport/temp_dir.h"

using namespace menutest;

namespace {

constexpr TSetupCheckTypes kSug = SetupCheckTypeBit(sctInstallVorschlag);
constexpr TSetupCheckTypes kUpd = SetupCheckTypeBit(sctUpdate);
constexpr TSetupCheckTypes kNew = SetupCheckTypeBit(sctNew);
constexpr TSetupCheckTypes kAll = kAllSetupCheckTypes;

// A check list with no installation behind it (no "BLINIT.INI"), and a run
// state per evaluation.
class CheckSemantics : public ::testing::Test {
 protected:
  void SetUp() override {
    cLoginObj::SetLoginShowErrors(false);
    cSetupRuntimeData::releaseInstance();
    RunLog().clear();
  }
  void TearDown() override {
    cSetupRuntimeData::releaseInstance();
    cLoginObj::SetLoginShowErrors(true);
  }

  // Adds a set with these checks (the set owns them).
  cSetupInstallChecks* AddSet(int32_t idx, std::vector<cSetupInstallCheck*> checks) {
    auto set = std::make_unique<cSetupInstallChecks>();
    set->FIdx = idx;
    set->FName = u"Satz";
    for (cSetupInstallCheck* c : checks) set->Add(c);
    cSetupInstallChecks* raw = set.get();
    list_.AddSet(std::move(set));
    return raw;
  }

  cSetupInstallCheckData Run(TSetupCheckType type) {
    return cSetupInstallCheckData(u"C:\\MENU", &list_.FFileListFiles, &item_, type);
  }

  // The answer of a set for one run type.
  bool Evaluate(cSetupInstallChecks* set, TSetupCheckType type) {
    cSetupInstallCheckData data = Run(type);
    return set->doCheck(list_, data);
  }

  static OrCheck* Or(TSetupCheckTypes types, std::vector<cSetupInstallCheck*> members) {
    auto* o = new OrCheck(types);
    for (cSetupInstallCheck* c : members) o->FOrList.Add(c);
    return o;
  }
  static PassCheck* Pass(TSetupCheckTypes types, std::u16string label) {
    auto* p = new PassCheck(types);
    p->FLabel = std::move(label);
    return p;
  }

  qeltest::ScopedPlatformRoot root_;
  cSetupInstallCheckList list_;
  cMenuItem item_;
};

}  // namespace

TEST_F(CheckSemantics, SetAnswersByRunType) {
  struct Case {
    const char* what;
    std::vector<cSetupInstallCheck*> checks;
    bool suggestion, update, created;
  };
  std::vector<Case> cases;
  cases.push_back({"empty set", {}, false, true, true});
  cases.push_back({"pass", {new PassCheck(kAll)}, false, true, true});
  cases.push_back({"fail", {new FailCheck(kAll, u"x")}, false, false, false});
  cases.push_back({"set when passing", {new RecommendCheck(kAll)}, true, true, true});
  cases.push_back({"pass, then set when passing", {new PassCheck(kAll), new RecommendCheck(kAll)}, true, true, true});
  cases.push_back({"fail before set when passing", {new FailCheck(kAll, u"x"), new RecommendCheck(kAll)}, false,
                   false, false});
  cases.push_back({"set when passing, then fail", {new RecommendCheck(kAll), new FailCheck(kAll, u"x")}, true, false,
                   false});
  cases.push_back({"type byte 0", {new FailCheck(0, u"x"), new RecommendCheck(0)}, false, true, true});
  cases.push_back({"fail for update only", {new FailCheck(kUpd, u"x"), new RecommendCheck(kSug)}, true, false, true});
  cases.push_back({"fail for suggestions only", {new FailCheck(kSug, u"x")}, false, true, true});
  int32_t idx = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    cSetupInstallChecks* set = AddSet(++idx, c.checks);
    EXPECT_EQ(Evaluate(set, sctInstallVorschlag), c.suggestion);
    EXPECT_EQ(Evaluate(set, sctUpdate), c.update);
    EXPECT_EQ(Evaluate(set, sctNew), c.created);
  }
}

TEST_F(CheckSemantics, TypeByteZeroNeverRuns) {
  cSetupInstallChecks* set = AddSet(1, {new FailCheck(0, u"x"), new PassCheck(0), new RecommendCheck(0)});
  for (TSetupCheckType t : {sctInstallVorschlag, sctUpdate, sctNew}) Evaluate(set, t);
  EXPECT_TRUE(RunLog().empty());
}

TEST_F(CheckSemantics, ErrorTextIsTheFailingChecks) {
  cSetupInstallChecks* set =
      AddSet(1, {new PassCheck(kAll), new FailCheck(kAll, u"erster"), new FailCheck(kAll, u"zweiter")});
  cSetupInstallCheckData data = Run(sctUpdate);
  EXPECT_FALSE(set->doCheck(list_, data));
  EXPECT_EQ(data.FErrorText, u"erster");
  EXPECT_TRUE(data.FFailed);
  EXPECT_EQ(RunLog(), (std::vector<std::u16string>{u"T-ok", u"T-fail erster"}));  // the second never ran

  // A suggestion run stops at a failure before the version check would
  // recommend, and at the recommendation before a later failure.
  RunLog().clear();
  cSetupInstallChecks* sug = AddSet(2, {new FailCheck(kAll, u"vorher"), new RecommendCheck(kAll)});
  cSetupInstallCheckData s = Run(sctInstallVorschlag);
  EXPECT_FALSE(sug->doCheck(list_, s));
  EXPECT_EQ(s.FErrorText, u"vorher");
  EXPECT_EQ(RunLog(), (std::vector<std::u16string>{u"T-fail vorher"}));
}

TEST_F(CheckSemantics, CheckResultRules) {
  cSetupInstallCheckData data = Run(sctUpdate);
  EXPECT_TRUE(data.FStartSuccess);
  EXPECT_TRUE(data.shouldDoCheck(kUpd));
  EXPECT_FALSE(data.shouldDoCheck(kSug | kNew));
  data.setCheckResult(false, u"weg", false);
  EXPECT_FALSE(data.success());
  EXPECT_FALSE(data.shouldDoCheck(kAll));
  data.setCheckResult(true, u"", true);  // a pass after a failure changes nothing
  EXPECT_FALSE(data.success());
  data.reset();
  EXPECT_TRUE(data.success());
  EXPECT_EQ(data.FErrorText, u"");
  EXPECT_FALSE(data.FFailed);

  data.setCheckTyp(sctInstallVorschlag);
  EXPECT_FALSE(data.FStartSuccess);
  EXPECT_FALSE(data.success());
  data.setCheckResult(true, u"", false);
  EXPECT_FALSE(data.success());
  EXPECT_TRUE(data.shouldDoCheck(kSug));
  data.setCheckResult(true, u"", true);
  EXPECT_TRUE(data.success());
  EXPECT_FALSE(data.shouldDoCheck(kSug));  // the outcome is decided
}

TEST_F(CheckSemantics, OrListTakesTheFirstSuccess) {
  // Update: the failure of the first member is forgotten when the second passes.
  cSetupInstallChecks* a = AddSet(1, {Or(kAll, {new FailCheck(kUpd, u"A"), Pass(kUpd, u"B"), Pass(kUpd, u"C")})});
  cSetupInstallCheckData data = Run(sctUpdate);
  EXPECT_TRUE(a->doCheck(list_, data));
  EXPECT_FALSE(data.FFailed);
  EXPECT_EQ(data.FErrorText, u"");
  EXPECT_EQ(RunLog(), (std::vector<std::u16string>{u"OR-List", u"T-fail A", u"B"}));

  // All fail: the state of the last one.
  RunLog().clear();
  cSetupInstallChecks* b = AddSet(2, {Or(kAll, {new FailCheck(kUpd, u"A"), new FailCheck(kUpd, u"B")})});
  data = Run(sctUpdate);
  EXPECT_FALSE(b->doCheck(list_, data));
  EXPECT_EQ(data.FErrorText, u"B");

  // Suggestion: a plain pass is no success; the recommendation is.
  RunLog().clear();
  cSetupInstallChecks* c =
      AddSet(3, {Or(kAll, {Pass(kSug, u"P"), new RecommendCheck(kSug), new FailCheck(kSug, u"nie")})});
  data = Run(sctInstallVorschlag);
  EXPECT_TRUE(c->doCheck(list_, data));
  EXPECT_EQ(RunLog(), (std::vector<std::u16string>{u"OR-List", u"P", u"T-rec"}));

  // A failure, then skipped members: the kept state (success for an update).
  RunLog().clear();
  cSetupInstallChecks* d = AddSet(4, {Or(kAll, {new FailCheck(kUpd, u"A"), Pass(kSug, u"skipped")})});
  data = Run(sctUpdate);
  EXPECT_TRUE(d->doCheck(list_, data));
  EXPECT_EQ(data.FErrorText, u"");
  EXPECT_EQ(RunLog(), (std::vector<std::u16string>{u"OR-List", u"T-fail A"}));
}

TEST_F(CheckSemantics, OrListWithAllMembersSkippedLeavesTheState) {
  cSetupInstallChecks* set = AddSet(1, {Or(kAll, {new FailCheck(0, u"x"), new FailCheck(kNew, u"y")})});
  for (TSetupCheckType t : {sctInstallVorschlag, sctUpdate}) {
    cSetupInstallCheckData data = Run(t);
    data.FErrorText = u"vorher";  // marks the state the OR list must leave alone
    EXPECT_EQ(set->doCheck(list_, data), t != sctInstallVorschlag);
    EXPECT_EQ(data.FErrorText, u"vorher");
    EXPECT_FALSE(data.FFailed);
  }
  EXPECT_EQ(RunLog(), (std::vector<std::u16string>{u"OR-List", u"OR-List"}));
}

TEST_F(CheckSemantics, OrInsideOr) {
  cSetupInstallChecks* set =
      AddSet(1, {Or(kAll, {new FailCheck(kUpd, u"A"), Or(kUpd, {new FailCheck(kUpd, u"B"), Pass(kUpd, u"C")})})});
  cSetupInstallCheckData data = Run(sctUpdate);
  EXPECT_TRUE(set->doCheck(list_, data));
  EXPECT_EQ(RunLog(), (std::vector<std::u16string>{u"OR-List", u"T-fail A", u"OR-List", u"T-fail B", u"C"}));
}

TEST_F(CheckSemantics, LinksRunOtherSetsOfTheList) {
  AddSet(7, {new FailCheck(kUpd, u"sieben")});
  cSetupInstallChecks* set = AddSet(1, {new LinkCheck(kUpd, 99), new LinkCheck(kUpd, 7)});
  cSetupInstallCheckData data = Run(sctUpdate);
  EXPECT_FALSE(set->doCheck(list_, data));  // set 99 does not exist: nothing happens
  EXPECT_EQ(data.FErrorText, u"sieben");

  // The list runs a set by its number; a missing number changes nothing.
  cSetupInstallCheckData direct = Run(sctUpdate);
  list_.doCheck(99, direct);
  EXPECT_TRUE(direct.success());
  list_.doCheck(7, direct);
  EXPECT_FALSE(direct.success());
}

TEST_F(CheckSemantics, NestedSetRunsEndAfterThirtyTwo) {
  // A chain of sets 1 -> 2 -> ... -> n, the last one passing with
  // set-when-passing: 32 nested runs are allowed, 33 are not.
  for (int32_t n : {32, 33}) {
    SCOPED_TRACE(n);
    cSetupInstallCheckList chain;
    for (int32_t i = 1; i <= n; ++i) {
      auto set = std::make_unique<cSetupInstallChecks>();
      set->FIdx = i;
      set->FName = u"Kette";
      if (i < n) set->Add(new LinkCheck(kAll, i + 1));
      else set->Add(new RecommendCheck(kAll));
      chain.AddSet(std::move(set));
    }
    cSetupInstallCheckData data(u"", &chain.FFileListFiles, &item_, sctInstallVorschlag);
    chain.doCheck(1, data);
    EXPECT_EQ(data.success(), n == 32);
    EXPECT_EQ(data.setRunsTooDeep(), n == 33);
    if (n == 33) {
      EXPECT_NE(data.FErrorText.find(u"Pr\u00FCfliste 33 \"Kette\""), std::u16string::npos);
    }
  }
}

TEST_F(CheckSemantics, LinkToItselfFailsInsteadOfRepeating) {
  AddSet(1, {new LinkCheck(kAll, 1)});
  // Each level tries two links back to its own set: without the sticky mark
  // this would run 2^32 times.
  AddSet(2, {Or(kAll, {new LinkCheck(kAll, 2), new LinkCheck(kAll, 2)})});
  for (int32_t set : {1, 2}) {
    for (TSetupCheckType t : {sctInstallVorschlag, sctUpdate, sctNew}) {
      SCOPED_TRACE(set);
      RunLog().clear();
      cSetupInstallCheckData data = Run(t);
      list_.doCheck(set, data);
      EXPECT_FALSE(data.success());
      EXPECT_TRUE(data.FFailed);
      EXPECT_NE(data.FErrorText.find(u"Pr\u00FCfliste " + std::u16string(set == 1 ? u"1" : u"2")),
                std::u16string::npos);
      EXPECT_LT(RunLog().size(), 200u);
    }
  }
  // A new run state starts counting afresh.
  cSetupInstallChecks* fine = AddSet(3, {new PassCheck(kAll)});
  cSetupInstallCheckData data = Run(sctUpdate);
  EXPECT_TRUE(fine->doCheck(list_, data));
}

TEST_F(CheckSemantics, ALinkedSetRunsOncePerEvaluationAndItsOutcomeIsGivenAgain) {
  // Set 2 fails; the OR list of set 1 tries two links to it, then a pass.
  // The second link gets the kept failure without running the set again.
  AddSet(2, {new FailCheck(kAll, u"zwei")});
  cSetupInstallChecks* set = AddSet(1, {Or(kAll, {new LinkCheck(kAll, 2), new LinkCheck(kAll, 2)})});
  for (TSetupCheckType t : {sctInstallVorschlag, sctUpdate}) {
    SCOPED_TRACE(t);
    RunLog().clear();
    cSetupInstallCheckData data = Run(t);
    EXPECT_FALSE(set->doCheck(list_, data));
    EXPECT_EQ(data.FErrorText, u"zwei");
    EXPECT_EQ(std::count(RunLog().begin(), RunLog().end(), u"T-fail zwei"), 1);
  }
  // A new evaluation runs the set again.
  RunLog().clear();
  cSetupInstallCheckData again = Run(sctUpdate);
  list_.doCheck(2, again);
  EXPECT_EQ(RunLog(), (std::vector<std::u16string>{u"T-fail zwei"}));
}

TEST_F(CheckSemantics, SetsLinkingToTheNextSetTwiceTakeLinearWork) {
  // Set k passes and links to set k + 1 twice; the 16 sets would run
  // 2^16 - 1 times if every link ran its set.
  constexpr int32_t kSets = 16;
  for (int32_t k = 1; k <= kSets; ++k) {
    if (k < kSets) AddSet(k, {new PassCheck(kAll), new LinkCheck(kAll, k + 1), new LinkCheck(kAll, k + 1)});
    else AddSet(k, {new PassCheck(kAll)});
  }
  for (TSetupCheckType t : {sctInstallVorschlag, sctUpdate, sctNew}) {
    SCOPED_TRACE(t);
    RunLog().clear();
    cSetupInstallCheckData data = Run(t);
    list_.doCheck(1, data);
    EXPECT_EQ(data.success(), t != sctInstallVorschlag);  // passes recommend nothing
    EXPECT_FALSE(data.setRunsTooDeep());
    EXPECT_EQ(std::count(RunLog().begin(), RunLog().end(), u"T-ok"), kSets);
  }
}
