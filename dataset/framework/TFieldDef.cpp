/*
 * Keeps the case-insensitive name index of TFieldDefs: IndexOf builds it from the upper-cased
 * names on its first lookup, Add extends it only once it exists, and Clear drops it.
 */
#include "dataset/framework/TFieldDef.h"

#include "core/text/case_map.h"

void TFieldDefs::Add(const TFieldDef& Def) {
  FItems.push_back(Def);
  // emplace keeps an existing key, so a repeated name still maps to its first index.
  if (FIndexed) FIndex.emplace(UpperCase(Def.Name), static_cast<int32_t>(FItems.size() - 1));
}

void TFieldDefs::Clear() {
  FItems.clear();
  FIndex.clear();
  FIndexed = false;
}

int32_t TFieldDefs::IndexOf(StringView Name) const {
  if (!FIndexed) {
    FIndex.clear();
    FIndex.reserve(FItems.size());
    for (size_t i = 0; i < FItems.size(); ++i) FIndex.emplace(UpperCase(FItems[i].Name), static_cast<int32_t>(i));
    FIndexed = true;
  }
  const auto found = FIndex.find(UpperCase(Name));
  return found == FIndex.end() ? -1 : found->second;
}
