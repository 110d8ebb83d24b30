// TQELFld: typed access, values as text, and blob (memo) access.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/base/Exception.h"
#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/FieldText.h"
#include "dataset/fields/StoredForms.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/NativeBuffer.h"

using namespace stored_form;

// Trailing blanks and zero bytes count as padding: a 5-byte field holding "AB" followed by a blank
// and two zero bytes gives "AB". An all-padding field gives an empty text. TestForOkPos runs
// before any byte is read.
AnsiString TQELFld::TrimmedAnsi(const uint8_t* DBBuf) const {
  TestForOkPos();
  const char* p = reinterpret_cast<const char*>(DBBuf + FQELPos);
  size_t n = static_cast<size_t>(FQELLen);
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return AnsiString(p, n);
}

// NumericValue is the shared number reader behind AsDouble, GetAsString and DoesFilterMatch. Each
// stored form is decoded from the field's bytes, and a form with no numeric value raises the
// AsDouble error.
double TQELFld::NumericValue(const uint8_t* DBBuf) const {
  TestForOkPos();
  const uint8_t* p = DBBuf + FQELPos;
  switch (FQELTyp) {
    case TAFInt:
    // The decimal text is read as a 64-bit integer. Converting it to double rounds any value whose
    // magnitude is above 2^53.
    case TAFUInt: return static_cast<double>(DecimalTextValue(DBBuf));
    // The last argument tells ReadFloatText whether the text form is signed: true for TAFFloat,
    // false for TAFUFloat. QELNLen gives the number of decimals.
    case TAFFloat: return ReadFloatText(p, FQELLen, FQELNLen, true);
    case TAFUFloat: return ReadFloatText(p, FQELLen, FQELNLen, false);
    case TAFBinFloat: return ReadLESingle(p);
    case TAFXRFloat: return ReadXRFloat(p);
    // QELNLen is the bit number here. For an attribute value of 4 (binary 100) and bit 2, the
    // result is 1.
    case TAFAttr: return (ReadAttrValue(p, FQELLen) >> FQELNLen) & 1;
    // Only an 'X' counts as true; any other byte gives 0.
    case TAFBoolean: return p[0] == 'X' ? 1 : 0;
    case TAFBinInt:
    case TAFBinWord:
    case TAFBinLong:
    case TAFBinDWord:
    // The binary integer forms reuse AsLong, so they share its byte order and sign handling.
    case TAFBinNormWord: return AsLong(DBBuf);
    default: Raise(kQELErrFldDouble, u"AsDouble");
  }
}

bool TQELFld::AsBool(const uint8_t* DBBuf) const {
  // The kind is checked before the position, so a field of the wrong kind raises the AsBool error
  // even when the record is short.
  if (FQELTyp != TAFBoolean) Raise(kQELErrFldBool, u"AsBool");
  TestForOkPos();
  return DBBuf[FQELPos] == 'X';
}

int32_t TQELFld::AsLong(const uint8_t* DBBuf) const {
  TestForOkPos();
  const uint8_t* p = DBBuf + FQELPos;
  switch (FQELTyp) {
    case TAFInt:
    case TAFUInt: {
      const int64_t v = DecimalTextValue(DBBuf);
      // A decimal text beyond 32 bits, such as 3000000000, raises ERangeError instead of wrapping.
      if (v < INT32_MIN || v > INT32_MAX) RaiseRange();
      return static_cast<int32_t>(v);
    }
    // The two bytes are big-endian and taken as signed: FF FE gives -2, while TAFBinWord below
    // gives 65534 for the same bytes.
    case TAFBinInt: return static_cast<int16_t>(ReadBE16(p));
    case TAFBinWord: return ReadBE16(p);
    case TAFBinLong:
    // TAFBinDWord returns the same 32 bits as a signed value, so FF FF FF FF gives -1.
    case TAFBinDWord: return static_cast<int32_t>(ReadBE32(p));
    // TAFBinNormWord is the only little-endian integer form.
    case TAFBinNormWord: return ReadLE16(p);
    default: Raise(kQELErrFldLong, u"AsLong");
  }
}

// TAFAttr and TAFBoolean are left out here, although NumericValue reads them, so AsDouble raises
// for them.
double TQELFld::AsDouble(const uint8_t* DBBuf) const {
  switch (FQELTyp) {
    case TAFFloat:
    case TAFUFloat:
    case TAFBinFloat:
    case TAFXRFloat:
    case TAFInt:
    case TAFUInt:
    case TAFBinInt:
    case TAFBinWord:
    case TAFBinLong:
    case TAFBinDWord:
    case TAFBinNormWord: return NumericValue(DBBuf);
    default: Raise(kQELErrFldDouble, u"AsDouble");
  }
}

TDateTime TQELFld::AsDate(const uint8_t* DBBuf) const {
  // StoredDate returns today for an empty or invalid stored date, so AsDate does not fail on a
  // blank date field.
  if (FQELTyp != TAFDatum && FQELTyp != TAFKehrDatum) Raise(kQELErrGeneral, u"WrongFieldLink");
  TestForOkPos();
  return StoredDate(DBBuf);
}

