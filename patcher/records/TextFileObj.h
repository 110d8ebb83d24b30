// A text file with one record per line (the patcher's file kind aftText).
//
// Lines are 8-bit Windows-1252 text, kept as they are. Reading: a line ends
// at LF, a CR before it is dropped (so CR LF and a lone LF both end a line);
// the line is cut to 255 bytes and stored zero-terminated in the record
// buffer (255 bytes and the terminator); at the end of the file a read sets
// -6. Writing: the record buffer up to its first zero byte (at most 255
// bytes) and CR LF (without CR LF when the line-end flag is off); no OEM
// conversion. Both count records.
//
// Open opens an existing file for reading only (writes then fail with the
// I/O error 105, as writing to a text file opened for reading does); Create
// creates or empties one for writing. The file is held with read and write
// sharing. GetRecCount reads the whole file through a handle of its own and
// counts its lines. Burst mode and command queue have no effect on lines.
#pragma once

#include <cstdint>
#include <vector>

#include "patcher/records/DataFileObj.h"

class TextFileObj : public DataFileObj {
 public:
  static constexpr int32_t kMaxLine = 255;
  // The I/O error of a write to a file opened for reading.
  static constexpr int32_t kErrNotOpenForOutput = 105;
  // The I/O error of a read from a file created for writing.
  static constexpr int32_t kErrNotOpenForInput = 104;

  TextFileObj();
  ~TextFileObj() override;

  int32_t GetRecLength() const override { return kMaxLine; }
  // The length of the text in the record buffer up to its first zero byte.
  int32_t GetDataLength() const override;
  int32_t FileKind() const override { return rfkText; }
  bool Write() override;
  // Closes when open, opens with the stored name, then ReadNext.
  bool ReadFirst() override;
  bool ReadNext() override;
  int32_t GetRecCount() override;
  bool StartBurstMode() override { return FLastError == 0; }
  bool EndBurstMode() override { return FLastError == 0; }
  bool StartCommandQueue() override { return FLastError == 0; }
  bool EndCommandQueue() override { return FLastError == 0; }

  bool OpenFile(const String& name, bool create) override;
  bool CloseFile() override;

  bool LineEnd() const { return FLineEnd; }
  void SetLineEnd(bool value) { FLineEnd = value; }

  // Reads lines from a platform handle through a buffer of its own.
  class LineReader {
   public:
    explicit LineReader(platform::FileHandle handle) : FHandle(handle) {}
    // The next line without its end; false at the end of the file (or when
    // reading fails, with the Windows error as last error).
    bool next(AnsiString* line);
    bool atEnd();

   private:
    bool fill();

    platform::FileHandle FHandle;
    std::vector<char> FBuffer = std::vector<char>(65536);
    size_t FPosition = 0;
    size_t FSize = 0;
    bool FEnd = false;
  };

 protected:
  bool PrepareRecords() override;

 private:
  bool FLineEnd = true;
  bool FForWriting = false;
  std::unique_ptr<LineReader> FReader;
};
