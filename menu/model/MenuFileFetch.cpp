#include "menu/model/MenuFileFetch.h"

#include "core/streams/TFileStream.h"
#include "platform/file.h"

void FetchMenuFile(TMenuFetchMode, const String& name, TStream& target) {
  auto file = TFileStream::OpenRead(name, platform::kFileShareRead | platform::kFileShareWrite);
  target.CopyFrom(*file, 0);
}
