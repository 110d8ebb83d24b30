// The module's open datasets (unit qelvornixs): a list, without ownership,
// of the datasets that registered themselves when they opened (see
// IOpenDataSet.h for their side of the contract). Registration order is
// kept.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/text/text.h"
#include "dataset/engine/IOpenDataSet.h"

class cOpenDBs {
 public:
  cOpenDBs() = default;
  cOpenDBs(const cOpenDBs&) = delete;
  cOpenDBs& operator=(const cOpenDBs&) = delete;

  // Adds the dataset; one already registered raises EDBAlreadyReg
  // "DB already registred" and changes nothing.
  void Register(IOpenDataSet* dataSet);
  // Removes the dataset; nothing when it is not registered.
  void UnRegister(IOpenDataSet* dataSet);
  bool IsRegistered(const IOpenDataSet* dataSet) const;

  // Closes every registered dataset, the last registered first (each close
  // unregisters its dataset). The first exception is raised again after all
  // were closed; the list is empty afterwards in any case.
  void CloseAll();
  // The same for the datasets of one database name (compared without
  // regard to case).
  void CloseAllOfDB(const String& dataBaseName);

  // Calls f for every registered dataset, in registration order, over a copy
  // of the list (f may close datasets).
  void ForEach(const std::function<void(IOpenDataSet*)>& f) const;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  IOpenDataSet* Item(int32_t index) const { return FList.at(static_cast<size_t>(index)); }

 private:
  void CloseWhere(const std::function<bool(IOpenDataSet*)>& selected);

  std::vector<IOpenDataSet*> FList;
};
