#include "platform/module_end.h"

#include <mutex>

namespace platform {

namespace {

// Constructed (and its destructor registered) before every static object of
// the module without a priority, so it is destroyed after all of them; the
// file handle table (priority 101) outlives it.
class ModuleEnd {
 public:
  constexpr ModuleEnd() = default;
  ~ModuleEnd() {
    for (int i = count_; i-- > 0;) releases_[i]();
  }
  ModuleEnd(const ModuleEnd&) = delete;
  ModuleEnd& operator=(const ModuleEnd&) = delete;

  void Add(void (*release)()) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ < kMax) releases_[count_++] = release;
  }

 private:
  static constexpr int kMax = 16;
  std::mutex mutex_;
  void (*releases_[kMax])() = {};
  int count_ = 0;
};

__attribute__((init_priority(102))) ModuleEnd g_module_end;

}  // namespace

void AtModuleEnd(void (*release)()) { g_module_end.Add(release); }

}  // namespace platform
