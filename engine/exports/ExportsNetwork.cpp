// Exports of the network flag and the network user.
#include <algorithm>
#include <cstring>

#include "engine/exports/ExportFrame.h"
#include "engine/net/NetworkRecord.h"

using namespace vorx;

int32_t IdxNetworkIsInstalled(void) {
  return Call(
      "IdxNetworkIsInstalled", "IdxNetworkIsInstalled", [] { return NetworkIsInstalled() ? -1 : 0; }, 0, 0,
      ExceptionClass::kNone);
}

void IdxSetNetworkIsInstalled(int32_t /*unused1*/, int32_t on, int32_t /*unused2*/) {
  Proc("IdxSetNetworkIsInstalled", "IdxSetNetworkIsInstalled",
       [&] { NetworkRecord::Instance().SetInstalled(on != 0); });
}

// A name longer than size - 1 characters is cut to size - 2 first; nothing
// is written outside the caller's size bytes (size 1: only the zero; size
// 0 or less: nothing).
void IdxGetNetworkName(char* buffer, int32_t size) {
  Proc("IdxGetNetworkName", "IdxGetNetworkName", [&]() {
    if (buffer == nullptr || size <= 0) return;
    AnsiString name = NetworkRecord::Instance().UserName();
    if (static_cast<int64_t>(name.size()) > static_cast<int64_t>(size) - 1)
      name.resize(static_cast<size_t>(std::max<int64_t>(0, static_cast<int64_t>(size) - 2)));
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
  });
}

int32_t IdxGetNetworkId(void) {
  return Call(
      "IdxGetNetworkId", "IdxGetNetworkId", [] { return NetworkRecord::Instance().NetworkId(); }, idxResFailed,
      idxResFailed, ExceptionClass::kNone);
}
