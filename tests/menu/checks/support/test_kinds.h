// Check kinds for the framework's tests: a check that passes, one that
// fails with its text, one that passes with set-when-passing (as only the
// version/date check does), an OR list and a link to another set. Each
// counts its runs, so a test sees which checks ran.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "menu/checks/cSetupInstallCheck.h"
#include "menu/checks/cSetupInstallChecks.h"

namespace menutest {

// The names of the checks that ran, in order (a test clears it).
std::vector<std::u16string>& RunLog();

// Registers one prototype of each kind below in the master list.
void RegisterTestKinds();

// "T-ok" (block id 100, version 1, no data): passes.
class PassCheck : public cSetupInstallCheck {
 public:
  explicit PassCheck(TSetupCheckTypes types = 0);
  void check(cSetupInstallCheckList&, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  std::u16string FLabel;  // for the run log; not stored
};

// "T-fail" (id 101, version 1, data: text FText): fails with FText.
class FailCheck : public cSetupInstallCheck {
 public:
  explicit FailCheck(TSetupCheckTypes types = 0, std::u16string text = u"");
  void check(cSetupInstallCheckList&, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;
  std::u16string FText;
};

// "T-rec" (id 102, version 2, data from version 2 on: integer FValue, else
// -1): passes with set-when-passing.
class RecommendCheck : public cSetupInstallCheck {
 public:
  explicit RecommendCheck(TSetupCheckTypes types = 0, int32_t value = 0);
  void check(cSetupInstallCheckList&, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;
  int32_t FValue;
};

// "OR-List" (id 11, version 1, data: a check-set block): the first member
// that succeeds (the stored layout of the real kind).
class OrCheck : public cSetupInstallCheck {
 public:
  explicit OrCheck(TSetupCheckTypes types = 0);
  void check(cSetupInstallCheckList& list, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;
  cSetupInstallChecks FOrList;
};

// "Link zu anderer Liste" (id 10, version 1, data: integer FLinkedSet):
// runs that set of the check list (the stored layout of the real kind).
class LinkCheck : public cSetupInstallCheck {
 public:
  explicit LinkCheck(TSetupCheckTypes types = 0, int32_t linkedSet = -1);
  void check(cSetupInstallCheckList& list, cSetupInstallCheckData& data) override;
  std::unique_ptr<cSetupInstallCheck> clone() const override;
  void writeOwnData(cStreamIO& stream) const override;
  void readOwnData(cStreamIO& stream) override;
  int32_t FLinkedSet;
};

}  // namespace menutest
