/*
 * Writes a category back as "<level>, <writer>", plus "additivity" set to "true" when that is on.
 */
#include "core/logging/cScriboCategory.h"

#include "core/logging/cScriboProperties.h"

void cScriboCategory::doGetProperties(cScriboProperties& Props) const {
  Props.tusSetCategorieProp(Name(), ScriboLevelToName(FLevel) + u", " + FWriterName);
  if (FInherited) Props.tusSetCategorieProp(Name(), u"true", u"additivity");
}
