// TQELFld: record bytes <-> the framework's native buffers, chosen by the
// field's native kind and then by its stored form (StoredForms.h).
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/text/case_map.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/StoredForms.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/DataSetClock.h"
#include "dataset/framework/NativeBuffer.h"

using namespace stored_form;

namespace {

// Bytes of a zero-terminated text at most `bound` bytes long (bound < 0: no bound).
size_t AnsiLength(const uint8_t* text, int32_t bound) {
  // A negative bound means no buffer size is known, so strlen runs to the terminator; otherwise
  // strnlen stops at the bound even when no terminator comes first.
  if (bound < 0) return std::strlen(reinterpret_cast<const char*>(text));
  return strnlen(reinterpret_cast<const char*>(text), static_cast<size_t>(bound));
}

}  // namespace

// Parses the FQELLen characters at FQELPos as decimal text; text that ReadDecimalText rejects
// raises a range error instead of yielding a value.
int64_t TQELFld::DecimalTextValue(const uint8_t* DBBuf) const {
  int64_t value = 0;
  if (!ReadDecimalText(DBBuf + FQELPos, FQELLen, value)) RaiseRange();
  return value;
}

TDateTime TQELFld::StoredDate(const uint8_t* DBBuf) const {
  TDateTime date = 0;
  // TAFKehrDatum selects the day-first order; text that ReadDateText cannot read gives the
  // DataSetToday date instead of an error.
  if (ReadDateText(DBBuf + FQELPos, FQELTyp == TAFKehrDatum, date)) return date;
  return DataSetToday();
}

// Copies at most the field length, so longer text is cut, and pads the rest with blanks; the case
// forms are converted over the whole field afterwards. For example, Len 3 into a 5-byte field
// gives the 3 bytes and 2 blanks.
void TQELFld::PutAnsiText(uint8_t* DBBuf, const char* Text, size_t Len) const {
  uint8_t* p = DBBuf + FQELPos;
  const size_t field = static_cast<size_t>(FQELLen);
  const size_t n = std::min(Len, field);
  if (n > 0) std::memcpy(p, Text, n);
  std::memset(p + n, ' ', field - n);
  if (FQELTyp == TAFUpString) AnsiUpperCaseInPlace(reinterpret_cast<char*>(p), field);
  if (FQELTyp == TAFDownString) AnsiLowerCaseInPlace(reinterpret_cast<char*>(p), field);
}

void TQELFld::GetNativeFld(bool RawData, const uint8_t* DBBuf, void* FieldBuf) const {
  // Both plain entry points use the field's own native type FFieldType as the kind.
  GetNativeFldAs(FFieldType, RawData, DBBuf, FieldBuf);
}

void TQELFld::SetNativeFld(bool RawData, uint8_t* DBBuf, int32_t dataBufLen, int32_t fieldBufLen,
                           const void* FieldBuf) const {
  SetNativeFldAs(FFieldType, RawData, DBBuf, dataBufLen, fieldBufLen, FieldBuf);
}

// The 8-bit text kinds hold the field's bytes, the wide ones its text: only
// fields of those forms have them.
bool TQELFld::HasTextOf(TFieldType Kind) const {
  // ftString and ftMemo take the 8-bit forms 0..2 and binary data (20); every other kind is
  // granted only to the wide forms 3..5.
  if (Kind == ftString || Kind == ftMemo) return IsAnsiStringTyp(FQELTyp) || FQELTyp == TAFBinData;
  return IsWideStringTyp(FQELTyp);
}

