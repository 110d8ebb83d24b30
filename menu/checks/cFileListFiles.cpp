/*
 * Holds the check list's setup file lists, looked up by exact name, and reads and writes them as
 * one block. getFileData adds lists loaded on demand, while loadFromStream merges stored ones into
 * those already held.
 */
#include "menu/checks/cFileListFiles.h"

#include <memory>

#include "core/text/case_map.h"
#include "menu/checks/cStreamIO.h"

namespace {

// The smallest list block: id, version, five empty texts, size, FZero, date
// and an empty version text.
constexpr int64_t kMinListBlockBytes = 4 + 4 + 5 * 4 + 8 + 4 + 8 + 4;

}  // namespace

// The cast relies on every item being a cFileListFile, as both adders here keep.
cFileListFile* cFileListFiles::FindFile(const String& name) { return static_cast<cFileListFile*>(Find(name)); }

cFileListFile* cFileListFiles::getFileData(const String& searchName, const String& fullFileName, bool create) {
  // Upper-casing here matches loadFromFile, which stores the search name in upper case, so a list
  // added below is found by the next call.
  if (cFileListFile* found = FindFile(UpperCase(searchName))) return found;
  if (!create) return nullptr;
  auto file = std::make_unique<cFileListFile>();
  // The load result is ignored: a failed list is still added with its cleared values, so it is not
  // fetched again.
  file->loadFromFile(fullFileName, searchName);
  cFileListFile* added = file.get();
  Add(file.release());
  return added;
}

void cFileListFiles::loadFromStream(cStreamIO& stream) {
  stream.openForRead(kBlockId);
  const int32_t count = stream.readInt();
  // Each list block takes at least 52 bytes, so a count of 10 needs 520 bytes left in the block.
  stream.checkCount(count, kMinListBlockBytes);
  for (int32_t i = 0; i < count; ++i) {
    auto file = std::make_unique<cFileListFile>();
    file->loadFromStream(stream);
    // continue lets the unique_ptr free the duplicate; its bytes have still been read, so the
    // stream stays aligned.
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
