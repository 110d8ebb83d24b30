// A byte stream over a file of the file layer (cWin32File): Windows share
// modes, no retry period. Failures raise the EWin32File classes.
#pragma once

#include <memory>

#include "core/files/cWin32File.h"
#include "core/streams/TStream.h"

class TFileStream : public TStream {
 public:
  // Opens an existing file for reading with the share mode
  // (platform::kFileShareRead | ...). A missing file raises EWin32FileOpen
  // with error 2 (or 3 for a missing folder).
  static std::unique_ptr<TFileStream> OpenRead(const String& FileName, uint32_t ShareMode);
  // Creates the file, or empties an existing one, for writing; no sharing.
  static std::unique_ptr<TFileStream> Create(const String& FileName);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FFile.FileSize64(); }
  void SetSize(int64_t size) override;

  const String& FileName() const { return FFile.FileName(); }

 private:
  TFileStream() = default;
  cWin32File FFile;
};
