// The contents of the check list file "CHKLIST.TXT": the numbered check sets
// and the setup file lists.
//
// Layout (a cStreamIO file, ids decimal):
//   header block     id 9, version = file version (1 or 2), no content
//   list block       id 7 (its version is not used; written as 1):
//     integer  FMaxIdx, the highest set number (as stored)
//     integer  n, the number of sets
//     n check-set blocks (id 8, cSetupInstallChecks.h)
//     only when the file version is exactly 2: the file-lists block (id 14,
//     cFileListFiles.h)
//
// Loading never raises: a file that cannot be fetched or read leaves the
// list empty or with the sets read before the error (a set cut short is
// dropped), and a warning is logged on "qel.install.menu". Entries whose set
// is missing then pass their checks.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/lists/cList.h"
#include "menu/checks/cFileListFiles.h"
#include "menu/checks/cSetupInstallChecks.h"

class cSetupInstallCheckData;
class cStreamIO;

// A list element that owns one check set.
class cSetupInstallCheckEle : public cUrLstElement {
 public:
  explicit cSetupInstallCheckEle(std::unique_ptr<cSetupInstallChecks> checks) : FChecks(std::move(checks)) {}
  cSetupInstallChecks* Checks() const { return FChecks.get(); }

  std::unique_ptr<cSetupInstallChecks> FChecks;
};

class cSetupInstallCheckList : public cList {
 public:
  static constexpr int32_t kBlockId = 7;
  static constexpr int32_t kBlockVersion = 1;

  cSetupInstallCheckList() = default;
  ~cSetupInstallCheckList() override;

  // Remembers the name, clears the list and reads the file through the
  // current data loader (see above: never raises).
  void loadFromFile(const String& name);
  // Reads the list block (after the header) into the list; raises on a
  // damaged stream, keeping the sets read before.
  void loadFromStream(cStreamIO& stream);
  // Writes the list block: the sets and, for a file of version 2, the file
  // lists.
  void saveToStream(cStreamIO& stream) const;

  // Index of the first set whose FIdx equals the number; -1 when none
  // (through an index made on the first lookup after a change of the list;
  // sets are not renumbered while they are in the list).
  int32_t indexOfId(int32_t setIdx) const;
  // Runs that set's doCheck when it exists, or gives its outcome kept in
  // this evaluation (cSetupInstallCheckData.h); nothing otherwise.
  void doCheck(int32_t setIdx, cSetupInstallCheckData& data);
  cSetupInstallChecks* getItems(int32_t index) const { return ItemAs<cSetupInstallCheckEle>(index)->Checks(); }
  // Adds a set (the list owns it).
  void AddSet(std::unique_ptr<cSetupInstallChecks> checks);
  // Empties the sets and the file lists.
  void Clear() override;

  String FFileName;
  int32_t FMaxIdx = 0;
  cFileListFiles FFileListFiles;

 protected:
  void Changing() override { FIndexOfId.reset(); }
  void Changed() override { FIndexOfId.reset(); }
  void doListRearranged() override { FIndexOfId.reset(); }

 private:
  mutable std::unique_ptr<std::unordered_map<int32_t, int32_t>> FIndexOfId;
};
