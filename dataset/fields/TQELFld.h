// One field of a record layout: where its bytes lie in the engine record,
// which stored form they have (TQELFldTyp.h), and the conversions between
// those bytes and the dataset framework's native buffers (NativeBuffer.h),
// texts and numbers.
//
// Record buffers: every conversion takes the engine record as a pointer to
// its first byte; the caller guarantees the record length the field knows
// (RecLaenge). Before each conversion the field checks that its bytes lie
// inside that length (-1009 "TQELFld.TestForOkPos [name]", raised as a
// TQELFldLenErr with -1008); with an unknown record length (-1) that check
// is left to the caller. No conversion reads or writes outside the field's
// own bytes: forms that need a fixed number of bytes (2-byte and 4-byte
// binary integers, attributes, singles, XR floats, date-times, dates) are
// refused when the field is made if it is shorter (-1005
// "TQELFld.Create [name]"), and so is an attribute bit beyond its value.
//
// Header values a field kind cannot use are refused the same way (-1005),
// so that a damaged header fails at the open instead of making a field that
// loses its values or costs time and memory out of proportion:
//   - decimals of a float field: 0 up to 18 (the digits a float value
//     shows), and for the decimal text forms no more than their digits
//     (TAFFloat L - 1, TAFUFloat L);
//   - bytes per character of a wide field, when given (above 0): 0.25 to 4
//     (no encoding takes more than 4 bytes for a character; the framework
//     presents the field with data length / bytes per character
//     characters).
//
// Errors (TQELDataSetException by code, dataset/errors/):
//   -1    "GetNativeFld [name]", "SetNativeFld [name]", "WrongFieldLink [name]":
//         the stored form does not match the native kind asked for
//   -2    "WrongNativeTyp [name]": a native kind the layout does not convert
//   -1008 "TQELFld.SetMemoFld [name]", "TQELFld.SetWideStringData[name]":
//         data too long (a cut wide text stays in the record)
//   -1016, -1018, -1019, -1035, -1036: typed access to a field of another kind
// A number that does not fit the field (decimal text wider than the field,
// an XR float outside what its 24 bits give back, a value outside a native
// integer kind) raises ERangeError "Range check error [name]" and leaves the
// record unchanged.
//
// Dates and numbers as text go through the fixed format settings
// (core/base/FormatSettings.h, core/base/FormatDateTime.h: "dd.mm.yyyy",
// decimal ","), never the locale; "today" comes from the dataset clock
// (dataset/framework/DataSetClock.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/base/DateUtils.h"
#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"
#include "dataset/fields/TQELFldTyp.h"
#include "dataset/filter/TQELFiltComp.h"
#include "dataset/framework/FieldType.h"
#include "dataset/framework/FilterOptions.h"
#include "dataset/framework/TFieldDef.h"

// The values a field is made of (the arguments of TQELFld::Create), with
// the defaults of a plain stored field.
struct TQELFldParams {
  int32_t RecLaenge = -1;
  String Name;
  bool Required = false;
  int32_t QELTyp = TAFStr;
  int32_t QELPos = 0;
  int32_t QELLen = 0;
  int32_t QELNLen = 0;
  bool NoKeyFld = false;
  int32_t QELFldGrp = 0;
  bool AutoInc = false;
  bool Hidden = false;
  TDBHdrWideDataTyp WideDataTyp = TWDTUTF16;
  bool WideHdrField = false;
  bool WideOptimize = false;
  double WideBytesPerChar = 1;
  bool WideWriteBom = false;
};

class TQELFld : public cUrLstElement {
 public:
  // Create. Raises -1005 "TQELFld.Create [name]" for a stored form outside
  // 0..23, a negative position or length, a fixed-width form longer than the
  // field, an attribute bit outside its 16 or 32 bits, or decimals or bytes
  // per character outside what the kind can use (above).
  explicit TQELFld(const TQELFldParams& Params);
  TQELFld(int32_t RecLaenge, const String& Name, bool Required, int32_t QELTyp, int32_t QELPos, int32_t QELLen,
          int32_t QELNLen, bool NoKeyFld, int32_t QELFldGrp, bool AutoInc, bool hidden,
          TDBHdrWideDataTyp wideDataTyp, bool wideHdrField, bool wideOptimize, double wideBytesPerChar,
          bool wideWriteBom);
  // Copies every field value.
  TQELFld(const TQELFld& Src);
  TQELFld& operator=(const TQELFld&) = delete;

