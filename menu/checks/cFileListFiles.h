// The setup file lists of the check list: those stored in its file-lists
// block and those the version/date checks load while they run. A sorted
// named list; names compare with regard to case.
//
// File-lists block (id 14, written with version 1): integer k, then k list
// blocks (id 13, cFileListFile.h). A list whose name is already present is
// read and dropped.
#pragma once

#include <cstdint>

#include "core/lists/cNamedList.h"
#include "menu/checks/cFileListFile.h"

class cStreamIO;

class cFileListFiles : public cSortedNamedList {
 public:
  static constexpr int32_t kBlockId = 14;
  static constexpr int32_t kBlockVersion = 1;

  cFileListFile* GetFile(int32_t index) const { return ItemAs<cFileListFile>(index); }
  // The list of exactly that name; nullptr when none.
  cFileListFile* FindFile(const String& name);
  // The list named by the search name in upper case. When there is none and
  // create is set, a new list is loaded from the full file name
  // (cFileListFile::loadFromFile; a failed load keeps the cleared values)
  // and added; without create the answer is nullptr. So each setup's list is
  // fetched once per check list.
  cFileListFile* getFileData(const String& searchName, const String& fullFileName, bool create);

  // Adds the lists of the block to those held. A count that cannot fit in
  // the bytes left raises the read error before anything is read.
  void loadFromStream(cStreamIO& stream);
  void saveToStream(cStreamIO& stream) const;
};
