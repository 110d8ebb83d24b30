// One field of a text field file's record: its definition (title, kind,
// output width, decimals, zero erasing) and the current value, kept as the
// text that stands in the file.
//
// The output form (`AsString`, `formatString`) of a value:
//   1. A double field with NachKomma >= 0 gets a "." when it has none, then
//      zeros up to NachKomma characters after the last ".", or loses
//      characters from the end down to that many.
//   2. An integer or double field with EraseFirstZeros loses its leading
//      zeros (EraseLeadingZeros with ".").
//   3. Len -1 ends here; a Len below 1 gives the empty text.
//   4. Shorter than Len: string and date fields get blanks appended; integer
//      and double fields get blanks in front with EraseFirstZeros, else zeros
//      in front (after a leading "+" or "-").
//   5. Longer than Len: string and date fields keep their first Len
//      characters; integer and double fields their last Len, the first of
//      them replaced by "?" (overflow mark): 12345 in width 3 is "?45".
// Widths count UTF-16 code units.
//
// Numbers are read and written with the point as decimal separator, never
// the locale; dates are stored as "yyyymmdd".
#pragma once

#include <cstdint>

#include "core/base/DateUtils.h"
#include "core/base/FormatSettings.h"
#include "core/lists/cUrLstElement.h"
#include "core/strings/VarRec.h"
#include "core/text/text.h"

class cCSVFields;
class cPersistentStreamer;

enum TCSVDataType { csvdtString = 0, csvdtInteger = 1, csvdtDouble = 2, csvdtDate = 3 };

// The number format of the text field files: the user's settings with the
// point as decimal separator (a process-wide copy made at first use).
const TFormatSettings& CSVFormatSettings();

// What `AssignField` reads of a dataset field; the dataset framework's
// fields provide it.
class ICSVSourceField {
 public:
  virtual ~ICSVSourceField() = default;
  virtual bool IsDateField() const = 0;
  virtual TDateTime AsDateTime() const = 0;
  virtual String AsText() const = 0;
};

// A field's value prepared for comparing as one kind (see FieldCompare).
struct TCSVCompareValue {
  int32_t Integer = 0;
  double Float = 0;
  String Text;
};

class cCSVField : public cUrLstElement {
 public:
  // An empty value.
  cCSVField(cCSVFields* CSVFields, int32_t FieldNo, String Titel, TCSVDataType dataType, int32_t len,
            bool eraseFirstZeros, int32_t nachKomma);
  // CopyCreate: definition and value of Field, for the set CSVFields.
  cCSVField(cCSVFields* CSVFields, const cCSVField* Field);
  // Reads FieldNo (integer), Titel, Data (texts), DataType, Len (integers),
  // EraseFirstZeros (boolean), NachKomma (integer).
  cCSVField(cCSVFields* CSVFields, cPersistentStreamer& streamer);
  void saveToStream(cPersistentStreamer& streamer) const;

  // CompareStrings of the titles.
  int compare(const cUrLstElement* SecEle) const override;

  // formatString of the stored value.
  String AsString() const;
  // The value passes the set's formatFieldDataForFieldSet (CR LF -> LF) and
  // is stored when it differs, which marks the set changed.
  void SetAsString(const String& value);
  String AsUniCodeString() const { return AsString(); }
  void SetAsUniCodeString(const String& value) { SetAsString(value); }
  // AsString without trailing blanks. The setter stores the value without
  // trailing blanks (no CR LF replacement) when it differs.
  String AsRTrimStr() const;
  void SetAsRTrimStr(const String& value);

  // The stored value as an integer; ECSVNotInteger
  // "Fieldvalue >" + AsString + "< of field " + title + " is not Integer".
  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  // Point as decimal separator; ECSVNotDouble ("... is not Double").
  double AsFloat() const;
  // Stored as FormatFloat("##########0.0###########") with the point.
  void SetAsFloat(double value);
  // StampToDateTime of the stored value ("yyyymmdd" is midnight);
  // ECSVNotDate ("... is not TDateTime").
  TDateTime AsDate() const;
  // Stored as "yyyymmdd".
  void SetAsDate(TDateTime value);
  TDateTime AsDateTime() const { return AsDate(); }
  void SetAsDateTime(TDateTime value) { SetAsDate(value); }
  // A stored "yyyymmdd" read as the date "dd.mm.yyyy" with the user's date
  // settings; an empty or blank value gives 1 January 1900. A value the date
  // settings do not accept raises EConvertError.
  TDateTime AsKehrDateWithNoDots() const;

  // The stored value becomes value + ZwiString + Dta, or Dta when it is
  // empty; the set is not marked changed.
  void AppendFieldData(const String& Dta, const String& ZwiString);
  // Copies the stored value into Buf, which holds BufSize UTF-16 code units,
  // and ends it with a zero. Never writes past BufSize: a longer value is
  // cut to BufSize - 1 units. Answers whether the whole value fitted
  // (nothing is written when BufSize is below 1).
  bool GetData(char16_t* Buf, int32_t BufSize) const;
  // A date field through SetAsDate, any other through its text and SetAsString.
  void AssignField(const ICSVSourceField& Field);
  // VarRecToString of the value through SetAsString.
  void AssignValue(const TVarRec& Value);

  // Compares by this field's kind, this field first: integer
  // (CompareInteger of both AsInteger), double and date (CompareDouble of
  // AsFloat or AsDate), string (CompareStrings of both AsString).
  int FieldCompare(const cCSVField* Sec) const;
  // The two halves of FieldCompare, so that a sort can read each value once:
  // the value read as the kind, and the comparison of two such values.
  TCSVCompareValue CompareValueAs(TCSVDataType kind) const;
  static int CompareValues(TCSVDataType kind, const TCSVCompareValue& a, const TCSVCompareValue& b);

  // The output form of a value (see the top of this file).
  String formatString(const String& value) const;

  const String& Name() const { return FTitel; }
  int32_t FieldNo() const { return FFieldNo; }
  TCSVDataType DataType() const { return FDataType; }
  void SetDataType(TCSVDataType value) { FDataType = value; }
  int32_t Len() const { return FLen; }
  int32_t NachKomma() const { return FNachKomma; }
  bool EraseFirstZeros() const { return FEraseFirstZeros; }
  // The value as stored, without the output form.
  const String& Data() const { return FData; }
  cCSVFields* CSVFields() const { return FCSVFields; }

 private:
  String NotConvertibleMessage(const char16_t* kind) const;
  void MarkChanged();

  int32_t FFieldNo;
  String FTitel;
  String FData;
  TCSVDataType FDataType;
  int32_t FLen;
  bool FEraseFirstZeros;
  int32_t FNachKomma;
  cCSVFields* FCSVFields;
};
