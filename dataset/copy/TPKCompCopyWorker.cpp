/*
 * Drives DCL implode and explode through the copy worker. The library pulls input through the Read
 * callback, which goes through the worker's ReadChunk and so through the progress bar and its
 * stop. It pushes output through Write, which goes to the worker's writer. Run builds a worker
 * over the input and a memory stream and checks the library's result; only then does it replace
 * the output with the memory stream's bytes.
 */
#include "dataset/copy/TPKCompCopyWorker.h"

#include <memory>
#include <vector>

#include "core/strings/Conversions.h"
#include "dataset/errors/TQELDataSetException.h"
#include "platform/codec/pkware_dcl.h"

namespace {

constexpr uint32_t kDictionarySize = 4096;
constexpr int64_t kCopyBlock = 1048576;

}  // namespace

// The library calls back through these with the worker as its caller value.
struct TPKCompCopyWorkerCallbacks {
  static uint32_t Read(uint8_t* buffer, uint32_t size, void* caller) {
    const int32_t n = static_cast<TPKCompCopyWorker*>(caller)->ReadChunk(buffer, static_cast<int32_t>(size));
    // A negative count never reaches the library; 0 stands for both the input's end and a stop
    // through the bar.
    return n > 0 ? static_cast<uint32_t>(n) : 0;
  }
  static bool Write(const uint8_t* data, uint32_t size, void* caller) {
    return static_cast<TPKCompCopyWorker*>(caller)->WriteChunk(data, static_cast<int32_t>(size));
  }
};

void TPKCompCopyWorker::DoWork() {
  using Callbacks = TPKCompCopyWorkerCallbacks;
  FLastError = FCompress ? platform::dcl::Implode(Callbacks::Read, Callbacks::Write, platform::dcl::kBinary, this,
                                                  kDictionarySize)
                         : platform::dcl::Explode(Callbacks::Read, Callbacks::Write, this);
}

void TPKCompCopyWorker::Run(bool compress, TStream& input, TStream& output, const char16_t* what) {
  // The result goes to a memory stream first, so that a failure leaves the
  // output (which may be the input itself) untouched.
  TMemoryStream result;
  TPKCompCopyWorker worker;
  worker.SetCompress(compress);
  worker.SetReader(std::make_unique<TCopyInputStream>(&input));
  worker.SetWriter(std::make_unique<TCopyOutputStream>(&result));
  worker.DoCopy();
  if (worker.LastError() != platform::dcl::kOk)
    RaiseQELDataSetError(kQELErrComp, String(what) + u": Fehler " + IntToString(worker.LastError()));
  output.SetSize(0);
  output.SetPosition(0);
  result.SetPosition(0);
  // The result is copied in blocks of at most 1 MiB: a 2.5 MiB result goes as blocks of 1, 1 and
  // 0.5 MiB.
  for (int64_t done = 0; done < result.Size(); done += kCopyBlock) {
    const int64_t n = result.Size() - done < kCopyBlock ? result.Size() - done : kCopyBlock;
    output.WriteBuffer(result.Memory() + done, n);
  }
}

void TPKCompCopyWorker::CompressStream(TStream& input, TStream& output) { Run(true, input, output, u"CompressStream"); }

void TPKCompCopyWorker::ExpandStream(TStream& input, TStream& output) { Run(false, input, output, u"ExpandStream"); }
