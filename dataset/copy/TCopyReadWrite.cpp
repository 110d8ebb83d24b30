/*
 * Implements the pass framing of a copy reader and the two stream ends. A multi-pass reader gets a
 * 4-byte little-endian size through DoRead, and Read then hands out at most that many bytes. The
 * stream forms move their TStream's position and size.
 */
#include "dataset/copy/TCopyReadWrite.h"

#include "core/base/Exception.h"

bool TCopyInputReader::NextPass() {
  uint8_t size[4] = {0, 0, 0, 0};
  int32_t got = 0;
  while (got < 4) {
    const int32_t n = DoRead(size + got, 4 - got);
    if (n <= 0) break;
    got += n;
  }
  // Example: the bytes 10 27 00 00 give 0x2710, that is 10000. The top byte is widened to unsigned
  // first, so a shift into the sign bit stays defined.
  FSizeOfPass = static_cast<int32_t>(size[0] | size[1] << 8 | size[2] << 16 | static_cast<uint32_t>(size[3]) << 24);
  FReadOfPass = 0;
  return got == 4;
}

bool TCopyInputReader::StartPass() {
  if (!FMultiPass) throw Exception(u"NoPassfile");
  return NextPass();
}

int32_t TCopyInputReader::Read(void* buffer, int32_t size) {
  if (!FMultiPass) return DoRead(buffer, size);
  const int32_t rest = FSizeOfPass - FReadOfPass;
  const int32_t wanted = size < rest ? size : rest;
  if (wanted <= 0) return 0;
  const int32_t got = DoRead(buffer, wanted);
  // Running out of input inside a pass is an error here, not the end of the copy.
  if (got < wanted) throw Exception(u"Wrong Passsize");
  FReadOfPass += got;
  return got;
}

void TCopyInputStream::Start() { FStream->SetPosition(0); }

int64_t TCopyInputStream::GetSize() { return FStream->Size(); }

int32_t TCopyInputStream::DoRead(void* buffer, int32_t size) {
  return size <= 0 ? 0 : static_cast<int32_t>(FStream->Read(buffer, size));
}

void TCopyOutputStream::Start() {
  FStream->SetSize(0);
  FStream->SetPosition(0);
}

int32_t TCopyOutputStream::Write(const void* buffer, int32_t size) {
  return size <= 0 ? 0 : static_cast<int32_t>(FStream->Write(buffer, size));
}
