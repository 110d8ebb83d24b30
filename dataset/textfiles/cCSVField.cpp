/*
 * Holds one field's definition and its value as stored text. It converts that text to and from
 * integers, floats and dates with the point as decimal separator, and shapes it for output through
 * formatString. The typed setters all go through SetAsString, which normalises line breaks through
 * the owning cCSVFields and marks the set changed only on a real difference. AppendFieldData and
 * the constructors write FData directly and mark nothing. Comparisons read both values as this
 * field's kind.
 */
#include "dataset/textfiles/cCSVField.h"

#include <algorithm>
#include <cstring>

#include "core/base/FormatFloat.h"
#include "core/lists/Compare.h"
#include "core/streams/cPersistentStreamer.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/system/DateHelpers.h"
#include "dataset/textfiles/ECSVException.h"
#include "dataset/textfiles/VarRecTool.h"
#include "dataset/textfiles/cCSVFields.h"

namespace {

// FormatFloat pattern: at least one digit on each side of the point and further ones only when
// they are nonzero, so 3 is written "3.0" and 2.5 "2.5".
constexpr char16_t kFloatPattern[] = u"##########0.0###########";

bool IsNumeric(TCSVDataType type) { return type == csvdtInteger || type == csvdtDouble; }

}  // namespace

const TFormatSettings& CSVFormatSettings() {
  // A function-local static, built once on the first call; later changes to the user's format
  // settings are not picked up.
  static const TFormatSettings settings = [] {
    TFormatSettings s = FormatSettings();
    s.DecimalSeparator = u'.';
    return s;
  }();
  return settings;
}

cCSVField::cCSVField(cCSVFields* CSVFields, int32_t FieldNo, String Titel, TCSVDataType dataType, int32_t len,
                     bool eraseFirstZeros, int32_t nachKomma)
    : FFieldNo(FieldNo),
      FTitel(std::move(Titel)),
      FDataType(dataType),
      FLen(len),
      FEraseFirstZeros(eraseFirstZeros),
      FNachKomma(nachKomma),
      FCSVFields(CSVFields) {}

cCSVField::cCSVField(cCSVFields* CSVFields, const cCSVField* Field)
    : FFieldNo(Field->FFieldNo),
      FTitel(Field->FTitel),
      FData(Field->FData),
      FDataType(Field->FDataType),
      FLen(Field->FLen),
      FEraseFirstZeros(Field->FEraseFirstZeros),
      FNachKomma(Field->FNachKomma),
      FCSVFields(CSVFields) {}

// The reads must follow the order of saveToStream exactly, or every later value comes from the
// wrong place.
cCSVField::cCSVField(cCSVFields* CSVFields, cPersistentStreamer& streamer) : FCSVFields(CSVFields) {
  FFieldNo = streamer.readInt();
  FTitel = streamer.readString();
  FData = streamer.readString();
  FDataType = static_cast<TCSVDataType>(streamer.readInt());
  FLen = streamer.readInt();
  FEraseFirstZeros = streamer.readBool();
  FNachKomma = streamer.readInt();
}

void cCSVField::saveToStream(cPersistentStreamer& streamer) const {
  streamer.write(FFieldNo);
  streamer.write(FTitel);
  streamer.write(FData);
  streamer.write(static_cast<int32_t>(FDataType));
  streamer.write(FLen);
  streamer.write(FEraseFirstZeros);
  streamer.write(FNachKomma);
}

int cCSVField::compare(const cUrLstElement* SecEle) const {
  return CompareStrings(FTitel, static_cast<const cCSVField*>(SecEle)->FTitel);
}

// A field created with a null set changes without any notice.
void cCSVField::MarkChanged() {
  if (FCSVFields != nullptr) FCSVFields->SetChanged(true);
}

String cCSVField::AsString() const { return formatString(FData); }

void cCSVField::SetAsString(const String& value) {
  const String data = FCSVFields != nullptr ? FCSVFields->formatFieldDataForFieldSet(value) : value;
  // The comparison comes after the CR LF replacement, so assigning "a\r\nb" to a field that holds
  // "a\nb" leaves the set unchanged.
  if (data == FData) return;
  FData = data;
  MarkChanged();
}

String cCSVField::AsRTrimStr() const { return TrimBlanksRight(AsString()); }

void cCSVField::SetAsRTrimStr(const String& value) {
  // Bypasses formatFieldDataForFieldSet, so CR LF pairs are stored as given.
  const String data = TrimBlanksRight(value);
  if (data == FData) return;
  FData = data;
  MarkChanged();
}

String cCSVField::NotConvertibleMessage(const char16_t* kind) const {
  return u"Fieldvalue >" + AsString() + u"< of field " + FTitel + u" is not " + kind;
}

int32_t cCSVField::AsInteger() const {
  int32_t value = 0;
  if (!TryStrToInt(FData, value)) throw ECSVNotInteger(NotConvertibleMessage(u"Integer"));
  return value;
}

void cCSVField::SetAsInteger(int32_t value) { SetAsString(IntToString(value)); }

double cCSVField::AsFloat() const {
  double value = 0;
  if (!TryStrToFloat(FData, value)) throw ECSVNotDouble(NotConvertibleMessage(u"Double"));
  return value;
}

