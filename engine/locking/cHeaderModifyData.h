// The header lock counter and modification marks that a key identity keeps
// while it holds header locks or unsaved marks.
#pragma once

#include <cstdint>

#include "core/text/text.h"

class cHeaderModifyData {
 public:
  explicit cHeaderModifyData(const void* owner = nullptr, AnsiString name = AnsiString())
      : FOwner(owner), FName(std::move(name)) {}

  // On raises the counter; off lowers it, but a counter below 1 is reported
  // "LockCounter already 0" (place "SetLocked") and stays.
  void SetLocked(bool on);
  bool IsLocked() const { return FLockCounter > 0; }
  void ClearMarks() { FModified = FFlushNeeded = false; }
  // Counter exactly 1 and modified set.
  bool IsOnlyLockAndModified() const { return FLockCounter == 1 && FModified; }
  // Orders by owner, then by name.
  int Compare(const cHeaderModifyData& other) const;

  const void* FOwner;
  AnsiString FName;
  bool FModified = false;
  bool FFlushNeeded = false;
  int32_t FLockCounter = 0;
};
