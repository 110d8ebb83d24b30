/*
 * Keeps unowned pointers to open datasets in registration order and refuses duplicates. CloseAll
 * and CloseAllOfDB both go through CloseWhere, which closes matching datasets newest first and
 * keeps going past a failure, so every match is removed.
 */
#include "dataset/engine/cOpenDBs.h"

#include <algorithm>
#include <exception>

#include "core/text/case_map.h"
#include "dataset/engine/VornixsErrors.h"

void cOpenDBs::Register(IOpenDataSet* dataSet) {
  if (IsRegistered(dataSet)) throw EDBAlreadyReg(u"DB already registred");
  FList.push_back(dataSet);
}

void cOpenDBs::UnRegister(IOpenDataSet* dataSet) {
  auto it = std::find(FList.begin(), FList.end(), dataSet);
  if (it != FList.end()) FList.erase(it);
}

bool cOpenDBs::IsRegistered(const IOpenDataSet* dataSet) const {
  return std::find(FList.begin(), FList.end(), dataSet) != FList.end();
}

void cOpenDBs::CloseAll() {
  CloseWhere([](IOpenDataSet*) { return true; });
}

void cOpenDBs::CloseAllOfDB(const String& dataBaseName) {
  const String wanted = UpperCase(dataBaseName);
  CloseWhere([&](IOpenDataSet* dataSet) { return UpperCase(dataSet->OpenTableDatabaseName()) == wanted; });
}

void cOpenDBs::ForEach(const std::function<void(IOpenDataSet*)>& f) const {
  // The copy is walked, but each entry is checked against the live list, so a dataset closed by an
  // earlier call of f is skipped.
  const std::vector<IOpenDataSet*> snapshot = FList;
  for (IOpenDataSet* dataSet : snapshot)
    if (IsRegistered(dataSet)) f(dataSet);
}

void cOpenDBs::CloseWhere(const std::function<bool(IOpenDataSet*)>& selected) {
  std::exception_ptr first;
  // Each pass closes one selected dataset, the last registered first; a
  // close may unregister others too, so the list is searched again each time.
  for (;;) {
    auto it = std::find_if(FList.rbegin(), FList.rend(), selected);
    if (it == FList.rend()) break;
    IOpenDataSet* dataSet = *it;
    try {
      dataSet->CloseOpenTable();
    } catch (...) {
      // Only the first failure is kept, so the remaining datasets still get closed.
      if (!first) first = std::current_exception();
    }
    // Unregistering even after a failed close keeps the loop finite; otherwise the failing dataset
    // would be found again on every pass.
    UnRegister(dataSet);
  }
  if (first) std::rethrow_exception(first);
}