  const String& Name() const { return FName; }
  TFieldType FieldType() const { return FFieldType; }
  int32_t Size() const { return FSize; }
  bool Required() const { return FRequired; }
  int32_t QELTyp() const { return FQELTyp; }
  int32_t QELPos() const { return FQELPos; }
  int32_t QELLen() const { return FQELLen; }
  int32_t QELNLen() const { return FQELNLen; }
  int32_t XQELPos() const { return FXQELPos; }
  int32_t XQELLen() const { return FXQELLen; }
  bool NoKeyFld() const { return FNoKeyFld; }
  int32_t QELFldGrp() const { return FQELFldGrp; }
  int32_t RecLaenge() const { return FRecLaenge; }
  void SetRecLaenge(int32_t RecLaenge) { FRecLaenge = RecLaenge; }
  bool AutoInc() const { return FAutoInc; }
  bool Hidden() const { return FHidden; }
  TDBHdrWideDataTyp WideDataTyp() const { return FWideDataTyp; }
  bool WideHdrField() const { return FWideHdrField; }
  bool WideOptimize() const { return FWideOptimize; }
  double WideCharPerDblBytes() const { return FWideCharPerDblBytes; }
  bool WideWriteBom() const { return FWideWriteBom; }

  // The framework's definition: name, native kind (ftAutoInc for an
  // auto-increment field), size and required flag.
  TFieldDef GetNativeFldDef() const;

  // Record -> native buffer of the field's kind (FieldType()): FieldBuf
  // must hold NativeDataSize(FieldType(), Size()) bytes, a memo Size() + 1.
  // Texts are zero-terminated; unless RawData, trailing blanks and zero bytes
  // of 8-bit text are dropped. A null FieldBuf reads nothing.
  void GetNativeFld(bool RawData, const uint8_t* DBBuf, void* FieldBuf) const;
  // Native buffer -> record. A null FieldBuf stores 0, an empty text or a
  // blank. fieldBufLen is the text's length (characters), -1 up to its zero;
  // dataBufLen, when 0 or more, bounds the bytes read from FieldBuf.
  void SetNativeFld(bool RawData, uint8_t* DBBuf, int32_t dataBufLen, int32_t fieldBufLen,
                    const void* FieldBuf) const;
  // The same in the native form of another kind (a framework field's own,
  // ftAutoInc as ftInteger): a stored form that has no value of that kind
  // raises -1 ("GetNativeFld", "SetNativeFld", "WrongFieldLink" for dates),
  // a kind the layout does not convert -2 "WrongNativeTyp [name]".
  void GetNativeFldAs(TFieldType Kind, bool RawData, const uint8_t* DBBuf, void* FieldBuf) const;
  void SetNativeFldAs(TFieldType Kind, bool RawData, uint8_t* DBBuf, int32_t dataBufLen, int32_t fieldBufLen,
                      const void* FieldBuf) const;

  // Blob access. GetMemoField: a wide field's text as UTF-16 bytes; another
  // field's bytes without trailing blanks and zero bytes, TAFBinData as its
  // L stored bytes (trailing 0x20 and 0x00 bytes are data). SetMemoField
  // writes Len bytes at Ofs within the field (-1008 "TQELFld.SetMemoFld
  // [name]" beyond it), zeroing the rest of a TAFBinData field; a wide field
  // takes Buf as UTF-16 text. InitMemoField zeroes the field.
  std::string GetMemoField(const uint8_t* RecBuf) const;
  void SetMemoField(uint8_t* RecBuf, const void* Buf, int32_t Len, int32_t Ofs) const;
  void InitMemoField(uint8_t* RecBuf) const;

  // Typed access.
  bool AsBool(const uint8_t* DBBuf) const;              // TAFBoolean, else -1036
  int32_t AsLong(const uint8_t* DBBuf) const;           // 6, 7, 12-15, 17, else -1018
  double AsDouble(const uint8_t* DBBuf) const;          // float forms, AsLong's forms, else -1016
  TDateTime AsDate(const uint8_t* DBBuf) const;         // 10, 11, else -1 "WrongFieldLink"
  TDateTime AsDateTime(const uint8_t* DBBuf) const;     // 21, 23 and the dates, else -1
  AnsiString AsAnsiString(const uint8_t* DBBuf) const;  // 0-2 without trailing blanks, else -1019
  String AsUniCodeString(const uint8_t* DBBuf) const;   // 3-5, else -1035
  // The value as text: 8-bit and wide strings without trailing blanks,
  // floats fixed-point in 20 characters with 10 decimals, dates and
  // date-times in the short date (and long time) format, the other kinds as
  // integers; TAFBinData raises QEL_Exception
  // "Unsupported Fieldtype in GetAsString".
  String GetAsString(const uint8_t* DBBuf) const;

