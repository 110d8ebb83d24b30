#include "dataset/framework/TFieldDef.h"

#include "core/text/case_map.h"

int32_t TFieldDefs::IndexOf(StringView Name) const {
  const String wanted = UpperCase(Name);
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Name.size() == wanted.size() && UpperCase(FItems[i].Name) == wanted) return static_cast<int32_t>(i);
  return -1;
}