TDateTime TQELFld::AsDateTime(const uint8_t* DBBuf) const {
  // The date forms give a date-time at midnight, taken from AsDate.
  if (FQELTyp == TAFDatum || FQELTyp == TAFKehrDatum) return AsDate(DBBuf);
  if (FQELTyp != TAFDateTime && FQELTyp != TAFKeyDateTime) Raise(kQELErrGeneral, u"WrongFieldLink");
  TestForOkPos();
  // The second argument selects the key form's byte layout.
  return ReadDateTimeValue(DBBuf + FQELPos, FQELTyp == TAFKeyDateTime);
}

AnsiString TQELFld::AsAnsiString(const uint8_t* DBBuf) const {
  if (!IsAnsiStringTyp(FQELTyp)) Raise(kQELErrFldStr, u"AsAnsiString");
  return TrimmedAnsi(DBBuf);
}

String TQELFld::AsUniCodeString(const uint8_t* DBBuf) const {
  if (!IsWideStringTyp(FQELTyp)) Raise(kQELErrFldUniCode, u"AsUniCodeString");
  return GetWideStringData(DBBuf);
}

String TQELFld::GetAsString(const uint8_t* DBBuf) const {
  switch (FQELTyp) {
    case TAFStr:
    case TAFUpString:
    case TAFDownString: return AnsiToUnicode(TrimmedAnsi(DBBuf));
    case TAFWideStr:
    case TAFWideUpString:
    case TAFWideDownString: return GetWideStringData(DBBuf);
    case TAFFloat:
    case TAFUFloat:
    case TAFBinFloat:
    case TAFXRFloat: return field_text::FloatText(NumericValue(DBBuf));
    case TAFDatum:
    case TAFKehrDatum: return field_text::DateText(AsDate(DBBuf));
    case TAFDateTime:
    case TAFKeyDateTime: return field_text::DateTimeText(AsDateTime(DBBuf));
    case TAFInt:
    case TAFUInt: return Int64ToString(DecimalTextValue(DBBuf));
    case TAFBinInt:
    case TAFBinWord:
    case TAFBinLong:
    case TAFBinDWord:
    case TAFBinNormWord: return IntToString(AsLong(DBBuf));
    case TAFAttr:
    // An attribute bit or a Boolean field is shown as 0 or 1.
    case TAFBoolean: return IntToString(static_cast<int32_t>(NumericValue(DBBuf)));
    default: throw QEL_Exception(u"Unsupported Fieldtype in GetAsString");
  }
}

void TQELFld::SetAsAnsiString(uint8_t* DBBuf, const String& Value) const {
  switch (FQELTyp) {
    case TAFStr:
    case TAFUpString:
    case TAFDownString:
    case TAFWideStr:
    case TAFWideUpString:
    // SetAsUniCodeString chooses between the wide write and the Windows-1252 8-bit write, so both
    // string families take the same path.
    case TAFWideDownString: SetAsUniCodeString(DBBuf, Value); return;
    case TAFFloat:
    case TAFUFloat:
    case TAFBinFloat:
    case TAFXRFloat: {
      double v = 0;
      // Unreadable text stores 0 instead of raising, unlike the date and integer forms below.
      if (!field_text::TextToFloat(Value, v)) v = 0;
      SetDoubleVal(DBBuf, v);
      return;
    }
    case TAFDatum:
    case TAFKehrDatum: {
      TDateTime date = 0;
      if (!field_text::TextToDateTime(Value, date)) throw EConvertError(u"'" + Value + u"' is not a valid date");
      // The date passes through the framework's native date form, so SetNativeFld's date
      // conversion does the byte layout. The size is passed as the bound on bytes read.
      const int32_t day = DateTimeToNativeDate(date);
      SetNativeFld(false, DBBuf, sizeof day, -1, &day);
      return;
    }
    case TAFDateTime:
    case TAFKeyDateTime: {
      TDateTime stamp = 0;
      if (!field_text::TextToDateTime(Value, stamp)) throw EConvertError(u"'" + Value + u"' is not a valid date and time");
      const double msecs = DateTimeToNativeDateTime(stamp);
      SetNativeFld(false, DBBuf, sizeof msecs, -1, &msecs);
      return;
    }
    case TAFAttr:
    case TAFBoolean: SetLongVal(DBBuf, StrToInt(Value)); return;
    case TAFInt:
    case TAFUInt:
      // ftLargeint fields use StrToInt64Zero; the other kinds use StrToInt64. SetInt64Val then
      // checks the value against the native kind.
      if (FFieldType == ftLargeint) {
        SetInt64Val(DBBuf, StrToInt64Zero(Value));
        return;
      }
      SetInt64Val(DBBuf, StrToInt64(Value));
      return;
    case TAFBinInt:
    case TAFBinWord:
    case TAFBinLong:
    case TAFBinDWord:
    case TAFBinNormWord: SetInt64Val(DBBuf, StrToInt64(Value)); return;
    default: throw QEL_Exception(u"Unsupported Fieldtype in SetAsString");
  }
}

