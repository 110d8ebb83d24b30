// The loaded menu: the menu description, its check list, the update-filtered
// menu the window shows outside the expert mode, and what the install checks
// decide for an entry (shown, suggested, may start). One per process,
// created on first use.
//
// Creation:
//   1. the full list is loaded from the menu file (through the current data
//      loader; errors reach the creator);
//   2. FParId is -1;
//   3. the check list is loaded from the folder of the menu file joined with
//      "CHKLIST.TXT" (a missing or unreadable check list lets every entry
//      pass: nothing is hidden, suggested or stopped; a warning is logged);
//   4. the visible list is the full list filtered by the update checks
//      (cMenuTreeItemMng);
//   5. the shown list is the visible one; the expert mode is off.
//
// An entry's checks run only when it starts a program (its kind in the full
// list is miProgram), its FIdxDefinition is above 0 and the check list holds
// that set; every run state has the data loader's program folder and the
// check list's file lists.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/StringList.h"
#include "menu/checks/TSetupCheckType.h"
#include "menu/checks/cSetupInstallCheckList.h"
#include "menu/model/cMenuList.h"
#include "platform/ui_hooks.h"

class cMenuMenuAndChecks {
 public:
  static constexpr const char16_t* kCheckListName = u"CHKLIST.TXT";

  // The process's loaded menu, created on first use from the data loader
  // options' menu file; a creation that raises leaves none.
  static cMenuMenuAndChecks* getInstance();
  // Frees it (the end of the run; tests).
  static void releaseInstance();

  // The loaded menu of that menu file (see above).
  explicit cMenuMenuAndChecks(const String& menuFile);
  cMenuMenuAndChecks(const cMenuMenuAndChecks&) = delete;
  cMenuMenuAndChecks& operator=(const cMenuMenuAndChecks&) = delete;

  // The expert mode shows the full list, else the visible one.
  void setExpertModus(bool expert);

  // False only when the entry's set (see above) evaluated with this type
  // fails.
  bool isVisible(const cMenuItem* entry, TSetupCheckType checkType);

  // The suggestion lines: for each entry of the full list, in order, whose
  // set exists and succeeds as a suggestion run, the line
  //   caption in the dialog language TAB installed value TAB setup value
  // with the entry's index in the full list as the line's object.
  void fillDefaultEle(TStringList& lines);

  // The check gate and the start of an entry's program. With a set: it is
  // evaluated as an update (a new installation: as new). When it fails, a
  // box owned by the window, captioned with the entry's caption in the
  // dialog language:
  //   - in expert mode a question (Yes, No): "CannotExecuteSetup" (default
  //     "Der Setup dürfte eigentlich nicht ausgeführt werden!"), CR LF CR LF,
  //     the failure text, CR LF CR LF, "Soll der Setup trotzdem ausgeführt
  //     werden?"; only Yes starts the program;
  //   - otherwise an information: "CannotExecuteSetup" (default "Der Setup
  //     kann nicht ausgeführt werden!"), CR LF CR LF, the failure text; the
  //     program is not started.
  // Otherwise (and after Yes) the entry's FProgName goes to
  // cMenuProgExecuter. Errors of the checks and of the start reach the
  // caller.
  void executeProgram(platform::WindowHandle owner, const cMenuItem* entry);
  // The same for the entry at that index of the full list.
  void executeProgram(platform::WindowHandle owner, int32_t fullListIndex);

  const cMenuList& fullList() const { return FFullMenuList; }
  const cMenuList& visibleList() const { return FVisibleMenuList; }
  cSetupInstallCheckList& checks() { return FChecks; }

  int32_t FParId = -1;
  cMenuList* FMenuList = nullptr;  // the shown list (not owned)
  cMenuList FFullMenuList;
  cMenuList FVisibleMenuList;
  cSetupInstallCheckList FChecks;
  bool FExpert = false;

 private:
  // The set of the entry, or nullptr when its checks do not run.
  cSetupInstallChecks* setOf(const cMenuItem* entry) const;
  // Evaluates the set for the entry; the run state receives the outcome.
  bool evaluate(cSetupInstallChecks& set, cSetupInstallCheckData& data);
  cSetupInstallCheckData runState(const cMenuItem* entry, TSetupCheckType checkType);
};