  // Text -> stored form by kind: strings as they are (an empty 8-bit text
  // as one blank), floats and 64-bit integers by the decimal conversion
  // (retried without surrounding blanks; unreadable text stores 0), dates
  // and date-times by the date format (EConvertError when unreadable),
  // attribute and Boolean fields as small integers and the other integer
  // kinds through 64-bit integers (EConvertError when unreadable);
  // TAFBinData raises "Unsupported Fieldtype in SetAsString".
  void SetAsAnsiString(uint8_t* DBBuf, const String& Value) const;
  // Wide fields: the wide text write; 8-bit string fields: the text in
  // Windows-1252; else -1035.
  void SetAsUniCodeString(uint8_t* DBBuf, const String& Value) const;
  // Small integer, integer, word and large integer fields, else -1018; a
  // value outside the native kind raises ERangeError.
  void SetLongVal(uint8_t* DBBuf, int32_t Value) const;
  void SetInt64Val(uint8_t* DBBuf, int64_t Value) const;
  // Float fields, else -1016.
  void SetDoubleVal(uint8_t* DBBuf, double Value) const;
  // 8-bit and wide string fields, else -1019.
  void SetAnsiStrVal(uint8_t* DBBuf, const AnsiString& Value) const;

  // The initial value of the stored form, when the group matches.
  void InitField(int32_t FldGrp, uint8_t* DBBuf) const;
  // True when FldGrp is 0, the field's group is 0, or both are equal.
  bool FldGrpMatches(int32_t FldGrp) const;
  // True when the field's bytes lie within Laenge bytes from Offset.
  bool IsInKeyRange(int32_t Offset, int32_t Laenge) const;
  // Ordinal, case-sensitive comparison of the names.
  bool IsSameName(StringView Name) const;
  // The range a framework field of this layout field accepts; false when
  // the stored form has none (Type is then left alone).
  bool GetMinMaxRange(double& Min, double& Max, TFieldType& Type) const;

  // Filters. FilterCreating prepares a comparison's value when the filter
  // term is built: case for the case forms, the number for the numeric
  // forms (-1015 "FilterCreating [value]" when it is none), "YYYYMMDD" for
  // the date forms. DoesFilterMatch compares the record's value with it.
  void FilterCreating(String& Value, double& Number) const;
  bool DoesFilterMatch(const uint8_t* Buf, TFilterOptions FilterOptions, TQELFiltComp Comperator, double Number,
                       const String& Value) const;

  // Auto-increment fields only: the last record's value + 1, or 1.
  void IncAutoIncField(const uint8_t* LastRecord, uint8_t* CurrentRecord) const;
  void InitAutoIncField(uint8_t* Buffer) const;

  int32_t GetQELPosForBlob() const { return FQELPos; }
  String QELTypAsString() const;
  // The position check against a given record length (-1009 beyond it).
  void TestForOkPosExt(int32_t RecLaenge) const;

  // Wide text read and write (TAFWideStr .. TAFWideDownString); the format is
  // described in TQELFldWide.cpp. SetWideStringData raises -1008 after
  // writing a text that had to be cut.
  String GetWideStringData(const uint8_t* DBBuf) const;
  void SetWideStringData(uint8_t* DBBuf, const String& Value) const;

 private:
  void Validate() const;
  void ValidateWideBytesPerChar(double BytesPerChar) const;
  void TestForOkPos() const;
  [[noreturn]] void Raise(int32_t Code, const char16_t* What) const;
  [[noreturn]] void RaiseRange() const;
  // The value of a numeric stored form (6-9, 12-19, 22) as a number.
  double NumericValue(const uint8_t* DBBuf) const;
  int64_t DecimalTextValue(const uint8_t* DBBuf) const;
  // The date of a date form; today when the stored date is empty or invalid.
  TDateTime StoredDate(const uint8_t* DBBuf) const;
  // 8-bit text of the field without trailing blanks and zero bytes.
  AnsiString TrimmedAnsi(const uint8_t* DBBuf) const;
  void PutAnsiText(uint8_t* DBBuf, const char* Text, size_t Len) const;
  int32_t WideReadBytes() const;
  bool HasTextOf(TFieldType Kind) const;

  String FName;
  TFieldType FFieldType = ftUnknown;
  int32_t FSize = 0;
  bool FRequired = false;
  int32_t FQELTyp = TAFStr;
  int32_t FQELPos = 0;
  int32_t FQELLen = 0;
  int32_t FQELNLen = 0;
  int32_t FXQELPos = 0;
  int32_t FXQELLen = 0;
  bool FNoKeyFld = false;
  int32_t FQELFldGrp = 0;
  int32_t FRecLaenge = -1;
  bool FAutoInc = false;
  bool FHidden = false;
  TDBHdrWideDataTyp FWideDataTyp = TWDTUTF16;
  bool FWideHdrField = false;
  bool FWideOptimize = false;
  double FWideCharPerDblBytes = 1;
  bool FWideWriteBom = false;
};
