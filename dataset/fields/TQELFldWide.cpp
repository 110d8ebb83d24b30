// TQELFld: wide text fields (TAFWideStr, TAFWideUpString, TAFWideDownString).
//
// FORMAT of a wide field of L bytes at position P:
//
//   with a header byte (FWideHdrField):
//     P        header byte: bits 0-1 the encoding actually used
//              (TDBHdrWideDataTyp: 0 UTF-16, 1 UTF-16 high byte first,
//              2 UTF-8, 3 8-bit), bit 2 packed (the record compressor's
//              tagged string of the encoded bytes), bit 3 the text was cut
//     P+1..    the data area, L - 1 bytes
//   without: the data area is all L bytes; the encoding is the configured
//   one, or, when the field writes byte-order marks, the mark at the start
//   of the area says it: EF BB BF UTF-8, FF FE UTF-16, FE FF UTF-16 high
//   byte first, no mark 8-bit text.
//
//   In the area: the byte-order mark (when the field writes them), the
//   text's bytes, then fill up to the area's end by the configured encoding
//   (whatever encoding the text took): wide memos 00 bytes; UTF-16 20 00
//   pairs, UTF-16 high byte first 00 20 pairs (an odd last byte is 20 or
//   00 respectively, never a message box);
//   UTF-8 and 8-bit 20 bytes.
//
// Writing tries, by the configured encoding:
//   UTF-16 (either order): the UTF-16 bytes when they fit; otherwise, when
//     the field optimises, UTF-8, then the packed UTF-8, then the packed
//     UTF-16, and last the UTF-16 bytes cut at the area's end.
//   UTF-8: the UTF-8 bytes, then packed, then cut.
//   8-bit: when the field optimises and a character has no Windows-1252
//     form, the text goes the UTF-16 way instead; otherwise the 8-bit bytes
//     ("?" for what has no 8-bit form), cut when too long.
//   Packing is tried only by fields that optimise and have a header byte.
// A text that had to be cut stays in the record and raises -1008
// "TQELFld.SetWideStringData[name]".
//
// Reading takes round(Size x bytes per character) bytes of the area less
// the mark, unpacks them when packed, drops trailing zero bytes (an odd
// UTF-16 remainder counts as a whole character), decodes and drops trailing
// blanks and zero characters. A field with a header byte that also writes
// marks has one in front of its data: the reader steps over it.
#include <cmath>
#include <cstring>
#include <string>

#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/WidePacking.h"

namespace {

constexpr uint8_t kHdrPacked = 0x04;
constexpr uint8_t kHdrCut = 0x08;

std::string Utf16Bytes(const String& text, bool highFirst) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lo = static_cast<char>(text[i] & 0xFF), hi = static_cast<char>(text[i] >> 8);
    bytes[2 * i] = highFirst ? hi : lo;
    bytes[2 * i + 1] = highFirst ? lo : hi;
  }
  return bytes;
}

String Utf16Text(const std::string& bytes, bool highFirst) {
  String text((bytes.size() + 1) / 2, u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]));
    const bool high = (i % 2 == 1) != highFirst;
    text[i / 2] = static_cast<char16_t>(text[i / 2] | (high ? b << 8 : b));
  }
  return text;
}

std::string_view Mark(TDBHdrWideDataTyp typ) {
  switch (typ) {
    case TWDTUTF16: return std::string_view("\xFF\xFE", 2);
    case TWDTUTF16R: return std::string_view("\xFE\xFF", 2);
    case TWDTUTF8: return std::string_view("\xEF\xBB\xBF", 3);
    case TWDTAnsi: return {};
  }
  return {};
}

bool StartsWith(const uint8_t* area, int32_t len, std::string_view mark) {
  return !mark.empty() && static_cast<size_t>(len) >= mark.size() && std::memcmp(area, mark.data(), mark.size()) == 0;
}

// What a write puts into the area.
struct Encoded {
  std::string bytes;
  TDBHdrWideDataTyp typ = TWDTUTF16;
  bool packed = false;
};

}  // namespace

int32_t TQELFld::WideReadBytes() const {
  const double bytes = std::nearbyint(FSize * FWideCharPerDblBytes);
  if (!std::isfinite(bytes) || bytes < 0) return 0;
  return bytes > FXQELLen ? FXQELLen : static_cast<int32_t>(bytes);
}

