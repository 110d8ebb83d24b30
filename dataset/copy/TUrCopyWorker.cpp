/*
 * DoCopy starts reader and writer, sizes the bar, and runs DoWork once or once per pass. DoWork
 * pulls chunks through ReadChunk, which advances the bar and turns a stop into a 0-byte read, and
 * pushes them through WriteChunk. FStopped is shared by these steps and is reset only at the start
 * of DoCopy.
 */
#include "dataset/copy/TUrCopyWorker.h"

#include <limits>
#include <vector>

namespace {

constexpr int32_t kChunkSize = 65536;

// Runs f and swallows what it raises: clean-up after a failure must not
// replace the failure.
template <typename F>
void Quietly(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

bool TUrCopyWorker::DoCopy() {
  FStopped = false;
  FReader->Start();
  bool writerStarted = false;
  bool barStarted = false;
  try {
    FWriter->Start();
    writerStarted = true;
    FWorkSize = FReader->GetSize();
    if (FProgress != nullptr) {
      // The bar takes 32-bit values, so a 5 GB work size is capped at 2147483647.
      const int64_t max = std::numeric_limits<int32_t>::max();
      FProgress->SetMax(static_cast<int32_t>(FWorkSize < max ? FWorkSize : max));
      FProgress->StartWork();
      barStarted = true;
    }
    if (!FReader->MultiPass()) {
      DoWork();
    } else {
      while (!FStopped && FReader->StartPass()) {
        DoStartPass();
        DoWork();
      }
    }
  } catch (...) {
    if (barStarted) Quietly([&] { FProgress->EndWork(); });
    if (writerStarted) Quietly([&] { FWriter->Finish(); });
    Quietly([&] { FReader->Done(); });
    throw;
  }
  if (barStarted) FProgress->EndWork();
  FWriter->Finish();
  FReader->Done();
  return !FStopped;
}

void TUrCopyWorker::DoStartPass() {
  if (FOnStartPass) FOnStartPass(this);
}

void TUrCopyWorker::DoWork() {
  std::vector<uint8_t> buffer(kChunkSize);
  for (;;) {
    const int32_t n = ReadChunk(buffer.data(), kChunkSize);
    // The loop ends at the input's end, at a stop, or at a write the writer took only in part.
    if (n <= 0 || !WriteChunk(buffer.data(), n)) return;
  }
}

int32_t TUrCopyWorker::ReadChunk(void* buffer, int32_t size) {
  if (FStopped) return 0;
  const int32_t n = FReader->Read(buffer, size);
  if (FProgress == nullptr) return n;
  if (n > 0) FProgress->IncPosByVal(n);
  // The bar is asked after each read, so a stop takes effect within one chunk, and the bytes of
  // that read are not passed on.
  if (!FProgress->DoTheWork()) {
    FStopped = true;
    return 0;
  }
  return n;
}

bool TUrCopyWorker::WriteChunk(const void* buffer, int32_t size) { return FWriter->Write(buffer, size) == size; }
