// The record part of cQELDBCompressor: choosing the kind, packing a record
// before it is written and unpacking it after it is read (format in
// cQELDBCompressor.h).
#include "dataset/compress/cQELDBCompressor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/logging/cScribo.h"
#include "core/logging/cScriboLogger.h"
#include "core/strings/Bytes.h"
#include "core/strings/TabText.h"
#include "core/text/codec.h"
#include "dataset/compress/PricePacking.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFlds.h"
#include "dataset/headers/cDBHdr.h"

namespace {

constexpr int32_t kSlack = 10;  // bytes behind the record in a packing target
constexpr int32_t kTabWidth = 8;
constexpr int32_t kMaxStored = 65535;

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(ReadLittleEndian(p, 2)); }

void WriteStored(uint8_t* record, int32_t stored) {
  if (stored > kMaxStored) throw ERangeError(u"Stored record length above 65535 in cQELDBCompressor.Compress");
  WriteLittleEndian(record, static_cast<uint32_t>(stored), 2);
}

[[noreturn]] void RaiseDamaged() { RaiseQELDataSetError(kQELErrComp, u"Expand"); }

// Where a tagged string starts in an area of len bytes (0 or 1), or -1 when
// the area holds none.
int32_t TaggedStart(const uint8_t* area, int32_t len) {
  if (len >= 8 && area[0] == 0 && area[1] == 1) return 0;
  if (len >= 3 && (area[0] & 0x04) != 0 && area[1] == 0 && area[2] == 1) return 1;
  return -1;
}

// The end of the tagged string at start (from the area's first byte), or -1
// when its head or its total length does not fit the len bytes of the area.
int32_t TaggedEnd(const uint8_t* area, int32_t len, int32_t start) {
  if (start + cQELDBCompressor::kTaggedHeadSize > len) return -1;
  int32_t total = ReadU16(area + start + 4);
  if (total < cQELDBCompressor::kTaggedHeadSize || start + total > len) return -1;
  return start + total;
}

}  // namespace

void cQELDBCompressor::DefineCompressArt(const String& name, const cDBHdr& header, char engineFileKind) {
  FName = name;
  header.GetCompPos(FCompPos, FCompLen);
  const int32_t fileType = header.FileTyp();
  switch (fileType) {
    case 0:
    case 1: FQELCompress = TACText; break;
    case 4:
      if (engineFileKind == 'V' || engineFileKind == 'W') {
        FQELCompress = TACText;
      } else {
        FQELCompress = TACNone;
        FCompPos = 0;
        FCompLen = 0;
      }
      break;
    default: FQELCompress = static_cast<TQELCompress>(fileType); break;
  }
}

bool cQELDBCompressor::IsCompressed() const { return FCompPos != 0 && FQELCompress != TACNone; }

bool cQELDBCompressor::Compress(const uint8_t* record, uint8_t* target, int32_t recLen, const TQELFlds* fields) {
  if (FCompPos == 0 || record == nullptr || target == nullptr || recLen < 2) return false;
  std::memmove(target, record, static_cast<size_t>(recLen));
  std::memset(target + recLen, 0, kSlack);
  int32_t stored = recLen;
  PackArea(target, recLen, fields, stored);
  WriteStored(target, stored);
  return true;
}

bool cQELDBCompressor::CompressExt(const uint8_t* record, std::vector<uint8_t>& target, int32_t recLen,
                                   const TQELFlds* fields, int32_t& length) {
  target.clear();
  length = 0;
  if (FCompPos == 0 || record == nullptr || recLen < 2) return false;
  target.resize(static_cast<size_t>(recLen) + kSlack);
  Compress(record, target.data(), recLen, fields);
  length = static_cast<int32_t>(target.size());
  return true;
}

// Packs the area of target by kind; stored receives S (left at recLen
// when the area stays unpacked).
void cQELDBCompressor::PackArea(uint8_t* target, int32_t recLen, const TQELFlds* fields, int32_t& stored) {
  const int32_t pos = FCompPos;
  const int32_t len = FCompLen;
  if (pos < 2 || len <= 0 || pos > recLen - len) return;  // no area inside the record
  if (pos + len < recLen) {
    WarnFieldsBehindArea(recLen);
    return;
  }
  uint8_t* area = target + pos;
  int32_t packed = len;
  switch (FQELCompress) {
    case TACPKWare: {
      uint32_t newLength = 0;
      DoPKCompress(area, static_cast<uint32_t>(len), newLength);
      packed = static_cast<int32_t>(newLength);
      break;
    }
    case TACKGPreis: {
      if (fields == nullptr) RaiseQELDataSetError(kQELErrComp, u"Compress");
      uint8_t scratch[kMaxPackedPrices];
      packed = PackPrices(target, *fields, scratch);
      if (packed < len) std::memcpy(area, scratch, static_cast<size_t>(packed));
      break;
    }
    default: packed = PackText(target); break;
  }
  if (packed < len) stored = recLen - len + packed;
}