void TQELFld::SetAsUniCodeString(uint8_t* DBBuf, const String& Value) const {
  if (IsWideStringTyp(FQELTyp)) {
    SetWideStringData(DBBuf, Value);
    return;
  }
  if (!IsAnsiStringTyp(FQELTyp)) Raise(kQELErrFldUniCode, u"SetAsUniCodeString");
  SetAnsiStrVal(DBBuf, UnicodeToAnsi(Value));
}

void TQELFld::SetLongVal(uint8_t* DBBuf, int32_t Value) const {
  // The check is on the native kind, not the stored form, because SetInt64Val dispatches on that
  // kind.
  if (FFieldType != ftSmallint && FFieldType != ftInteger && FFieldType != ftWord && FFieldType != ftLargeint)
    Raise(kQELErrFldLong, u"SetLongVal");
  SetInt64Val(DBBuf, Value);
}

void TQELFld::SetInt64Val(uint8_t* DBBuf, int64_t Value) const {
  // The value in the native integer form T, refused when T cannot hold it.
  auto store = [&]<typename T>(T) {
    if (Value < std::numeric_limits<T>::min() || Value > std::numeric_limits<T>::max()) RaiseRange();
    const auto v = static_cast<T>(Value);
    // The value goes through the native buffer path, which converts it to the stored form and runs
    // the position check.
    SetNativeFld(false, DBBuf, sizeof v, -1, &v);
  };
  switch (FFieldType) {
    case ftSmallint: store(int16_t{}); return;
    case ftWord: store(uint16_t{}); return;
    case ftInteger: store(int32_t{}); return;
    case ftLargeint: store(int64_t{}); return;
    default: Raise(kQELErrFldLong, u"SetInt64Val");
  }
}

void TQELFld::SetDoubleVal(uint8_t* DBBuf, double Value) const {
  if (!IsFloatTyp(FQELTyp)) Raise(kQELErrFldDouble, u"SetDoubleVal");
  SetNativeFld(false, DBBuf, sizeof Value, -1, &Value);
}

void TQELFld::SetAnsiStrVal(uint8_t* DBBuf, const AnsiString& Value) const {
  // A wide field takes the 8-bit text decoded from Windows-1252.
  if (IsWideStringTyp(FQELTyp)) {
    SetWideStringData(DBBuf, AnsiToUnicode(Value));
    return;
  }
  if (!IsAnsiStringTyp(FQELTyp)) Raise(kQELErrFldStr, u"SetAnsiStrVal");
  TestForOkPos();
  // PutAnsiText writes the bytes into the field's QELLen bytes.
  PutAnsiText(DBBuf, Value.data(), Value.size());
}

std::string TQELFld::GetMemoField(const uint8_t* RecBuf) const {
  if (IsWideStringTyp(FQELTyp)) {
    const String text = GetWideStringData(RecBuf);
    // Each UTF-16 code unit becomes two bytes, low byte first: "AB" gives 41 00 42 00.
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
      bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
  }
  TestForOkPos();
  const char* p = reinterpret_cast<const char*>(RecBuf + FQELPos);
  size_t n = static_cast<size_t>(FQELLen);
  // For TAFBinData every stored byte is data, so nothing is trimmed.
  if (FQELTyp != TAFBinData)
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return std::string(p, n);
}

void TQELFld::SetMemoField(uint8_t* RecBuf, const void* Buf, int32_t Len, int32_t Ofs) const {
  if (IsWideStringTyp(FQELTyp)) {
    const auto* bytes = static_cast<const uint8_t*>(Buf);
    // An odd byte count drops its last byte: Len 5 gives two code units. A Len of 0 or less writes
    // an empty text.
    String text(Len > 0 ? static_cast<size_t>(Len) / 2 : 0, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    SetWideStringData(RecBuf, text);
    return;
  }
  TestForOkPos();
  // The sum is taken in 64 bits so that a large Ofs cannot overflow. With QELLen 10, Ofs 8 and Len
  // 3, the end is 11 and the call raises.
  if (Ofs < 0 || Len < 0 || static_cast<int64_t>(Ofs) + Len > FQELLen) Raise(kQELErrFldLen, u"TQELFld.SetMemoFld");
  uint8_t* p = RecBuf + FQELPos;
  if (Len > 0) std::memcpy(p + Ofs, Buf, static_cast<size_t>(Len));
  // Only TAFBinData clears the bytes after the written ones. With QELLen 10, Ofs 2 and Len 3,
  // bytes 5 to 9 become zero; other kinds keep those bytes as they were.
  if (FQELTyp == TAFBinData) std::memset(p + Ofs + Len, 0, static_cast<size_t>(FQELLen - Ofs - Len));
}

void TQELFld::InitMemoField(uint8_t* RecBuf) const {
  TestForOkPos();
  // Every byte of the field is set to zero, whatever its stored form.
  std::memset(RecBuf + FQELPos, 0, static_cast<size_t>(FQELLen));
}
