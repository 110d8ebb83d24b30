// The copy worker that packs or unpacks on the way, with the PKWARE Data
// Compression Library's implode and explode (platform/codec/pkware_dcl.h; binary
// literals, 4096-byte dictionary: every packed stream starts 00 06). The
// table's blob streams store their blobs through it.
#pragma once

#include <cstdint>

#include "core/streams/TStream.h"
#include "dataset/copy/TUrCopyWorker.h"

class TPKCompCopyWorker : public TUrCopyWorker {
 public:
  // Packs (implode) when on, unpacks (explode) when off.
  bool Compress() const { return FCompress; }
  void SetCompress(bool value) { FCompress = value; }
  // The library's result of the last run (0 success; see pkware_dcl.h).
  int32_t LastError() const { return FLastError; }

  // The whole input, read from its start, packed into (or unpacked into)
  // the output, which is then truncated to the result. Input and output may
  // be the same stream. The library's result is checked before the output is
  // touched: a failure (damaged packed data, a run the writer cut short)
  // raises TQELCompError (-1014) and leaves the output, and thus a shared
  // stream, with its bytes. The output's position ends behind the result.
  static void CompressStream(TStream& input, TStream& output);
  static void ExpandStream(TStream& input, TStream& output);

 protected:
  // Implode or explode with the chunk read and the writer's Write; the
  // result is kept in LastError.
  void DoWork() override;

 private:
  friend struct TPKCompCopyWorkerCallbacks;
  static void Run(bool compress, TStream& input, TStream& output, const char16_t* what);

  bool FCompress = true;
  int32_t FLastError = 0;
};