void cCSVField::SetAsFloat(double value) {
  String text;
  try {
    text = FormatFloat(kFloatPattern, value, CSVFormatSettings());
  } catch (const Exception&) {
    text = u"0.0";
  }
  SetAsString(text);
}

TDateTime cCSVField::AsDate() const {
  try {
    return StampToDateTime(FData);
  } catch (const EConvertError&) {
    throw ECSVNotDate(NotConvertibleMessage(u"TDateTime"));
  }
}

void cCSVField::SetAsDate(TDateTime value) { SetAsString(DateToYmd(value)); }

TDateTime cCSVField::AsKehrDateWithNoDots() const {
  if (TrimBlanksRight(FData).empty()) return EncodeDateTime(TDateTimeParts{1900, 1, 1, 0, 0, 0, 0});
  // Characters 7-8, 5-6 and 1-4 of "yyyymmdd" as "dd.mm.yyyy".
  auto part = [&](size_t from, size_t count) { return from < FData.size() ? FData.substr(from, count) : String(); };
  // part answers empty for a start beyond the value, and substr shortens a count that runs past
  // the end, so a short value yields an incomplete date text for StrToDate to judge.
  return StrToDate(part(6, 2) + u"." + part(4, 2) + u"." + part(0, 4));
}

void cCSVField::AppendFieldData(const String& Dta, const String& ZwiString) {
  FData = FData.empty() ? Dta : FData + ZwiString + Dta;
}

// Example: BufSize 4 and the value "abcdef" copy "abc", end it with a zero and answer false.
bool cCSVField::GetData(char16_t* Buf, int32_t BufSize) const {
  if (Buf == nullptr || BufSize < 1) return false;
  const size_t n = std::min(FData.size(), static_cast<size_t>(BufSize) - 1);
  std::memcpy(Buf, FData.data(), n * sizeof(char16_t));
  Buf[n] = 0;
  return n == FData.size();
}

void cCSVField::AssignField(const ICSVSourceField& Field) {
  if (Field.IsDateField())
    SetAsDate(Field.AsDateTime());
  else
    SetAsString(Field.AsText());
}

void cCSVField::AssignValue(const TVarRec& Value) { SetAsString(VarRecToString(Value)); }

TCSVCompareValue cCSVField::CompareValueAs(TCSVDataType kind) const {
  // Only the member for the kind is filled; a value that does not convert raises from AsInteger,
  // AsFloat or AsDate.
  TCSVCompareValue v;
  switch (kind) {
    case csvdtInteger:
      v.Integer = AsInteger();
      break;
    case csvdtDouble:
      v.Float = AsFloat();
      break;
    case csvdtDate:
      v.Float = AsDate();
      break;
    case csvdtString:
      v.Text = AsString();
      break;
  }
  return v;
}

int cCSVField::CompareValues(TCSVDataType kind, const TCSVCompareValue& a, const TCSVCompareValue& b) {
  switch (kind) {
    case csvdtInteger:
      return CompareInteger(a.Integer, b.Integer);
    case csvdtDouble:
    case csvdtDate:
      return CompareDouble(a.Float, b.Float);
    case csvdtString:
      // Strings leave the switch and reach CompareStrings below, as does any kind value outside
      // the enum.
      break;
  }
  return CompareStrings(a.Text, b.Text);
}

int cCSVField::FieldCompare(const cCSVField* Sec) const {
  // Both values are read as this field's kind, whatever kind Sec has.
  return CompareValues(FDataType, CompareValueAs(FDataType), Sec->CompareValueAs(FDataType));
}

String cCSVField::formatString(const String& value) const {
  String result = value;
  if (FDataType == csvdtDouble && FNachKomma >= 0) {
    if (result.find(u'.') == String::npos) result += u'.';
    // Digits after the last point: "7" first becomes "7." with 0 of them and is padded to "7.00"
    // for NachKomma 2; "3.14159" loses three to become "3.14"; NachKomma 0 leaves "7." with its
    // point.
    const size_t decimals = result.size() - 1 - result.rfind(u'.');
    const size_t wanted = static_cast<size_t>(FNachKomma);
    if (decimals < wanted)
      result.append(wanted - decimals, u'0');
    else
      result.resize(result.size() - (decimals - wanted));
  }
  if (IsNumeric(FDataType) && FEraseFirstZeros) result = EraseLeadingZeros(result, u'.');
  // Len -1 means no width; 0 and any value below -1 give the empty text.
  if (FLen == -1) return result;
  if (FLen < 1) return String();
  const size_t len = static_cast<size_t>(FLen);
  if (result.size() < len) {
    const size_t missing = len - result.size();
    if (!IsNumeric(FDataType)) {
      result.append(missing, u' ');
    } else if (FEraseFirstZeros) {
      result.insert(0, missing, u' ');
    } else {
      // The sign stays first, so "-5" in width 4 becomes "-005".
      const size_t at = !result.empty() && (result[0] == u'+' || result[0] == u'-') ? 1 : 0;
      result.insert(at, missing, u'0');
    }
  } else if (result.size() > len) {
    if (!IsNumeric(FDataType)) {
      result.resize(len);
    } else {
      // Keeps the low-order end, then marks the overflow: "12345" in width 3 becomes "345" and
      // then "?45".
      result = result.substr(result.size() - len);
      result[0] = u'?';
    }
  }
  return result;
}
