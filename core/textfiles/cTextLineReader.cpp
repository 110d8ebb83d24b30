/*
 * Splits a stream into lines without holding the whole text. The constructor fills the buffer
 * until it has three bytes or the stream ends, detects a byte-order mark and sets the code-unit
 * width and byte order. haveUnit refills on demand and drops consumed bytes. readLnString scans
 * code units for CR and LF, gathers a line's raw bytes across refills and decodes them once at the
 * end with the chosen encoding.
 */
#include "core/textfiles/cTextLineReader.h"

#include <cstdint>

namespace {

constexpr size_t kBlockSize = 65536;
// UTF-8's three-byte mark is the longest of the marks detected.
constexpr size_t kLongestPreamble = 3;

}  // namespace

cTextLineReader::cTextLineReader(TStream& stream) : FStream(stream) {
  while (FBuf.size() < kLongestPreamble && !FStreamEnd) {
    const size_t have = FBuf.size();
    FBuf.resize(kBlockSize);
    const int64_t n = FStream.Read(FBuf.data() + have, static_cast<int64_t>(kBlockSize - have));
    // A Read result of zero or less counts as no bytes and marks the stream as ended.
    FBuf.resize(have + static_cast<size_t>(n > 0 ? n : 0));
    FStreamEnd = n <= 0;
  }
  size_t preamble = 0;
  const TEncoding* found =
      TEncoding::DetectByPreamble(reinterpret_cast<const uint8_t*>(FBuf.data()), FBuf.size(), &preamble);
  if (found == nullptr) return;
  FEncoding = found;
  FPos = preamble;
  FUnit = found == TEncoding::UTF8() ? 1 : 2;
  FBigEndian = found == TEncoding::BigEndianUnicode();
}

bool cTextLineReader::haveUnit() {
  while (FBuf.size() - FPos < FUnit && !FStreamEnd) {
    // Dropping consumed bytes keeps the buffer at one block plus at most part of a unit.
    FBuf.erase(0, FPos);  // at most a part of one unit is left
    FPos = 0;
    const size_t have = FBuf.size();
    FBuf.resize(have + kBlockSize);
    const int64_t n = FStream.Read(FBuf.data() + have, static_cast<int64_t>(kBlockSize));
    FBuf.resize(have + static_cast<size_t>(n > 0 ? n : 0));
    FStreamEnd = n <= 0;
  }
  return FBuf.size() - FPos >= FUnit;
}

char16_t cTextLineReader::unitAt(size_t pos) const {
  const auto a = static_cast<uint8_t>(FBuf[pos]);
  if (FUnit == 1) return a;
  const auto b = static_cast<uint8_t>(FBuf[pos + 1]);
  return FBigEndian ? static_cast<char16_t>(a << 8 | b) : static_cast<char16_t>(b << 8 | a);
}

bool cTextLineReader::eof() { return !haveUnit(); }

String cTextLineReader::readLnString() {
  std::string line;  // the line's bytes
  while (haveUnit()) {
    // whole ends at the last complete unit; e.g. UTF-16 with FPos 0 and 7 bytes gives 6, leaving
    // the odd byte for the next refill.
    const size_t whole = FBuf.size() - (FBuf.size() - FPos) % FUnit;
    size_t end = FPos;
    while (end < whole && unitAt(end) != u'\n' && unitAt(end) != u'\r') end += FUnit;
    line.append(FBuf, FPos, end - FPos);
    FPos = end;
    // The partial line stays in line and the loop refills; at the stream's end haveUnit fails and
    // the line is returned as it is.
    if (end == whole) continue;  // no line end in the buffer yet
    const char16_t lineEnd = unitAt(FPos);
    FPos += FUnit;
    // haveUnit may refill here, so a CR at the end of one block still pairs with an LF at the
    // start of the next.
    if (lineEnd == u'\r' && haveUnit() && unitAt(FPos) == u'\n') FPos += FUnit;
    break;
  }
  return FEncoding->GetString(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}
