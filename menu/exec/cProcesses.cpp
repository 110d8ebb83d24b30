/*
 * Rebuilds the list from the current process ids; the list owns each released element.
 */
#include "menu/exec/cProcesses.h"

void cProcesses::Load() {
  Clear();
  for (platform::ProcessId id : platform::ProcessIds()) Add(cProcess::CreateById(id).release());
}
