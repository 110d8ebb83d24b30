#include "menu/checks/cFileListFiles.h"

#include <memory>

#include "menu/checks/cStreamIO.h"

namespace {

// The smallest list block: id, version, five empty texts, size, FZero, date
// and an empty version text.
constexpr int64_t kMinListBlockBytes = 4 + 4 + 5 * 4 + 8 + 4 + 8 + 4;

}  // namespace

cFileListFile* cFileListFiles::FindFile(const String& name) { return static_cast<cFileListFile*>(Find(name)); }

void cFileListFiles::loadFromStream(cStreamIO& stream) {
  stream.openForRead(kBlockId);
  const int32_t count = stream.readInt();
  stream.checkCount(count, kMinListBlockBytes);
  for (int32_t i = 0; i < count; ++i) {
    auto file = std::make_unique<cFileListFile>();
    file->loadFromStream(stream);
    if (IndexOf(file->FName) >= 0) continue;
    Add(file.release());
  }
  stream.Close();
}

void cFileListFiles::saveToStream(cStreamIO& stream) const {
  stream.openForWrite(kBlockId, kBlockVersion);
  stream.writeInt(Count());
  for (int32_t i = 0; i < Count(); ++i) GetFile(i)->saveToStream(stream);
  stream.Close();
}
