// A check set: a numbered, titled list of checks that owns them; and the
// master list of check kinds.
//
// Check-set block (id 8, version 1): integer FIdx; text FName; integer m;
// then m times: text the check's kind name, the check's own block
// (cSetupInstallCheck.h). Reading makes each check from the master list's
// prototype of that name.
//
// The master list holds one prototype per check kind, registered at start-up
// (registerCheckKind); checks are made from it by exact name (clone). An
// unknown name shows a message box (no caption, information icon): the
// error's text, CR LF CR LF, "cSetupInstallChecks.clone failed: " and the
// name in double quotes; the error is then raised again, which ends the
// reading of the check list.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/Exception.h"
#include "core/lists/cNamedList.h"
#include "menu/checks/cSetupInstallCheck.h"

class cSetupInstallCheckData;
class cSetupInstallCheckList;
class cStreamIO;

// Raised for a check kind name without a prototype.
class ESetupInstallCheck : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "ESetupInstallCheck"; }
};

class cSetupInstallChecks : public cNamedList {
 public:
  static constexpr int32_t kBlockId = 8;
  static constexpr int32_t kBlockVersion = 1;

  cSetupInstallChecks() = default;

  // doCheck of every check in order; answers the run state's success. With
  // no checks that is the start value (false for suggestions, else true).
  bool doCheck(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data);
  // The first check that succeeds: each check starts from the state kept on
  // entry and runs when shouldDoCheck holds for it; the first one after
  // which the state shows success ends the list. Answers the success of the
  // state at the end (the last check run, or the kept state when the last
  // checks were skipped).
  bool doOrCheck(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data);

  cSetupInstallCheck* getItems(int32_t index) const { return ItemAs<cSetupInstallCheck>(index); }
  // A new check from this list's element of exactly that name (case
  // regarded); an unknown name: the box described above, then
  // ESetupInstallCheck.
  std::unique_ptr<cSetupInstallCheck> clone(const String& kindName);

  // Replaces the checks by those of the block (the checks made by clone of
  // the master list). A damaged block raises; the set is then incomplete.
  void loadFromStream(cStreamIO& stream);
  void saveToStream(cStreamIO& stream) const;

  // The master list, created on first use.
  static cSetupInstallChecks* getMasterInstance();
  // Adds a kind's prototype to the master list (the list owns it) after
  // those registered before; a prototype of the same name registered before
  // is replaced in its place.
  static void registerCheckKind(std::unique_ptr<cSetupInstallCheck> prototype);
  // Frees the master list (the process's end; tests).
  static void releaseMasterInstance();

  int32_t FIdx = -1;
  String FName;
};
