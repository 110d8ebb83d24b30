// Record compression: the packed area of stored records, and the tagged
// strings that fields keep inside records. The stored bytes are read and
// written by the family's other programs too.
//
// Stored record (record length R, the area at P of length L, from the
// database header; little-endian)
//   bytes 0-1       stored length S (unsigned 16-bit): S = R means not packed
//   bytes 2..P-1    fields, as they are
//   bytes P..S-1    the packed area
// A packed area always ends the record (P + L = R): with fields behind the
// area a record is stored unpacked (S = R), since unpacking zeroes
// everything from S to R - 1.
//
// Packing kinds (TQELCompress, chosen by the header's file type)
//   text       trailing blanks and zero bytes cut, runs of blanks folded
//              into tabs (core/strings/TabText.h, tab width 8); an empty
//              area gives S = P, a full one S = R. An area that holds a
//              tagged string (it starts with 00 01 and L >= 8, or its first
//              byte has bit 0x04 and the next two are 00 01: the wide field's
//              header byte) is cut behind that string.
//   PK         the area imploded (binary, 4096-byte dictionary); an area that
//              does not pack below L bytes is stored unpacked.
//   price      the area's values by presence mask (CompDtaClass,
//              PricePacking.h); stored unpacked when that is not shorter.
// Unpacking zeroes bytes S to R - 1 first, so a text area comes back with
// zero bytes in place of its trailing blanks, tabs as blanks and a lone LF
// as CR LF.
//
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/text.h"

class TQELFlds;
class cDBHdr;

// Packing kinds. The header's file type is kept as it is, so a value above
// TACTextIfCompFile can occur; it packs as text.
enum TQELCompress : int32_t {
  TACNone = 0,
  TACText = 1,
  TACPKWare = 2,
  TACKGPreis = 3,
  TACTextIfCompFile = 4,
};

class cQELDBCompressor {
 public:
  cQELDBCompressor() = default;

  // The area and the kind from the header: position and length from its
  // compressed area; file type 0 and 1 give TACText, 4 TACText on engine
  // files of kind "V" or "W" and otherwise TACNone with position and length
  // 0, any other value that kind (2 PK, 3 price, others pack as text). The
  // name only names the file in log lines.
  void DefineCompressArt(const String& name, const cDBHdr& header, char engineFileKind);
  // The position is not 0 and the kind is not TACNone.
  bool IsCompressed() const;

  int32_t CompPos() const { return FCompPos; }
  int32_t CompLen() const { return FCompLen; }
  TQELCompress QELCompress() const { return FQELCompress; }
  void SetCompArea(int32_t pos, int32_t len) {
    FCompPos = pos;
    FCompLen = len;
  }
  void SetQELCompress(TQELCompress kind) { FQELCompress = kind; }

  // Packs the record (recLen bytes) into target, which holds recLen + 10
  // bytes: the record is copied, the 10 bytes behind it zeroed, the area
  // packed by kind and S written into bytes 0-1. Answers false (target
  // untouched) without position or record. Raises ERangeError when S would
  // pass 65535, TQELCompError -1014 "DoPKCompress" when the PK library
  // fails otherwise than by not packing, and the field errors of the price
  // values (fields: the table's layout; only the price kind reads it).
  bool Compress(const uint8_t* record, uint8_t* target, int32_t recLen, const TQELFlds* fields);
  // As Compress into a new buffer of recLen + 10 bytes; length is that
  // buffer's size (0 and the buffer empty when the answer is false).
  bool CompressExt(const uint8_t* record, std::vector<uint8_t>& target, int32_t recLen, const TQELFlds* fields,
                   int32_t& length);
  // Unpacks a stored record in place (recLen bytes). Nothing happens
  // without position or record, or when S equals recLen or is below the
  // position. Stored bytes that do not make sense (S above recLen, the area
  // outside the record, PK data that does not unpack to L bytes, a tagged
  // string passing the area, price data passing its bytes or a price area
  // passing the record) raise TQELCompError -1014 ("DoPKExpand" for PK
  // data, "Expand" otherwise); nothing outside the record is touched.
  void Expand(uint8_t* record, const TQELFlds* fields, int32_t recLen);

  // The tags and the size of the tagged string's head.
  static constexpr uint8_t kTagPlain = 1;
  static constexpr uint8_t kTagPK = 2;
  static constexpr int32_t kTaggedHeadSize = 10;
  static constexpr int32_t kMaxTaggedData = 65535 - kTaggedHeadSize;

  // Implodes length bytes of buffer in place. When the packed form is
  // shorter than length it replaces the buffer's start and newLength is its
  // size; otherwise the buffer is unchanged and newLength = length (the
  // data does not pack). Any other failure of the library raises
  // TQELCompError -1014 "DoPKCompress".
  static void DoPKCompress(void* buffer, uint32_t length, uint32_t& newLength);
  // Explodes packedLength bytes into exactly unpackedLength bytes at target
  // (target must not overlap packed). Anything else (damaged data, another
  // length) raises TQELCompError -1014 "DoPKExpand"; target may then hold
  // part of the result.
  static void DoPKExpand(const void* packed, void* target, uint32_t unpackedLength, uint32_t packedLength);

  // The tagged string of the text: PK-packed when pk is set and the packed
  // form is shorter than the text (an implode failure counts as no gain),
  // plain otherwise. ERangeError when the data would pass 65525 bytes.
  static AnsiString GetNonCompAnsiString(const AnsiString& text, bool pk);
  // The value is 11 bytes or longer and starts with 00 01.
  static bool GetIsNonCompAnsiString(const AnsiString& value);
  // The text of a tagged string (either tag; the head may be followed by
  // more bytes than its total length); any other value is answered as it
  // is. A tagged string whose lengths do not fit its bytes, or whose packed
  // data does not unpack to its unpacked length, raises TQELCompError -1014
  // ("ExtractNonCompAnsiString" or "DoPKExpand").
  static AnsiString ExtractNonCompAnsiString(const AnsiString& value);

 private:
  void PackArea(uint8_t* target, int32_t recLen, const TQELFlds* fields, int32_t& stored);
  int32_t PackText(uint8_t* target) const;
  void ExpandText(uint8_t* record, int32_t recLen, int32_t stored) const;
  void WarnFieldsBehindArea(int32_t recLen);

  String FName;
  int32_t FCompPos = 0;  // first byte of the packed area; 0: not packed
  int32_t FCompLen = 0;  // length of the area in the unpacked record
  TQELCompress FQELCompress = TACText;
  bool FWarnedFieldsBehind = false;
};
