/*
 * Keeps one task's key identities as owned objects in a vector, reached through the cache that
 * holds the list: Of makes the list on the first call and answers the same list after that. Find
 * and Remove search the vector in order, and Add appends without looking for an identity of the
 * same file. DirtyHeaders and FlushHeaders ask each identity whether its header copy still has to
 * be written.
 */
#include "engine/index/cIdxIdKeyList.h"

#include <algorithm>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"

cIdxIdKeyList::~cIdxIdKeyList() = default;

// The cast relies on the cache's identities object being a cIdxIdKeyList, which is what this
// method makes when none is set.
cIdxIdKeyList& cIdxIdKeyList::Of(cIdxCache& cache) {
  if (cache.Identities() == nullptr) cache.SetIdentities(std::make_unique<cIdxIdKeyList>(&cache));
  return *static_cast<cIdxIdKeyList*>(cache.Identities());
}

cIdxIdKey* cIdxIdKeyList::Find(const platform::FileIdentity& file_id) const {
  for (const auto& key : FKeys)
    if (key->FileId() == file_id) return key.get();
  return nullptr;
}

cIdxIdKey* cIdxIdKeyList::Add(int32_t number, const AnsiString& name, const platform::FileIdentity& file_id) {
  FKeys.push_back(std::make_unique<cIdxIdKey>(this, FCache, number, name, file_id));
  return FKeys.back().get();
}

// An identity that is not in the list is only reported. Erasing its unique_ptr frees it, so any
// pointer to it is dangling afterwards.
void cIdxIdKeyList::Remove(cIdxIdKey* identity) {
  auto it = std::find_if(FKeys.begin(), FKeys.end(), [identity](const auto& k) { return k.get() == identity; });
  if (it == FKeys.end()) {
    ReportWithPlace(engine_log::GetLogger("qel.vornixs.idxkeyid.idxidkeylist"), "Fatal: Key not found", "FileIsClosed");
    return;
  }
  FKeys.erase(it);
}

int cIdxIdKeyList::DirtyHeaders() const {
  return static_cast<int>(std::count_if(FKeys.begin(), FKeys.end(), [](const auto& k) { return k->HeaderDirty(); }));
}

// A failed write does not stop the loop, so every dirty header gets its try; the answer is false
// if any one failed.
bool cIdxIdKeyList::FlushHeaders() {
  bool ok = true;
  for (const auto& key : FKeys)
    if (key->HeaderDirty() && !key->WriteHeader()) ok = false;
  return ok;
}