String TQELFld::GetWideStringData(const uint8_t* DBBuf) const {
  TestForOkPos();
  const uint8_t* area = DBBuf + FXQELPos;
  TDBHdrWideDataTyp typ = FWideDataTyp;
  bool packed = false;
  size_t mark = 0;
  if (FWideHdrField) {
    const uint8_t hdr = DBBuf[FQELPos];
    typ = static_cast<TDBHdrWideDataTyp>(hdr & 3);
    packed = (hdr & kHdrPacked) != 0;
    if (FWideWriteBom && StartsWith(area, FXQELLen, Mark(typ))) mark = Mark(typ).size();
  } else if (FWideWriteBom) {
    typ = TWDTAnsi;
    for (TDBHdrWideDataTyp t : {TWDTUTF8, TWDTUTF16, TWDTUTF16R})
      if (StartsWith(area, FXQELLen, Mark(t))) {
        typ = t;
        mark = Mark(t).size();
        break;
      }
  }
  const int32_t wanted = WideReadBytes() - static_cast<int32_t>(mark);
  const size_t count = std::min<size_t>(wanted > 0 ? static_cast<size_t>(wanted) : 0, FXQELLen - mark);
  std::string bytes(reinterpret_cast<const char*>(area + mark), count);
  if (packed) bytes = wide_packing::Unpack(bytes);
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();

  String text;
  switch (typ) {
    case TWDTUTF16: text = Utf16Text(bytes, false); break;
    case TWDTUTF16R: text = Utf16Text(bytes, true); break;
    case TWDTUTF8: text = Utf8ToUnicode(bytes); break;
    case TWDTAnsi: text = AnsiToUnicode(bytes); break;
  }
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\0')) text.pop_back();
  return text;
}

void TQELFld::SetWideStringData(uint8_t* DBBuf, const String& Value) const {
  TestForOkPos();
  String text = Value.empty() ? String(u" ") : Value;
  if (FQELTyp == TAFWideUpString) text = UpperCase(text);
  if (FQELTyp == TAFWideDownString) text = LowerCase(text);

  const size_t area = static_cast<size_t>(FXQELLen);
  const bool mayPack = FWideOptimize && FWideHdrField;
  auto markOf = [this](TDBHdrWideDataTyp t) { return FWideWriteBom ? Mark(t) : std::string_view(); };
  auto fits = [&](const Encoded& e) { return markOf(e.typ).size() + e.bytes.size() <= area; };
  // The packed form of the encoded bytes, when packing may be tried.
  auto packedOf = [&](const Encoded& e, Encoded& out) {
    std::string bytes;
    if (!mayPack || !wide_packing::Pack(e.bytes, bytes)) return false;
    out = Encoded{std::move(bytes), e.typ, true};
    return fits(out);
  };
  // The UTF-16 way (for UTF-16 fields, and for 8-bit text that cannot be
  // 8-bit): the bytes, or with optimising UTF-8, packed UTF-8, packed
  // UTF-16; else the UTF-16 bytes, to be cut.
  auto utf16Way = [&](TDBHdrWideDataTyp t) {
    const Encoded wide{Utf16Bytes(text, t == TWDTUTF16R), t};
    if (fits(wide) || !FWideOptimize) return wide;
    const Encoded utf8{UnicodeToUtf8(text), TWDTUTF8};
    Encoded packed;
    if (fits(utf8)) return utf8;
    if (packedOf(utf8, packed) || packedOf(wide, packed)) return packed;
    return wide;
  };

  Encoded chosen;
  switch (FWideDataTyp) {
    case TWDTUTF16:
    case TWDTUTF16R: chosen = utf16Way(FWideDataTyp); break;
    case TWDTUTF8: {
      chosen = Encoded{UnicodeToUtf8(text), TWDTUTF8};
      Encoded packed;
      if (!fits(chosen) && packedOf(chosen, packed)) chosen = packed;
      break;
    }
    case TWDTAnsi: {
      bool lossy = false;
      chosen = Encoded{UnicodeToAnsi(text, &lossy), TWDTAnsi};
      if (FWideOptimize && lossy) chosen = utf16Way(TWDTUTF16);
      break;
    }
  }

  // Mark, data (cut at the area's end), fill, header byte.
  uint8_t* p = DBBuf + FXQELPos;
  const std::string_view mark = markOf(chosen.typ);
  const size_t markLen = std::min(mark.size(), area);
  if (markLen > 0) std::memcpy(p, mark.data(), markLen);
  const size_t dataLen = std::min(chosen.bytes.size(), area - markLen);
  std::memcpy(p + markLen, chosen.bytes.data(), dataLen);
  const bool cut = dataLen < chosen.bytes.size();
  // k counts the fill bytes. An odd last byte of a UTF-16 fill continues
  // the pattern: 20 (a blank's low byte) low byte first, 00 high byte first.
  for (size_t i = markLen + dataLen, k = 0; i < area; ++i, ++k) {
    const bool blankByte = FWideDataTyp == TWDTUTF16R ? k % 2 == 1 : k % 2 == 0;
    if (FFieldType == ftWideMemo)
      p[i] = 0x00;
    else if (FWideDataTyp == TWDTUTF16 || FWideDataTyp == TWDTUTF16R)
      p[i] = blankByte ? 0x20 : 0x00;
    else
      p[i] = 0x20;
  }
  if (FWideHdrField)
    DBBuf[FQELPos] = static_cast<uint8_t>(chosen.typ | (chosen.packed ? kHdrPacked : 0) | (cut ? kHdrCut : 0));
  if (cut) RaiseQELDataSetError(kQELErrFldLen, u"TQELFld.SetWideStringData[" + FName + u"]");
}
