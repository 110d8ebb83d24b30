// The byte ranges that one cWin32File holds locked, kept sorted by start and
// then length, so that unlocking finds the exact range and closing can
// release every one of them.
#pragma once

#include <cstdint>

#include "core/lists/cList.h"
#include "core/lists/cUrLstElement.h"

class cWin32FileLock : public cUrLstElement {
 public:
  // Both 0 or more (the caller checks before it locks).
  cWin32FileLock(int32_t Pos, int32_t Len) : FPos(Pos), FLen(Len) {}

  int32_t Pos() const { return FPos; }
  int32_t Len() const { return FLen; }

  // CompareInteger of the starts, on a tie CompareCardinal of the lengths.
  int compare(const cUrLstElement* SecEle) const override;

 private:
  int32_t FPos;
  int32_t FLen;
};

class cWin32FileLocks : public cList {
 public:
  cWin32FileLocks() : cList(/*sorted=*/true) {}

  void AddLock(int32_t Pos, int32_t Len);
  // The index of the exact range, -1 when it is not recorded.
  int32_t IndexOf(int32_t Pos, int32_t Len);
  cWin32FileLock* GetLock(int32_t Idx) const { return ItemAs<cWin32FileLock>(Idx); }
};
