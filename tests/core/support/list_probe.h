// A list element for tests: a key to compare by, an id to tell equal keys
// apart, and a count of live probes to prove that lists free what they own.
#pragma once

#include <vector>

#include "core/lists/Compare.h"
#include "core/lists/cList.h"

namespace qeltest {

class Probe : public cUrLstElement {
 public:
  explicit Probe(int key, int id = 0) : key(key), id(id) { ++alive; }
  ~Probe() override { --alive; }
  int compare(const cUrLstElement* SecEle) const override {
    return CompareInteger(key, static_cast<const Probe*>(SecEle)->key);
  }

  int key;
  int id;
  static inline int alive = 0;
};

inline std::vector<int> Keys(const cList& list) {
  std::vector<int> keys;
  for (int32_t i = 0; i < list.Count(); ++i) keys.push_back(list.ItemAs<Probe>(i)->key);
  return keys;
}

inline std::vector<int> Ids(const cList& list) {
  std::vector<int> ids;
  for (int32_t i = 0; i < list.Count(); ++i) ids.push_back(list.ItemAs<Probe>(i)->id);
  return ids;
}

// Counts the change events of a list.
struct EventCounter {
  explicit EventCounter(cList& list) {
    list.SetOnChanging([this](cList*) { ++changing; });
    list.SetOnChanged([this](cList*) { ++changed; });
  }
  int changing = 0;
  int changed = 0;
};

}  // namespace qeltest
