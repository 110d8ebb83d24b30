/*
 * Reads and writes a text file with one record per line, on top of DataFileObj's record buffer.
 * LineReader pulls 64 KiB blocks from a handle and splits them at LF. ReadNext copies each line,
 * cut to kMaxLine bytes and zero-terminated, into the record buffer. Write sends that buffer up to
 * its first zero byte, plus CR LF. OpenFile fixes the direction once in FForWriting, and each
 * operation in the wrong direction fails with its own error. GetRecCount counts lines through a
 * handle and reader of its own, so FReader's position is left alone.
 */
#include "patcher/records/TextFileObj.h"

#include <algorithm>
#include <cstring>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "platform/shared_folder.h"
#include "platform/win/win_error.h"

// ---- LineReader -------------------------------------------------------------

bool TextFileObj::LineReader::fill() {
  // Position and size are cleared first, so a failed read leaves an empty buffer; a zero-byte read
  // counts as the end and latches FEnd, so ReadFile is not called again.
  FPosition = 0;
  FSize = 0;
  uint32_t got = 0;
  if (!platform::ReadFile(FHandle, FBuffer.data(), static_cast<uint32_t>(FBuffer.size()), &got) || got == 0) {
    FEnd = true;
    return false;
  }
  FSize = got;
  return true;
}

bool TextFileObj::LineReader::atEnd() { return FEnd || (FPosition >= FSize && !fill()); }

bool TextFileObj::LineReader::next(AnsiString* line) {
  line->clear();
  // At the end before anything is read, the answer is false with the line left empty.
  if (atEnd()) return false;
  for (;;) {
    const char* start = FBuffer.data() + FPosition;
    const char* end = FBuffer.data() + FSize;
    // A line split across blocks is appended piece by piece: "ab" ending one block and "c\n"
    // starting the next give "abc".
    const char* lf = std::find(start, end, '\n');
    line->append(start, lf);
    FPosition = static_cast<size_t>(lf - FBuffer.data());
    if (lf != end) {
      ++FPosition;
      break;
    }
    // A last line without LF is still answered true; the following call then answers false.
    if (!fill()) break;
  }
  // Only one CR right before the end is dropped: "a\r\r\n" gives "a\r".
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// ---- TextFileObj --------------------------------------------------------------

TextFileObj::TextFileObj() : DataFileObj(kMaxLine) {}

TextFileObj::~TextFileObj() {
  try {
    Done();
  } catch (...) {
    // A destructor must not raise; Close explicitly to see its errors.
  }
}

bool TextFileObj::PrepareRecords() {
  FRecCount = 0;
  FBytesRead = 0;
  // The extra byte holds the terminator ReadNext writes at index n, where n is at most 255.
  if (!AllocateRecordBuffer(kMaxLine + 1)) {
    FLastError = kErrNoMemory;
    return false;
  }
  return true;
}

bool TextFileObj::OpenFile(const String& name, bool create) {
  FForWriting = create;
  if (!OpenHandle(name, create ? platform::kGenericWrite : platform::kGenericRead,
                  create ? platform::kCreateAlways : platform::kOpenExisting))
    return false;
  FReader = std::make_unique<LineReader>(FFile);
  return true;
}

bool TextFileObj::CloseFile() {
  // Closing a file that is not open is not an error in itself; the stored error decides the
  // answer.
  if (!FIsOpen) return FLastError == 0;
  FReader.reset();
  // An earlier error is kept; the Windows error is recorded only when none was set before.
  if (!CloseHandleOnly() && FLastError == 0) FLastError = static_cast<int32_t>(platform::GetLastError());
  return FLastError == 0;
}

int32_t TextFileObj::GetDataLength() const {
  const uint8_t* record = RecordBuffer();
  if (record == nullptr) return 0;
  // The scan stops at kMaxLine, so a buffer without a zero byte gives 255.
  return static_cast<int32_t>(std::find(record, record + kMaxLine, 0) - record);
}

bool TextFileObj::ReadFirst() {
  // Closing and reopening restarts reading at the start of the file.
  if (IsOpen()) Close();
  return Open(FFileName) && ReadNext();
}

bool TextFileObj::ReadNext() {
  if (!CheckState(Need::kOpen)) return false;
  AnsiString line;
  if (FForWriting) {
    FLastError = kErrNotOpenForInput;
    return false;
  }
  if (!FReader->next(&line)) {
    FLastError = kErrEndOfText;
    return false;
  }
  // Longer lines are cut, and the rest of the line is not served as a record: a 300-byte line
  // gives 255 bytes, and the next read starts on the following line.
  const size_t n = std::min(line.size(), static_cast<size_t>(kMaxLine));
  std::memcpy(RecordBuffer(), line.data(), n);
  RecordBuffer()[n] = 0;
  FBytesRead = static_cast<int32_t>(n);
  ++FRecCount;
  return true;
}

bool TextFileObj::Write() {
  bool ok = CheckState(Need::kOpen);
  if (ok && !FForWriting) {
    FLastError = kErrNotOpenForOutput;
    ok = false;
  }
  if (ok) {
    AnsiString line(reinterpret_cast<const char*>(RecordBuffer()), static_cast<size_t>(GetDataLength()));
    if (FLineEnd) line += "\r\n";
    uint32_t written = 0;
    // A partial write counts as failure, and FRecCount is not advanced.
    if (!platform::WriteFile(FFile, line.data(), static_cast<uint32_t>(line.size()), &written) ||
        written < line.size()) {
      FLastError = kErrShortRecord;
      ok = false;
    } else {
      ++FRecCount;
    }
  }
  if (!ok && FExceptions) throw QEL_Exception(u"Fatal: Error on write DataFileObj.Write " + FFileName);
  return ok;
}

int32_t TextFileObj::GetRecCount() {
  // Read and write sharing lets this work while the file is open here; a file that cannot be
  // opened counts 0.
  platform::FileHandle handle =
      platform::OpenFileInFolder(UnicodeToUtf8(FFileName), platform::kGenericRead,
                                 platform::kFileShareRead | platform::kFileShareWrite, platform::kOpenExisting,
                                 platform::kFileAttributeNormal);
  if (handle == platform::kInvalidFileHandle) return 0;
  LineReader reader(handle);
  AnsiString line;
  int32_t count = 0;
  while (reader.next(&line)) ++count;
  platform::CloseHandle(handle);
  return count;
}
