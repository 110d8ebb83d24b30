// The base of every install-check kind.
//
// A check is a named list element whose name is its kind's name (the name
// the check list stores in front of the check's block; names compare
// exactly). FCheckType holds the run types it runs for (empty after
// creation: such a check never runs).
//
// Own block of a check in the check list: the kind's block id and version,
// then text the kind name (written from the check's name, ignored when
// read), byte FCheckType, then the kind's own data (writeOwnData /
// readOwnData; a kind reads its data by the block version with
// readDependedInt and friends).
//
// A new kind derives from this class, passes its name, block id and the
// version it writes, implements check and clone (clone copies the base with
// assignBase and its own data), and registers one prototype in the master
// list (cSetupInstallChecks::registerCheckKind).
#pragma once

#include <cstdint>
#include <memory>

#include "core/lists/cNamedList.h"
#include "menu/checks/TSetupCheckType.h"

class cSetupInstallCheckData;
class cSetupInstallCheckList;
class cStreamIO;

class cSetupInstallCheck : public cNamedListEle {
 public:
  cSetupInstallCheck(String kindName, int32_t blockId, int32_t blockVersion);

  // Runs check only when the run state's shouldDoCheck holds for FCheckType.
  void doCheck(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data);

  // The kind's test: reports through data.setCheckResult.
  virtual void check(cSetupInstallCheckList& checkList, cSetupInstallCheckData& data) = 0;
  // A new check of the same kind with the same name, types and own data.
  virtual std::unique_ptr<cSetupInstallCheck> clone() const = 0;
  // The kind's own data, in the order of its block.
  virtual void writeOwnData(cStreamIO& stream) const;
  virtual void readOwnData(cStreamIO& stream);
  // The check's own block (see above).
  virtual void loadFromStream(cStreamIO& stream);
  virtual void saveToStream(cStreamIO& stream) const;

  int32_t BlockId() const { return FBlockId; }
  int32_t BlockVersion() const { return FBlockVersion; }

  TSetupCheckTypes FCheckType = 0;

 protected:
  // Copies the name and the check types (for clone).
  void assignBase(const cSetupInstallCheck& source);

 private:
  int32_t FBlockId;
  int32_t FBlockVersion;
};
