/*
 * Sorting goes through the owning file's key sort when the list has a file, otherwise through a
 * plain string sort.
 */
#include "dataset/textfiles/cDataList.h"

#include "dataset/textfiles/cTextFieldFile.h"

void cDataList::Sortiere() {
  if (FFile != nullptr)
    FFile->Sortiere();
  else
    cStrList::Sortiere();
}
