// Exports that are accepted and do nothing (kept for callers built against
// earlier engines).
#include "engine/exports/ExportFrame.h"

using namespace vorx;

void IdxSetRetries(int32_t /*task*/, int32_t /*count*/) {
  Proc("IdxSetRetries", "IdxSetRetries", [] {});
}

void IdxFlushAllData(int32_t /*task*/) {
  Proc("IdxFlushAllData", "IdxFlushAllData", [] {});
}

int32_t SetShowWrite(int32_t /*value*/) {
  return Call(
      "SetShowWrite", "SetShowWrite", [] { return 0; }, 0, 0);
}

void IdxReInitThreadData(void) {
  Proc("IdxReInitThreadData", "IdxReInitThreadData", [] {});
}

int32_t IdxSetUseCommandQueue(int32_t /*task*/, int32_t /*file*/, int32_t /*on*/) {
  return Call(
      "IdxSetUseCommandQueue", "IdxSetUseCommandQueue", [] { return 0; }, 0, 0);
}

int32_t IdxFlushCommandQueue(int32_t /*task*/, int32_t /*file*/) {
  return Call(
      "IdxFlushCommandQueue", "IdxFlushCommandQueue", [] { return 0; }, 0, 0);
}

void IdxSetCheckCmdQueueErr(int32_t /*value1*/, int32_t /*value2*/, int32_t /*value3*/) {
  Proc("IdxSetCheckCmdQueueErr", "IdxSetCheckCmdQueueErr", [] {});
}

int32_t IdxStartBurstMode(int32_t /*task*/, int32_t /*file*/, int32_t /*mode*/) {
  return Call(
      "IdxStartBurstMode", "IdxStartBurstMode", [] { return -1; }, -1, -1);
}

void IdxEndBurstMode(int32_t /*task*/, int32_t /*file*/) {
  Proc("IdxEndBurstMode", "IdxEndBurstMode", [] {});
}

int32_t IdxGetRecCountInBurstList(int32_t /*task*/, int32_t /*file*/) {
  return Call(
      "IdxGetRecCountInBurstList", "IdxGetRecCountInBurstList", [] { return 0; }, 0, 0);
}

int32_t IdxLockFileExclusiv(int32_t /*task*/, int32_t /*file*/) {
  return Call(
      "IdxLockFileExclusiv", "IdxLockFileExclusiv", [] { return -1; }, -1, -1);
}

int32_t IdxLockFileExclusivExt(int32_t /*task*/, int32_t /*file*/, int32_t /*wait*/) {
  return Call(
      "IdxLockFileExclusivExt", "IdxLockFileExclusivExt", [] { return -1; }, -1, -1);
}

void IdxUnLockFileExclusiv(int32_t /*task*/, int32_t /*file*/) {
  Proc("IdxUnLockFileExclusiv", "IdxUnLockFileExclusiv", [] {});
}
