// The lines of a text field file, one text per record. Sorting the list
// sorts its file by the file's current key (cTextFieldFile::Sortiere), so
// switching Sorted on sorts by that key.
#pragma once

#include "core/lists/cStrList.h"

class cTextFieldFile;

class cDataList : public cStrList {
 public:
  explicit cDataList(cTextFieldFile* File) : FFile(File) {}

  void Sortiere() override;
  cTextFieldFile* File() const { return FFile; }

 private:
  cTextFieldFile* FFile;
};
