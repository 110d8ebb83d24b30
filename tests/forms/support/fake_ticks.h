// The progress bar's clock (TQELImportHandler's tick count), stepped by
// hand: while a ScopedFakeTicks lives, the bars read g_now.
#pragma once

#include <cstdint>

#include "forms/TQELImportHandler.h"

namespace formstest {

inline uint32_t g_now = 0;
inline uint32_t FakeTicks() { return g_now; }

class ScopedFakeTicks {
 public:
  explicit ScopedFakeTicks(uint32_t start) : previous_(TQELImportHandler::SetTickCountFunc(&FakeTicks)) {
    g_now = start;
  }
  ~ScopedFakeTicks() { TQELImportHandler::SetTickCountFunc(previous_); }

 private:
  TQELImportHandler::TTickCountFunc previous_;
};

}  // namespace formstest
