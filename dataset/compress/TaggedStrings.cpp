// The class-level part of cQELDBCompressor: PK packing of a buffer and the
// tagged strings (format in cQELDBCompressor.h).
#include <cstring>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/strings/Bytes.h"
#include "dataset/compress/cPKCompClass.h"
#include "dataset/compress/cQELDBCompressor.h"
#include "dataset/errors/TQELDataSetException.h"

namespace {

// The largest output one packed byte can give: a longest copy (518 bytes)
// takes at least 22 bits, so a stream never unpacks to more than 189 times
// its size. Used to refuse a damaged unpacked length before allocating.
constexpr uint64_t kMaxExpansionPerByte = 189;

[[noreturn]] void RaiseComp(const char16_t* text) { RaiseQELDataSetError(kQELErrComp, text); }

}  // namespace

void cQELDBCompressor::DoPKCompress(void* buffer, uint32_t length, uint32_t& newLength) {
  cPKCompClass driver(buffer, 0, length);
  int32_t error = driver.DoCompress();
  if (error == cPKCompClass::kErrOutputFull || (error == 0 && driver.GetResultSize() >= length)) {
    newLength = length;  // does not pack: left as it is
    return;
  }
  if (error != 0) RaiseComp(u"DoPKCompress");
  newLength = driver.GetResultSize();
  std::memcpy(buffer, driver.GetResultBuf(), newLength);
}

void cQELDBCompressor::DoPKExpand(const void* packed, void* target, uint32_t unpackedLength, uint32_t packedLength) {
  uint32_t length = unpackedLength;
  if (!cPKCompClass::doPKExpand(packed, target, length, packedLength) || length != unpackedLength) {
    RaiseComp(u"DoPKExpand");
  }
}

AnsiString cQELDBCompressor::GetNonCompAnsiString(const AnsiString& text, bool pk) {
  std::vector<uint8_t> data(text.begin(), text.end());
  uint8_t tag = kTagPlain;
  if (pk && !data.empty()) {
    uint32_t packedLength = 0;
    std::vector<uint8_t> work = data;
    if (cPKCompClass::doPKCompress(work.data(), static_cast<uint32_t>(work.size()), packedLength) &&
        packedLength < work.size()) {
      work.resize(packedLength);
      data.swap(work);
      tag = kTagPK;
    }
  }
  if (data.size() > static_cast<size_t>(kMaxTaggedData)) {
    throw ERangeError(u"Tagged string longer than 65525 bytes in GetNonCompAnsiString");
  }
  AnsiString result(kTaggedHeadSize + data.size(), '\0');
  auto* head = reinterpret_cast<uint8_t*>(result.data());
  head[0] = 0;
  head[1] = 1;
  head[2] = 0;
  head[3] = tag;
  WriteLittleEndian(head + 4, static_cast<uint32_t>(data.size() + kTaggedHeadSize), 2);
  WriteLittleEndian(head + 6, static_cast<uint32_t>(text.size()), 4);
  if (!data.empty()) std::memcpy(head + kTaggedHeadSize, data.data(), data.size());
  return result;
}

bool cQELDBCompressor::GetIsNonCompAnsiString(const AnsiString& value) {
  return value.size() >= 11 && value[0] == 0 && value[1] == 1;
}

AnsiString cQELDBCompressor::ExtractNonCompAnsiString(const AnsiString& value) {
  if (value.size() < static_cast<size_t>(kTaggedHeadSize)) return value;
  const auto* head = reinterpret_cast<const uint8_t*>(value.data());
  bool tagged = head[0] == 0 && head[1] == 1 && head[2] == 0 && (head[3] == kTagPlain || head[3] == kTagPK);
  if (!tagged) return value;
  const uint32_t total = ReadLittleEndian(head + 4, 2);
  const int32_t unpacked = static_cast<int32_t>(ReadLittleEndian(head + 6, 4));
  // The lengths come from stored records: they must fit the bytes there are.
  if (total < static_cast<uint32_t>(kTaggedHeadSize) || total > value.size() || unpacked < 0) {
    RaiseComp(u"ExtractNonCompAnsiString");
  }
  const uint32_t dataLength = total - kTaggedHeadSize;
  const uint8_t* data = head + kTaggedHeadSize;
  if (head[3] == kTagPlain) {
    if (static_cast<uint32_t>(unpacked) > dataLength) RaiseComp(u"ExtractNonCompAnsiString");
    return AnsiString(reinterpret_cast<const char*>(data), static_cast<size_t>(unpacked));
  }
  if (unpacked == 0) return AnsiString();
  if (static_cast<uint64_t>(unpacked) > dataLength * kMaxExpansionPerByte) RaiseComp(u"ExtractNonCompAnsiString");
  AnsiString text(static_cast<size_t>(unpacked), '\0');
  DoPKExpand(data, text.data(), static_cast<uint32_t>(unpacked), dataLength);
  return text;
}
