/*
 * Builds and holds the process's one loaded menu and decides for its entries what the install
 * checks say. getInstance creates it from the data loader options' menu file. The constructor
 * loads the full list and the check list and derives the visible list; setExpertModus then points
 * FMenuList at one of the two. Every check runs the same way: setOf picks the entry's set,
 * runState makes a run state for the check type, and evaluate runs the set's doCheck against the
 * whole check list. The run state keeps the outcome (versions, failure text) for the caller.
 */
#include "menu/visible/cMenuMenuAndChecks.h"

#include "core/strings/Paths.h"
#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/exec/cMenuProgExecuter.h"
#include "menu/loader/DataLoaderOptions.h"
#include "menu/translate/cMenuTranslater.h"
#include "menu/visible/cMenuTreeItemMng.h"

namespace {

// A function-local static holds the instance, so it exists from the first getInstance until
// releaseInstance resets it.
std::unique_ptr<cMenuMenuAndChecks>& Instance() {
  static std::unique_ptr<cMenuMenuAndChecks> instance;
  return instance;
}

const char16_t kRunAnyway[] = u"Soll der Setup trotzdem ausgeführt werden?";

}  // namespace

cMenuMenuAndChecks* cMenuMenuAndChecks::getInstance() {
  // make_unique raises before the assignment when the constructor fails, so no instance is kept
  // and the next call tries again.
  if (!Instance()) Instance() = std::make_unique<cMenuMenuAndChecks>(cDataLoaderOptions::getInstance().getMenuFile());
  return Instance().get();
}

void cMenuMenuAndChecks::releaseInstance() { Instance().reset(); }

cMenuMenuAndChecks::cMenuMenuAndChecks(const String& menuFile) {
  FFullMenuList.LoadFromFile(menuFile);
  FParId = -1;
  FChecks.loadFromFile(ConcatPath(ExtractFilePath(menuFile), kCheckListName));
  // Only with FUseVisibleMenu is the list filtered by the update checks; otherwise the visible
  // list is a copy of every entry of the full list.
  if (cDataLoaderOptions::getInstance().FUseVisibleMenu) {
    cMenuTreeItemMng().fillVisibleItemsForUpdate(FFullMenuList, FVisibleMenuList, *this);
  } else {
    for (int32_t i = 0; i < FFullMenuList.Count(); ++i) FVisibleMenuList.Add(new cMenuItem(FFullMenuList.GetItem(i)));
  }
  FMenuList = &FVisibleMenuList;
  FExpert = false;
}

void cMenuMenuAndChecks::setExpertModus(bool expert) {
  FExpert = expert;
  FMenuList = expert ? &FFullMenuList : &FVisibleMenuList;
}

cSetupInstallChecks* cMenuMenuAndChecks::setOf(const cMenuItem* entry) const {
  // No set for entries that are not programs or whose FIdxDefinition is 0 or below; an id the
  // check list does not hold gives none either.
  if (FFullMenuList.TypeOfProg(entry) != miProgram || entry->FIdxDefinition <= 0) return nullptr;
  const int32_t index = FChecks.indexOfId(entry->FIdxDefinition);
  return index < 0 ? nullptr : FChecks.getItems(index);
}

cSetupInstallCheckData cMenuMenuAndChecks::runState(const cMenuItem* entry, TSetupCheckType checkType) {
  return cSetupInstallCheckData(cDataLoaderOptions::getInstance().FProgDir, &FChecks.FFileListFiles, entry,
                                checkType);
}

bool cMenuMenuAndChecks::evaluate(cSetupInstallChecks& set, cSetupInstallCheckData& data) {
  return set.doCheck(FChecks, data);
}

bool cMenuMenuAndChecks::isVisible(const cMenuItem* entry, TSetupCheckType checkType) {
  cSetupInstallChecks* set = setOf(entry);
  // An entry without a set is always visible.
  if (set == nullptr) return true;
  cSetupInstallCheckData data = runState(entry, checkType);
  return evaluate(*set, data);
}

void cMenuMenuAndChecks::fillDefaultEle(TStringList& lines) {
  const int32_t language = cMenuTranslater::getInstance()->Sprache();
  for (int32_t i = 0; i < FFullMenuList.Count(); ++i) {
    const cMenuItem* entry = FFullMenuList.GetItem(i);
    cSetupInstallChecks* set = setOf(entry);
    if (set == nullptr) continue;
    cSetupInstallCheckData data = runState(entry, sctInstallVorschlag);
    if (!evaluate(*set, data)) continue;
    // For example, the fourth entry (index 3) with installed value 1.0 and setup value 2.0 gives
    // the line caption TAB 1.0 TAB 2.0 with object 3, which the suggestion window later passes
    // back to executeProgram.
    lines.AddObject(entry->MenuText(language) + u"\t" + data.getInstalledVersion() + u"\t" + data.getSetupVersion(),
                    i);
  }
}

void cMenuMenuAndChecks::executeProgram(platform::WindowHandle owner, const cMenuItem* entry) {
  // The gate looks the set up by FIdxDefinition alone, without setOf's test of the entry's kind.
  if (entry->FIdxDefinition > 0) {
    const int32_t index = FChecks.indexOfId(entry->FIdxDefinition);
    if (index >= 0) {
      // Entries marked as updates are checked as updates, all others as new installations.
      cSetupInstallCheckData data = runState(entry, entry->isUpdate() ? sctUpdate : sctNew);
      if (!evaluate(*FChecks.getItems(index), data)) {
        cMenuTranslater* trans = cMenuTranslater::getInstance();
        const String caption = entry->MenuText(trans->Sprache());
        if (FExpert) {
          const String text = trans->getTheTransString(MenuMessages::CannotExecuteSetupExpert) + u"\r\n\r\n" +
                              data.FErrorText + u"\r\n\r\n" + kRunAnyway;
          // Any answer but Yes ends here without a start.
          if (platform::MessageBox(owner, text, caption, platform::kMbYesNo | platform::kMbIconQuestion) !=
              platform::kIdYes)
            return;
        } else {
          const String text =
              trans->getTheTransString(MenuMessages::CannotExecuteSetup) + u"\r\n\r\n" + data.FErrorText;
          platform::MessageBox(owner, text, caption, platform::kMbOk | platform::kMbIconInformation);
          return;
        }
      }
    }
  }
  // Reached when there is no set, the set succeeded, or Yes was answered in expert mode.
  cMenuProgExecuter::executeProgram(owner, entry->FProgName);
}

void cMenuMenuAndChecks::executeProgram(platform::WindowHandle owner, int32_t fullListIndex) {
  // The index is into the full list, the same index the suggestion lines carry as their object.
  executeProgram(owner, FFullMenuList.GetItem(fullListIndex));
}
