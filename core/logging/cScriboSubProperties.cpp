/*
 * Keeps name/value pairs in the order they were added and matches names by comparing lower-cased
 * copies. Add overwrites a value already stored under the name, or appends a new pair. Every
 * lookup goes through Find, a linear scan that answers a pointer into the vector or nullptr.
 */
#include "core/logging/cScriboSubProperties.h"

#include "core/text/case_map.h"

void cScriboSubProperties::Add(String Name, String Value) {
  for (auto& item : FItems) {
    // A name that differs only in case replaces the value but keeps the spelling it was first
    // stored with.
    if (LowerCase(item.first) == LowerCase(Name)) {
      item.second = std::move(Value);
      return;
    }
  }
  FItems.emplace_back(std::move(Name), std::move(Value));
}

const std::pair<String, String>* cScriboSubProperties::Find(StringView Name) const {
  const String wanted = LowerCase(String(Name));
  for (const auto& item : FItems) {
    if (LowerCase(item.first) == wanted) return &item;
  }
  return nullptr;
}

bool cScriboSubProperties::Has(StringView Name) const { return Find(Name) != nullptr; }

String cScriboSubProperties::GetValue(StringView Name) const {
  const auto* item = Find(Name);
  return item != nullptr ? item->second : String();
}

String cScriboSubProperties::GetTheValue(StringView Name, StringView Default) const {
  const auto* item = Find(Name);
  return item != nullptr ? item->second : String(Default);
}
