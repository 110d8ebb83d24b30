/*
 * Aborting a transaction makes its key identity drop pending header changes, only when the flag
 * turns on.
 */
#include "engine/locking/cTransActionData.h"

#include "engine/cache/cKeyIdentity.h"

void cTransActionData::SetAborted(bool aborted) {
  bool turned_on = aborted && !FAborted;
  FAborted = aborted;
  if (turned_on && FIdentity != nullptr) FIdentity->DiscardPendingHeaderChanges();
}
