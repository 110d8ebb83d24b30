/*
 * Orders recorded lock ranges by start, then length, and looks up an exact range by comparing the
 * list against a temporary searcher.
 */
#include "core/files/cWin32FileLocks.h"

#include "core/lists/Compare.h"

int cWin32FileLock::compare(const cUrLstElement* SecEle) const {
  const auto* other = static_cast<const cWin32FileLock*>(SecEle);
  int result = CompareInteger(FPos, other->FPos);
  if (result == 0) result = CompareCardinal(static_cast<uint32_t>(FLen), static_cast<uint32_t>(other->FLen));
  return result;
}

void cWin32FileLocks::AddLock(int32_t Pos, int32_t Len) { Add(new cWin32FileLock(Pos, Len)); }

int32_t cWin32FileLocks::IndexOf(int32_t Pos, int32_t Len) {
  cWin32FileLock searcher(Pos, Len);
  // The searcher lives on the stack, so the search must not delete it.
  return cList::IndexOf(&searcher, /*FreeSearcher=*/false);
}