// The text kind; answers the packed length of the area (len: not packed).
int32_t cQELDBCompressor::PackText(uint8_t* target) const {
  const int32_t len = FCompLen;
  uint8_t* area = target + FCompPos;
  const int32_t tagStart = TaggedStart(area, len);
  if (tagStart >= 0) {
    // A tagged string whose length does not fit the area is stored as it
    // is: cutting it there would lose bytes of its neighbours.
    int32_t end = TaggedEnd(area, len, tagStart);
    return end < 0 ? len : end;
  }
  if (len < 3 && area[len - 1] != 0) return len;  // a short area counts as full
  int32_t used = len;
  while (used > 0 && (area[used - 1] == ' ' || area[used - 1] == 0)) --used;
  if (used == len) return len;
  if (used == 0) return 0;
  int32_t folded = used;
  TabTextCompress(area, used, folded, kTabWidth);
  std::memset(area + folded, 0, static_cast<size_t>(len - folded));
  return folded;
}

void cQELDBCompressor::Expand(uint8_t* record, const TQELFlds* fields, int32_t recLen) {
  if (FCompPos == 0 || record == nullptr || recLen < 2) return;
  const int32_t pos = FCompPos;
  const int32_t len = FCompLen;
  const int32_t stored = ReadU16(record);
  if (stored == recLen || stored < pos) return;
  if (stored > recLen || len <= 0 || pos > recLen - len) RaiseDamaged();
  std::memset(record + stored, 0, static_cast<size_t>(recLen - stored));
  uint8_t* area = record + pos;
  switch (FQELCompress) {
    case TACPKWare: {
      const int32_t packedLength = stored - pos;
      if (packedLength >= len) RaiseQELDataSetError(kQELErrComp, u"DoPKExpand");
      // The area unpacks over its own packed bytes: explode from a copy.
      std::vector<uint8_t> packed(area, area + packedLength);
      DoPKExpand(packed.data(), area, static_cast<uint32_t>(len), static_cast<uint32_t>(packedLength));
      break;
    }
    case TACKGPreis: {
      if (fields == nullptr) RaiseDamaged();
      if (pos > recLen - kPriceAreaSize) RaiseDamaged();
      const int32_t workSize = std::max(recLen, kPriceWorkStart + kPriceAreaSize);
      std::vector<uint8_t> work(static_cast<size_t>(workSize), 0);
      try {
        UnpackPrices(area, stored - pos, *fields, work.data());
      } catch (const ERangeError&) {
        RaiseDamaged();
      }
      std::memcpy(area, work.data() + kPriceWorkStart, kPriceAreaSize);
      break;
    }
    default: ExpandText(record, recLen, stored); break;
  }
}

void cQELDBCompressor::ExpandText(uint8_t* record, int32_t recLen, int32_t stored) const {
  const int32_t pos = FCompPos;
  const int32_t len = FCompLen;
  uint8_t* area = record + pos;
  if (stored <= pos) {
    std::memset(area, 0, static_cast<size_t>(len));
    return;
  }
  const int32_t tagStart = TaggedStart(area, len);
  if (tagStart >= 0) {
    if (TaggedEnd(area, len, tagStart) < 0) RaiseDamaged();
    return;
  }
  // Expanded in place up to the end of the record; a text that would grow
  // beyond it (lone line feeds become CR LF) is cut there.
  const int32_t room = recLen - pos;
  int32_t expanded = 0;
  if (TabTextExpand(area, stored - pos, expanded, kTabWidth, true, room) == nullptr) {
    std::string text(reinterpret_cast<const char*>(area), static_cast<size_t>(stored - pos));
    TabTextExpand(text, kTabWidth, true);
    expanded = room;
    std::memcpy(area, text.data(), static_cast<size_t>(room));
  }
  if (expanded < len) std::memset(area + expanded, 0, static_cast<size_t>(len - expanded));
}

void cQELDBCompressor::WarnFieldsBehindArea(int32_t recLen) {
  if (FWarnedFieldsBehind) return;
  FWarnedFieldsBehind = true;
  cScribo* scribo = cScribo::GetScribo();
  if (scribo == nullptr) return;
  scribo->GetLogger(u"qel.dataset.compress")
      ->warn(u"Datei " + FName + u": hinter dem gepackten Bereich (Position " +
             AsciiToUnicode(std::to_string(FCompPos)) + u", Länge " + AsciiToUnicode(std::to_string(FCompLen)) +
             u") liegen Felder bis " + AsciiToUnicode(std::to_string(recLen)) +
             u"; die Sätze werden ungepackt gespeichert");
}