void TQELFld::GetNativeFldAs(TFieldType Kind, bool RawData, const uint8_t* DBBuf, void* FieldBuf) const {
  // A null buffer returns before TestForOkPos, so nothing is checked or read.
  if (FieldBuf == nullptr) return;
  TestForOkPos();
  const uint8_t* p = DBBuf + FQELPos;
  auto* out = static_cast<uint8_t*>(FieldBuf);
  // Auto-increment values travel exactly like ftInteger.
  switch (Kind == ftAutoInc ? ftInteger : Kind) {
    case ftString:
    case ftMemo: {
      if (!HasTextOf(Kind)) Raise(kQELErrGeneral, u"GetNativeFld");
      size_t n = static_cast<size_t>(FQELLen);
      // FQELLen bytes are copied and out[n] is then zeroed, so the buffer needs FQELLen + 1 bytes.
      // Without RawData, trailing blanks and zeros are trimmed, so "AB  " reads as "AB".
      std::memcpy(out, p, n);
      if (!RawData)
        while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == 0)) --n;
      out[n] = 0;
      return;
    }
    case ftSmallint: {
      int16_t v = 0;
      switch (FQELTyp) {
        case TAFInt: v = static_cast<int16_t>(DecimalTextValue(DBBuf)); break;
        case TAFBinInt: v = static_cast<int16_t>(ReadBE16(p)); break;
        // FQELNLen holds the bit index here, so the result is that single bit as 0 or 1.
        case TAFAttr: v = (ReadAttrValue(p, FQELLen) >> FQELNLen) & 1; break;
        // Only an 'X' in the first byte reads as 1.
        case TAFBoolean: v = p[0] == 'X' ? 1 : 0; break;
        default: Raise(kQELErrGeneral, u"GetNativeFld");
      }
      WriteNative(out, v);
      return;
    }
    case ftInteger: {
      int32_t v = 0;
      switch (FQELTyp) {
        case TAFInt:
        case TAFUInt: v = static_cast<int32_t>(DecimalTextValue(DBBuf)); break;
        case TAFBinLong:
        case TAFBinDWord: v = static_cast<int32_t>(ReadBE32(p)); break;
        default: Raise(kQELErrGeneral, u"GetNativeFld");
      }
      WriteNative(out, v);
      return;
    }
    case ftWord: {
      uint16_t v = 0;
      switch (FQELTyp) {
        case TAFUInt: v = static_cast<uint16_t>(DecimalTextValue(DBBuf)); break;
        case TAFBinWord: v = ReadBE16(p); break;
        case TAFBinNormWord: v = ReadLE16(p); break;
        default: Raise(kQELErrGeneral, u"GetNativeFld");
      }
      WriteNative(out, v);
      return;
    }
    case ftFloat: {
      double v = 0;
      switch (FQELTyp) {
        // FQELNLen gives the count of decimal digits; the last argument tells signed text from
        // unsigned.
        case TAFFloat: v = ReadFloatText(p, FQELLen, FQELNLen, true); break;
        case TAFUFloat: v = ReadFloatText(p, FQELLen, FQELNLen, false); break;
        case TAFBinFloat: v = ReadLESingle(p); break;
        case TAFXRFloat: v = ReadXRFloat(p); break;
        default: Raise(kQELErrGeneral, u"GetNativeFld");
      }
      WriteNative(out, v);
      return;
    }
    case ftDate:
      if (FQELTyp != TAFDatum && FQELTyp != TAFKehrDatum) Raise(kQELErrGeneral, u"WrongFieldLink");
      WriteNative(out, DateTimeToNativeDate(StoredDate(DBBuf)));
      return;
    case ftDateTime:
      if (FQELTyp != TAFDateTime && FQELTyp != TAFKeyDateTime) Raise(kQELErrGeneral, u"GetNativeFld");
      // TAFKeyDateTime is stored with the double's bytes reversed, so the flag tells
      // ReadDateTimeValue which order applies.
      WriteNative(out, DateTimeToNativeDateTime(ReadDateTimeValue(p, FQELTyp == TAFKeyDateTime)));
      return;
    case ftWideString:
    case ftWideMemo: {
      if (!HasTextOf(Kind)) Raise(kQELErrGeneral, u"GetNativeFld");
      // The native buffer holds Size characters: a longer text (one that was
      // packed) is cut there.
      const String text = GetWideStringData(DBBuf);
      // For example, a 12-character text with FSize 10 copies 20 bytes and puts the zero character
      // at byte 20, so the buffer needs FSize + 1 characters.
      const size_t n = std::min(text.size(), static_cast<size_t>(FSize));
      std::memcpy(out, text.data(), n * 2);
      WriteNative<char16_t>(out + n * 2, 0);
      return;
    }
    case ftLargeint:
      if (FQELTyp != TAFInt && FQELTyp != TAFUInt) Raise(kQELErrGeneral, u"GetNativeFld");
      // Large integers take the full 64-bit decimal value with no narrowing.
      WriteNative(out, DecimalTextValue(DBBuf));
      return;
    // Kinds not listed above, such as blobs, raise the wrong-native-type error.
    default: Raise(kQELErrWrongNativeTyp, u"WrongNativeTyp");
  }
}

