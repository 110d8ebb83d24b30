/*
 * Runs check sets, reads and writes them, and keeps the process-wide master list of check-kind
 * prototypes. On reading, each check is cloned from the master prototype whose name precedes its
 * block, so every kind must be registered before a list is loaded. doCheck runs every check of the
 * set, while doOrCheck stops at the first success, each check starting from the state kept on
 * entry. Both wrap the run in a SetRun, so a begun run is ended even when a check raises, and call
 * failIfSetRunsTooDeep only after that run has ended.
 */
#include "menu/checks/cSetupInstallChecks.h"

#include "menu/checks/cSetupInstallCheckData.h"
#include "menu/checks/cStreamIO.h"
#include "platform/ui_hooks.h"

namespace {

// Made by getMasterInstance on first use and freed by releaseMasterInstance; a later call then
// starts a new, empty master list.
std::unique_ptr<cSetupInstallChecks> g_master;

// The smallest check in a set block: its kind name (an empty text), block
// id, version, the kind name again and the type byte.
constexpr int64_t kMinCheckBytes = 4 + 4 + 4 + 4 + 1;

// One counted set run: begun on construction, ended on leaving the scope
// (also when a check raises).
class SetRun {
 public:
  // beginSetRun answers whether the run was begun; only then does the destructor call endSetRun,
  // keeping the two calls paired.
  SetRun(cSetupInstallCheckData& data, const cSetupInstallChecks& set)
      : data_(data), running_(data.beginSetRun(set.FIdx, set.FName)) {}
  ~SetRun() {
    if (running_) data_.endSetRun();
  }
  SetRun(const SetRun&) = delete;
  SetRun& operator=(const SetRun&) = delete;
  bool running() const { return running_; }

 private:
  cSetupInstallCheckData& data_;
  bool running_;
};

}  // namespace

bool cSetupInstallChecks::doCheck(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) {
  {
    SetRun run(data, *this);
    // A run that was not begun runs no check and answers the data's current success.
    if (!run.running()) return data.success();
    for (int32_t i = 0; i < Count(); ++i) getItems(i)->doCheck(checkList, data);
  }
  // Called after the inner scope has closed, so the SetRun has already called endSetRun.
  data.failIfSetRunsTooDeep();
  return data.success();
}

bool cSetupInstallChecks::doOrCheck(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) {
  {
    SetRun run(data, *this);
    if (!run.running()) return data.success();
    // Example: with checks A, B and C, where A fails and B succeeds, data is reset to this copy
    // before A and again before B, so A's changes never reach B; the loop then stops and C does
    // not run.
    const cSetupInstallCheckData kept(data);
    bool succeeded = false;
    for (int32_t i = 0; i < Count() && !succeeded; ++i) {
      data.Assign(kept);
      cSetupInstallCheck* check = getItems(i);
      // A skipped check leaves data as the copy kept on entry.
      if (!data.shouldDoCheck(check->FCheckType)) continue;
      check->doCheck(checkList, data);
      succeeded = data.success();
    }
  }
  data.failIfSetRunsTooDeep();
  return data.success();
}

std::unique_ptr<cSetupInstallCheck> cSetupInstallChecks::clone(const String& kindName) {
  try {
    const int32_t index = IndexOf(kindName);
    // Raised inside the try so that this error and any error from the prototype's own clone both
    // get the message box.
    if (index < 0) throw ESetupInstallCheck(u"Unbekannte Prüfungsart");
    return getItems(index)->clone();
  } catch (const Exception& e) {
    platform::MessageBox(e.Message() + u"\r\n\r\ncSetupInstallChecks.clone failed: \"" + kindName + u"\"", u"",
                         platform::kMbOk | platform::kMbIconInformation);
    // The bare throw raises the caught object again, keeping its exact type for the callers.
    throw;
  }
}

void cSetupInstallChecks::loadFromStream(cStreamIO& stream) {
  // Cleared first, so reading into a set that was used before does not keep its old checks.
  Clear();
  stream.openForRead(kBlockId);
  FIdx = stream.readInt();
  FName = stream.readStr();
  const int32_t count = stream.readInt();
  // Each check takes at least 17 bytes, so a count larger than the bytes left divided by 17 raises
  // before any check is made.
  stream.checkCount(count, kMinCheckBytes);
  cSetupInstallChecks* master = getMasterInstance();
  for (int32_t i = 0; i < count; ++i) {
    // The kind name is read before the check's own block; saveToStream writes each check's FName
    // ahead of its block in the same order.
    std::unique_ptr<cSetupInstallCheck> check = master->clone(stream.readStr());
    check->loadFromStream(stream);
    // The check is handed to the list only after its block was read; if reading raises, the
    // unique_ptr frees it and the set keeps the checks read before.
    Add(check.release());
  }
  stream.Close();
}

void cSetupInstallChecks::saveToStream(cStreamIO& stream) const {
  stream.openForWrite(kBlockId, kBlockVersion);
  stream.writeInt(FIdx);
  stream.writeStr(FName);
  stream.writeInt(Count());
  for (int32_t i = 0; i < Count(); ++i) {
    stream.writeStr(getItems(i)->FName);
    getItems(i)->saveToStream(stream);
  }
  stream.Close();
}

cSetupInstallChecks* cSetupInstallChecks::getMasterInstance() {
  if (!g_master) g_master = std::make_unique<cSetupInstallChecks>();
  return g_master.get();
}

void cSetupInstallChecks::registerCheckKind(std::unique_ptr<cSetupInstallCheck> prototype) {
  if (!prototype) return;
  cSetupInstallChecks* master = getMasterInstance();
  const int32_t index = master->IndexOf(prototype->FName);
  if (index < 0) {
    master->Add(prototype.release());
    return;
  }
  // Deleting and inserting at the same index keeps the replaced kind at its place in the
  // registration order.
  master->Delete(index);
  master->Insert(index, prototype.release());
}

void cSetupInstallChecks::releaseMasterInstance() { g_master.reset(); }
