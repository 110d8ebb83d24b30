#include "engine/locking/cGenerationMark.h"

#include <atomic>

#include "platform/win/win_error.h"

namespace {

constexpr uint32_t kMarkSize = 8;
constexpr const char* kName = "QELVornixsGen";

}  // namespace

bool cGenerationMark::HoldPlace(const std::string& path, const platform::FileIdentity& file, std::string* refusal) {
  FPlaceRefused = !FPlace.Hold(path, file, refusal);
  return !FPlaceRefused;
}

void cGenerationMark::ReleasePlace() {
  FPlace.Release();
  FPlaceRefused = false;
}

bool cGenerationMark::Open(const platform::FileIdentity& file, int64_t group) {
  if (FMap != nullptr) return true;
  if (FPlaceRefused) {
    platform::SetLastError(platform::kErrorAccessDenied);
    return false;
  }
  try {
    FMap = std::make_unique<cFileMap>(-1, kMarkSize, kName, platform::FileObjectScope(file, group));
  } catch (const EFileMap&) {
    return false;  // the last error is the platform's
  }
  return true;
}

uint64_t cGenerationMark::Load() const { return std::atomic_ref<uint64_t>(*Word()).load(); }

uint64_t cGenerationMark::Step() { return std::atomic_ref<uint64_t>(*Word()).fetch_add(1); }

std::string cGenerationMark::ObjectName(const platform::MachineObjectScope& scope) {
  return platform::MachineObjectName(std::string("QELMap_") + kName, scope);
}