void TQELFld::SetNativeFldAs(TFieldType Kind, bool RawData, uint8_t* DBBuf, int32_t dataBufLen,
                             int32_t fieldBufLen, const void* FieldBuf) const {
  // Unlike the reader, a null FieldBuf is allowed here: every branch then writes a blank, zero or
  // empty value.
  TestForOkPos();
  const auto* in = static_cast<const uint8_t*>(FieldBuf);
  uint8_t* p = DBBuf + FQELPos;
  const size_t len = static_cast<size_t>(FQELLen);
  // The value of a numeric native buffer, 0 when there is none.
  auto value = [in]<typename T>(T) { return in != nullptr ? ReadNative<T>(in) : T{}; };
  switch (Kind == ftAutoInc ? ftInteger : Kind) {
    case ftString: {
      if (!HasTextOf(Kind)) Raise(kQELErrGeneral, u"SetNativeFld");
      if (RawData) {
        // Raw text copies dataBufLen bytes, capped at the field length (the whole field when
        // dataBufLen is negative), then pads with blanks. This path does no case conversion. For
        // example, dataBufLen 3 into an 8-byte field gives 3 bytes and 5 blanks.
        const size_t n = in == nullptr ? 0 : dataBufLen >= 0 ? std::min(len, static_cast<size_t>(dataBufLen)) : len;
        if (n > 0) std::memcpy(p, in, n);
        std::memset(p + n, ' ', len - n);
        return;
      }
      size_t n = 0;
      if (in != nullptr) {
        // A known fieldBufLen gives the length; otherwise it is the zero-terminated length bounded
        // by dataBufLen. Either way it is capped by dataBufLen, and PutAnsiText then cuts it to
        // the field.
        n = fieldBufLen >= 0 ? static_cast<size_t>(fieldBufLen) : AnsiLength(in, dataBufLen);
        if (dataBufLen >= 0) n = std::min(n, static_cast<size_t>(dataBufLen));
      }
      // A null buffer leaves n at 0, so the field becomes all blanks.
      PutAnsiText(DBBuf, reinterpret_cast<const char*>(in), n);
      return;
    }
    case ftSmallint: {
      const int16_t v = value(int16_t{});
      switch (FQELTyp) {
        case TAFInt:
          // WriteDecimalText fails when the value does not fit in FQELLen characters, which
          // becomes a range error.
          if (!WriteDecimalText(p, FQELLen, v, true)) RaiseRange();
          return;
        case TAFBinInt: WriteBE16(p, static_cast<uint16_t>(v)); return;
        case TAFAttr: {
          // Read-modify-write keeps the other bits. Bit FQELNLen is cleared first and set only
          // when v is exactly 1, so a value of 2 clears it.
          uint32_t bits = ReadAttrValue(p, FQELLen) & ~(1u << FQELNLen);
          if (v == 1) bits |= 1u << FQELNLen;
          WriteAttrValue(p, FQELLen, bits);
          return;
        }
        // Only the first byte is written; the rest of the field is left as it was.
        case TAFBoolean: p[0] = v != 0 ? 'X' : ' '; return;
        default: Raise(kQELErrGeneral, u"SetNativeFld");
      }
    }
    case ftInteger: {
      const int32_t v = value(int32_t{});
      switch (FQELTyp) {
        case TAFInt:
        case TAFUInt:
          if (!WriteDecimalText(p, FQELLen, v, FQELTyp == TAFInt)) RaiseRange();
          return;
        case TAFBinLong:
        // Both 32-bit forms store the same bits, so a negative value lands in a DWord field as its
        // two's-complement pattern.
        case TAFBinDWord: WriteBE32(p, static_cast<uint32_t>(v)); return;
        default: Raise(kQELErrGeneral, u"SetNativeFld");
      }
    }
    case ftWord: {
      const uint16_t v = value(uint16_t{});
      switch (FQELTyp) {
        case TAFUInt:
          if (!WriteDecimalText(p, FQELLen, v, false)) RaiseRange();
          return;
        case TAFBinNormWord: WriteLE16(p, v); return;
        case TAFBinWord: WriteBE16(p, v); return;
        default: Raise(kQELErrGeneral, u"SetNativeFld");
      }
    }
    case ftFloat: {
      const double v = value(double{});
      bool ok = true;
      switch (FQELTyp) {
        case TAFFloat: ok = WriteFloatText(p, FQELLen, FQELNLen, v, true); break;
        case TAFUFloat: ok = WriteFloatText(p, FQELLen, FQELNLen, v, false); break;
        case TAFBinFloat:
          // Values that are not finite or lie beyond the float range raise a range error rather
          // than being stored as infinity; for example, 1e39 fails.
          ok = std::isfinite(v) && std::fabs(v) <= FLT_MAX;
          if (ok) WriteLESingle(p, static_cast<float>(v));
          break;
        case TAFXRFloat: ok = WriteXRFloat(p, v); break;
        default: Raise(kQELErrGeneral, u"SetNativeFld");
      }
      // Every float form reports failure the same way, after the switch.
      if (!ok) RaiseRange();
      return;
    }
    case ftDate: {
      if (FQELTyp != TAFDatum && FQELTyp != TAFKehrDatum) Raise(kQELErrGeneral, u"WrongFieldLink");
      if (in == nullptr) {
        // Writes eight '0' characters.
        std::memset(p, '0', 8);
        return;
      }
      const int32_t day = ReadNative<int32_t>(in);
      // The day number must be a valid native date and WriteDateText must accept it; otherwise a
      // range error is raised.
      if (!IsValidNativeDate(day) || !WriteDateText(p, FQELTyp == TAFKehrDatum, NativeDateToDateTime(day)))
        RaiseRange();
      return;
    }
    case ftDateTime: {
      if (FQELTyp != TAFDateTime && FQELTyp != TAFKeyDateTime) Raise(kQELErrGeneral, u"SetNativeFld");
      // A null buffer stores 0, passed through WriteDouble in the field's byte order.
      const double stored = in == nullptr ? 0 : NativeDateTimeToDateTime(ReadNative<double>(in));
      WriteDouble(p, stored, FQELTyp == TAFKeyDateTime);
      return;
    }
    case ftMemo:
    case ftWideMemo: {
      if (!HasTextOf(Kind)) Raise(kQELErrGeneral, u"SetNativeFld");
      // Both memo kinds copy bytes straight to FQELPos. A wide memo therefore skips the encoding
      // of SetWideStringData and is filled with zeros, while the 8-bit forms are filled with
      // blanks.
      const size_t n = in == nullptr ? 0 : dataBufLen >= 0 ? std::min(len, static_cast<size_t>(dataBufLen)) : len;
      if (n > 0) std::memcpy(p, in, n);
      std::memset(p + n, IsAnsiStringTyp(FQELTyp) ? ' ' : 0, len - n);
      if (FQELTyp == TAFUpString) AnsiUpperCaseInPlace(reinterpret_cast<char*>(p), len);
      if (FQELTyp == TAFDownString) AnsiLowerCaseInPlace(reinterpret_cast<char*>(p), len);
      return;
    }
    case ftWideString: {
      if (!HasTextOf(Kind)) Raise(kQELErrGeneral, u"SetNativeFld");
      String text;
      if (in != nullptr) {
        // The bound counts characters: fieldBufLen when known, and at most dataBufLen / 2
        // (dataBufLen 7 allows 3). Zero characters end the text only when fieldBufLen is unknown;
        // otherwise they are kept.
        size_t bound = fieldBufLen >= 0 ? static_cast<size_t>(fieldBufLen) : SIZE_MAX;
        if (dataBufLen >= 0) bound = std::min(bound, static_cast<size_t>(dataBufLen) / 2);
        for (size_t i = 0; i < bound; ++i) {
          const char16_t c = ReadNative<char16_t>(in + 2 * i);
          if (c == 0 && fieldBufLen < 0) break;
          text += c;
        }
      }
      // SetWideStringData chooses the encoding and raises when the text had to be cut.
      SetWideStringData(DBBuf, text);
      return;
    }
    case ftLargeint: {
      if (FQELTyp != TAFInt && FQELTyp != TAFUInt) Raise(kQELErrGeneral, u"SetNativeFld");
      // The int64 value is written as decimal text, signed only for TAFInt.
      if (!WriteDecimalText(p, FQELLen, value(int64_t{}), FQELTyp == TAFInt)) RaiseRange();
      return;
    }
    default: Raise(kQELErrWrongNativeTyp, u"WrongNativeTyp");
  }
}
