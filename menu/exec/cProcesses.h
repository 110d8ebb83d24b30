// The processes of the system: one cProcess per running process id.
#pragma once

#include "core/lists/cList.h"
#include "menu/exec/cProcess.h"

class cProcesses : public cList {
 public:
  // Empties the list and adds one element per process id of the system.
  void Load();
  cProcess* Process(int32_t Idx) const { return ItemAs<cProcess>(Idx); }
};
