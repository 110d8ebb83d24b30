#include "engine/cache/cCacheBudget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/env.h"

namespace {

constexpr int64_t kMebibyte = 1024 * 1024;

// Made on first use, freed by FreeProcess (library unload) after the tasks,
// whose caches leave it; never by a static destructor, which could run
// before theirs.
cCacheBudget* g_process = nullptr;

}  // namespace

cCacheBudget& cCacheBudget::Process() {
  if (g_process == nullptr)
    g_process = new cCacheBudget(LimitFromSetting(platform::EnvironmentValue("QEL_ENGINE_CACHE_MB").c_str()));
  return *g_process;
}

void cCacheBudget::FreeProcess() { delete std::exchange(g_process, nullptr); }

int64_t cCacheBudget::LimitFromSetting(const char* text) {
  if (text == nullptr || *text == '\0' || std::strlen(text) > 6) return kDefaultMebibytes * kMebibyte;
  int64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kDefaultMebibytes * kMebibyte;
    value = value * 10 + (*c - '0');
  }
  return value > kMaxMebibytes ? kDefaultMebibytes * kMebibyte : value * kMebibyte;
}

void cCacheBudget::SetLimit(int64_t bytes) {
  FLimit = bytes < 0 ? 0 : bytes;
  Balance();
}

void cCacheBudget::Join(cCacheHolder* holder) {
  if (std::find(FHolders.begin(), FHolders.end(), holder) == FHolders.end()) FHolders.push_back(holder);
}

void cCacheBudget::Leave(cCacheHolder* holder) { std::erase(FHolders, holder); }

int64_t cCacheBudget::HeldBytes() const {
  int64_t total = 0;
  for (const cCacheHolder* h : FHolders) total += h->HeldBytes();
  return total;
}

void cCacheBudget::Balance() {
  // A holder that gives back may add nothing, but a write-back on the way
  // must not start a second round.
  if (FBalancing) return;
  int64_t held = HeldBytes();
  if (held <= FLimit) return;
  FBalancing = true;
  const int64_t target = FLimit - FLimit / 16;
  std::vector<cCacheHolder*> order = FHolders;
  std::stable_sort(order.begin(), order.end(),
                   [](const cCacheHolder* a, const cCacheHolder* b) { return a->HeldBytes() > b->HeldBytes(); });
  for (cCacheHolder* h : order) {
    if (held <= target) break;
    held -= h->GiveBack(held - target);
  }
  FBalancing = false;
}
