/*
 * Test check kinds that log their runs and set fixed results. Pass, fail and recommend each record
 * one result. The or-kind and the link-kind reuse the block ids of the real or-list and link
 * kinds. The link kind evaluates another set of the same list. Each kind writes its own data after
 * the base fields and reads it back in the same order, so a list survives the stream round trip.
 */
#include "tests/menu/checks/support/test_kinds.h"

#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "menu/checks/SetupCheckKinds.h"
#include "menu/checks/cStreamIO.h"

namespace menutest {

// A function-local static shared by every test in the process. Nothing here empties it, so each
// test must clear it itself.
std::vector<std::u16string>& RunLog() {
  static std::vector<std::u16string> log;
  return log;
}

// These kinds must be registered before a list containing them is read from a stream.
void RegisterTestKinds() {
  cSetupInstallChecks::registerCheckKind(std::make_unique<PassCheck>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<FailCheck>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<RecommendCheck>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<OrCheck>());
  cSetupInstallChecks::registerCheckKind(std::make_unique<LinkCheck>());
}

PassCheck::PassCheck(TSetupCheckTypes types) : cSetupInstallCheck(u"T-ok", 100, 1) { FCheckType = types; }

void PassCheck::check(cSetupInstallCheckList&, cSetupInstallCheckData& data) {
  // The label is logged when one is set, otherwise the kind's name.
  RunLog().push_back(FLabel.empty() ? FName : FLabel);
  // The third argument is true only in RecommendCheck among these kinds.
  data.setCheckResult(true, u"", false);
}

std::unique_ptr<cSetupInstallCheck> PassCheck::clone() const {
  auto copy = std::make_unique<PassCheck>();
  copy->assignBase(*this);
  copy->FLabel = FLabel;
  return copy;
}

FailCheck::FailCheck(TSetupCheckTypes types, std::u16string text)
    : cSetupInstallCheck(u"T-fail", 101, 1), FText(std::move(text)) {
  FCheckType = types;
}

// The log entry joins the name and the failure text, so a test can tell apart several failing
// checks.
void FailCheck::check(cSetupInstallCheckList&, cSetupInstallCheckData& data) {
  RunLog().push_back(FName + u" " + FText);
  data.setCheckResult(false, FText, false);
}

std::unique_ptr<cSetupInstallCheck> FailCheck::clone() const {
  auto copy = std::make_unique<FailCheck>();
  copy->assignBase(*this);
  copy->FText = FText;
  return copy;
}

void FailCheck::writeOwnData(cStreamIO& stream) const { stream.writeStr(FText); }
void FailCheck::readOwnData(cStreamIO& stream) { FText = stream.readStr(); }

RecommendCheck::RecommendCheck(TSetupCheckTypes types, int32_t value)
    : cSetupInstallCheck(u"T-rec", 102, 2), FValue(value) {
  FCheckType = types;
}

void RecommendCheck::check(cSetupInstallCheckList&, cSetupInstallCheckData& data) {
  RunLog().push_back(FName);
  data.setCheckResult(true, u"", true);
}

std::unique_ptr<cSetupInstallCheck> RecommendCheck::clone() const {
  auto copy = std::make_unique<RecommendCheck>();
  copy->assignBase(*this);
  copy->FValue = FValue;
  return copy;
}

void RecommendCheck::writeOwnData(cStreamIO& stream) const { stream.writeInt(FValue); }
// Block versions below 2 carry no value here. Reading one leaves FValue at -1 and consumes
// nothing.
void RecommendCheck::readOwnData(cStreamIO& stream) { FValue = stream.readDependedInt(2, -1); }

OrCheck::OrCheck(TSetupCheckTypes types)
    : cSetupInstallCheck(SetupCheckKinds::kOrList.name, SetupCheckKinds::kOrList.blockId,
                         SetupCheckKinds::kOrList.blockVersion) {
  FCheckType = types;
}

void OrCheck::check(cSetupInstallCheckList& list, cSetupInstallCheckData& data) {
  RunLog().push_back(FName);
  // The result is whatever the nested or-list sets in the same data object.
  FOrList.doOrCheck(list, data);
}

std::unique_ptr<cSetupInstallCheck> OrCheck::clone() const {
  auto copy = std::make_unique<OrCheck>();
  copy->assignBase(*this);
  return copy;
}

void OrCheck::writeOwnData(cStreamIO& stream) const { FOrList.saveToStream(stream); }
void OrCheck::readOwnData(cStreamIO& stream) { FOrList.loadFromStream(stream); }

LinkCheck::LinkCheck(TSetupCheckTypes types, int32_t linkedSet)
    : cSetupInstallCheck(SetupCheckKinds::kLink.name, SetupCheckKinds::kLink.blockId,
                         SetupCheckKinds::kLink.blockVersion),
      FLinkedSet(linkedSet) {
  FCheckType = types;
}

// The linked set is evaluated with the caller's data, so its result becomes this check's result.
void LinkCheck::check(cSetupInstallCheckList& list, cSetupInstallCheckData& data) {
  RunLog().push_back(u"link");
  list.doCheck(FLinkedSet, data);
}

std::unique_ptr<cSetupInstallCheck> LinkCheck::clone() const {
  auto copy = std::make_unique<LinkCheck>();
  copy->assignBase(*this);
  copy->FLinkedSet = FLinkedSet;
  return copy;
}

// Written and read without a version guard, so the field is present in every block of this kind.
void LinkCheck::writeOwnData(cStreamIO& stream) const { stream.writeInt(FLinkedSet); }
void LinkCheck::readOwnData(cStreamIO& stream) { FLinkedSet = stream.readInt(); }

}  // namespace menutest
