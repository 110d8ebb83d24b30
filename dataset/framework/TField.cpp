/*
 * Implements TField's typed value access and the TFields list that owns fields. Reads go through
 * GetData, which asks the field's dataset for the native bytes of the current record, or returns
 * the pending buffer while an OnValidate handler runs. Writes go through SetData to the dataset.
 * The typed getters and setters convert between each TFieldType's native layout and integer,
 * float, boolean, date/time, text and Variant forms. When a type has no direct form they pass the
 * value on to one another, and unsupported pairs raise a database error. Blob kinds skip GetData
 * and read or write the whole value through a stream from the dataset.
 */
#include "dataset/framework/TField.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/base/FormatDateTime.h"
#include "core/base/FormatSettings.h"
#include "core/strings/Conversions.h"
#include "core/system/DateHelpers.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/NativeBuffer.h"
#include "dataset/framework/TDataSet.h"

namespace {

// A field's native value read into a buffer of its size (plus a zero
// terminator for the text kinds).
struct NativeValue {
  // False when GetData reported no value (null); the bytes then stay zero.
  bool has = false;
  std::vector<uint8_t> bytes;
};

bool IsIntegerKind(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc || type == ftLargeint;
}

bool IsDateKind(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

// Strips only space characters at both ends, not tabs; "  12 " becomes "12".
String Trimmed(const String& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == u' ') ++begin;
  while (end > begin && text[end - 1] == u' ') --end;
  return text.substr(begin, end - begin);
}

}  // namespace

TField::TField(String FieldName, TFieldType DataType, int32_t Size, bool Required)
    : FFieldName(std::move(FieldName)), FDataType(DataType), FSize(Size), FRequired(Required) {}

int32_t TField::DataSize() const { return NativeDataSize(FDataType, FSize); }

// ---- Raw value access ----

bool TField::GetData(void* Buffer) {
  if (FDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, DisplayName());
  // During Validate the pending value is shown instead of the stored one, so OnValidate sees what
  // is about to be written. A nullptr Buffer only asks whether a value is present, as IsNull does.
  if (FIsValidating) {
    if (FValidating != nullptr && Buffer != nullptr) std::memcpy(Buffer, FValidating, static_cast<size_t>(DataSize()));
    return FValidating != nullptr;
  }
  return FDataSet->GetFieldData(this, Buffer);
}

void TField::SetData(const void* Buffer) {
  if (FDataSet == nullptr) DatabaseErrorFmt(SDataSetMissing, DisplayName());
  FDataSet->SetFieldData(this, Buffer);
}

void TField::Validate(const void* Buffer) {
  // Guards against reentry, so a handler that writes the field does not validate again. Both
  // members are reset on normal return and on throw.
  if (!OnValidate || FIsValidating) return;
  FIsValidating = true;
  FValidating = Buffer;
  try {
    OnValidate(*this);
  } catch (...) {
    FIsValidating = false;
    FValidating = nullptr;
    throw;
  }
  FIsValidating = false;
  FValidating = nullptr;
}

bool TField::IsNull() {
  // A blob with no stream or with zero length counts as null.
  if (IsBlobFieldType(FDataType)) {
    std::unique_ptr<TStream> stream = FDataSet != nullptr ? FDataSet->CreateBlobStream(this, bmRead) : nullptr;
    return stream == nullptr || stream->Size() == 0;
  }
  return !GetData(nullptr);
}

bool TField::CanModify() {
  if (FReadOnly || FDataSet == nullptr) return false;
  // Non-data fields can be written only while the dataset computes calculated fields. In dsSetKey,
  // only index fields can be written.
  if (FFieldKind != fkData) return FDataSet->State() == dsCalcFields;
  if (FDataSet->State() == dsSetKey) return FDataSet->GetIsIndexField(this);
  return FDataSet->CanModify();
}

// ---- Typed access ----

namespace {

NativeValue ReadValue(TField& field) {
  NativeValue value;
  // The two extra zero bytes keep a terminator after a narrow or wide string that fills its whole
  // native size.
  value.bytes.assign(static_cast<size_t>(field.DataSize()) + 2, 0);
  value.has = field.GetData(value.bytes.data());
  return value;
}

template <typename T>
T NativeAs(const NativeValue& v) {
  return ReadNative<T>(v.bytes.data());
}

// The blob value's bytes through the dataset's blob stream.
std::string ReadBlob(TField& field) {
  std::unique_ptr<TStream> stream =
      field.DataSet() != nullptr ? field.DataSet()->CreateBlobStream(&field, bmRead) : nullptr;
  if (stream == nullptr) return {};
  std::string bytes(static_cast<size_t>(stream->Size()), '\0');
  stream->SetPosition(0);
  // Keeps only the bytes actually read, which may be fewer than Size.
  const int64_t n = stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  bytes.resize(static_cast<size_t>(n));
  return bytes;
}

void WriteBlob(TField& field, const void* data, size_t size) {
  std::unique_ptr<TStream> stream =
      field.DataSet() != nullptr ? field.DataSet()->CreateBlobStream(&field, bmWrite) : nullptr;
  // Raises an error rather than dropping the write silently when no stream is available.
  if (stream == nullptr) DatabaseError(SFieldAccessError);
  stream->Write(data, static_cast<int64_t>(size));
}

}  // namespace

String TField::AsString() {
  switch (FDataType) {
    case ftMemo:
    case ftBlob: return AnsiToUnicode(ReadBlob(*this));
    case ftWideMemo: {
      const std::string bytes = ReadBlob(*this);
      // The bytes are taken as UTF-16 units, and an odd trailing byte is dropped: 5 bytes give 2
      // characters.
      String text(bytes.size() / 2, u'\0');
      std::memcpy(text.data(), bytes.data(), text.size() * 2);
      return text;
    }
    default: return GetText(false);
  }
}

String TField::GetText(bool DisplayText) {
  (void)DisplayText;
  const NativeValue v = ReadValue(*this);
  if (!v.has) return String();
  switch (FDataType) {
    case ftString: return AnsiToUnicode(reinterpret_cast<const char*>(v.bytes.data()));
    case ftWideString: {
      String text;
      // Reads 2-byte units up to the first zero unit or the end of the buffer.
      for (size_t i = 0; i + 1 < v.bytes.size(); i += 2) {
        const char16_t c = ReadNative<char16_t>(v.bytes.data() + i);
        if (c == 0) break;
        text.push_back(c);
      }
      return text;
    }
    case ftSmallint:
    case ftBoolean:
      // Booleans are stored as 16-bit integers, where any nonzero value means true.
      if (FDataType == ftBoolean) return NativeAs<int16_t>(v) != 0 ? u"True" : u"False";
      return IntToString(NativeAs<int16_t>(v));
    case ftWord: return IntToString(NativeAs<uint16_t>(v));
    case ftInteger:
    case ftAutoInc: return IntToString(NativeAs<int32_t>(v));
    case ftLargeint: return Int64ToString(NativeAs<int64_t>(v));
    case ftFloat: return FloatToStr(NativeAs<double>(v));
    case ftDate: return FormatDateTime(u"ddddd", NativeDateToDateTime(NativeAs<int32_t>(v)));
    case ftTime: return FormatDateTime(u"tt", NativeAs<int32_t>(v) / kMSecsPerDay);
    case ftDateTime: return FormatDateTime(u"c", NativeDateTimeToDateTime(NativeAs<double>(v)));
    default: return String();
  }
}

void TField::SetAsString(const String& Value) {
  switch (FDataType) {
    // The buffer handed on holds the field's whole native size (the text,
    // then zeros): its readers copy that many bytes.
    case ftString: {
      AnsiString text = UnicodeToAnsi(Value);
      // Truncation counts ANSI bytes after conversion: with FSize 5, "abcdefg" is stored as
      // "abcde" plus zeros.
      if (static_cast<int32_t>(text.size()) > FSize) text.resize(static_cast<size_t>(FSize));
      text.resize(static_cast<size_t>(FSize) + 1, '\0');
      SetData(text.data());
      return;
    }
    case ftWideString: {
      String text = Value;
      if (static_cast<int32_t>(text.size()) > FSize) text.resize(static_cast<size_t>(FSize));
      text.resize(static_cast<size_t>(FSize) + 1, u'\0');
      SetData(text.data());
      return;
    }
    case ftMemo:
    case ftBlob: {
      const AnsiString text = UnicodeToAnsi(Value);
      WriteBlob(*this, text.data(), text.size());
      return;
    }
    case ftWideMemo: WriteBlob(*this, Value.data(), Value.size() * 2); return;
    default: break;
  }
  // For the remaining kinds, surrounding spaces are ignored, and blank text clears the field
  // (null) instead of writing zero.
  const String text = Trimmed(Value);
  if (text.empty()) {
    Clear();
    return;
  }
  if (IsIntegerKind(FDataType)) {
    SetAsLargeInt(StrToInt64(text));
  } else if (FDataType == ftFloat) {
    // The locale's decimal separator is rewritten to '.' before StrToFloat, so with ',' the text
    // "3,5" becomes "3.5".
    String number = text;
    for (char16_t& c : number)
      if (c == FormatSettings().DecimalSeparator) c = u'.';
    SetAsFloat(StrToFloat(number));
  } else if (FDataType == ftBoolean) {
    const String upper = UpperCase(text);
    // Matching is case-insensitive after UpperCase. Any word outside both lists raises
    // EConvertError.
    if (upper == u"TRUE" || upper == u"T" || upper == u"1" || upper == u"JA") SetAsBoolean(true);
    else if (upper == u"FALSE" || upper == u"F" || upper == u"0" || upper == u"NEIN") SetAsBoolean(false);
    else throw EConvertError(u"'" + text + u"' ist kein gültiger boolescher Wert");
  } else if (IsDateKind(FDataType)) {
    // All three date kinds parse with StrToDate, and SetAsDateTime then converts to the field's
    // native form.
    SetAsDateTime(StrToDate(text));
  } else {
    DatabaseErrorFmt(SFieldTypeMismatch, DisplayName());
  }
}

int64_t TField::AsLargeInt() {
  if (FDataType == ftString || FDataType == ftWideString) {
    const String text = Trimmed(AsString());
    // Text fields are parsed, and blank text reads as 0.
    return text.empty() ? 0 : StrToInt64(text);
  }
  const NativeValue v = ReadValue(*this);
  // A null value reads as 0 for every non-text kind.
  if (!v.has) return 0;
  switch (FDataType) {
    case ftSmallint:
    case ftBoolean: return FDataType == ftBoolean ? (NativeAs<int16_t>(v) != 0 ? 1 : 0) : NativeAs<int16_t>(v);
    case ftWord: return NativeAs<uint16_t>(v);
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return NativeAs<int32_t>(v);
    case ftLargeint: return NativeAs<int64_t>(v);
    case ftFloat:
    // llround rounds halves away from zero, so 2.5 gives 3.
    case ftDateTime: return std::llround(NativeAs<double>(v));
    default: DatabaseErrorFmt(SFieldTypeMismatch, DisplayName());
  }
}

int32_t TField::AsInteger() {
  const int64_t value = AsLargeInt();
  // Out-of-range values raise a range error instead of being truncated.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) RangeError();
  return static_cast<int32_t>(value);
}

void TField::SetAsInteger(int32_t Value) { SetAsLargeInt(Value); }

void TField::SetAsLargeInt(int64_t Value) {
  switch (FDataType) {
    case ftSmallint: {
      // Each kind is checked against its native width first; 70000 into ftSmallint raises.
      // CheckRange, which accepts every value in TField, then runs before the write.
      if (Value < INT16_MIN || Value > INT16_MAX) RangeError();
      CheckRange(static_cast<double>(Value));
      const auto v = static_cast<int16_t>(Value);
      SetData(&v);
      return;
    }
    case ftWord: {
      if (Value < 0 || Value > UINT16_MAX) RangeError();
      CheckRange(static_cast<double>(Value));
      const auto v = static_cast<uint16_t>(Value);
      SetData(&v);
      return;
    }
    case ftInteger:
    case ftAutoInc: {
      if (Value < INT32_MIN || Value > INT32_MAX) RangeError();
      CheckRange(static_cast<double>(Value));
      const auto v = static_cast<int32_t>(Value);
      SetData(&v);
      return;
    }
    case ftLargeint:
      CheckRange(static_cast<double>(Value));
      SetData(&Value);
      return;
    case ftFloat: SetAsFloat(static_cast<double>(Value)); return;
    case ftBoolean: SetAsBoolean(Value != 0); return;
    case ftString:
    case ftWideString:
    case ftMemo:
    // Text and memo kinds store the decimal text of the number.
    case ftWideMemo: SetAsString(Int64ToString(Value)); return;
    default: DatabaseErrorFmt(SFieldTypeMismatch, DisplayName());
  }
}

double TField::AsFloat() {
  switch (FDataType) {
    case ftFloat: {
      const NativeValue v = ReadValue(*this);
      // A null float reads as 0.
      return v.has ? NativeAs<double>(v) : 0;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: return AsDateTime();
    case ftString:
    case ftWideString: {
      String text = Trimmed(AsString());
      for (char16_t& c : text)
        if (c == FormatSettings().DecimalSeparator) c = u'.';
      return text.empty() ? 0 : StrToFloat(text);
    }
    // Other kinds go through AsLargeInt, which raises for kinds it cannot read.
    default: return static_cast<double>(AsLargeInt());
  }
}

void TField::SetAsFloat(double Value) {
  switch (FDataType) {
    case ftFloat:
      CheckRange(Value);
      SetData(&Value);
      return;
    case ftDate:
    case ftTime:
    case ftDateTime: SetAsDateTime(Value); return;
    case ftString:
    case ftWideString: SetAsString(FloatToStr(Value)); return;
    default:
      // NaN, infinities and magnitudes beyond 9.2e18 are rejected before llround, which keeps the
      // result inside int64_t.
      if (!std::isfinite(Value) || std::fabs(Value) > 9.2e18) RangeError();
      SetAsLargeInt(std::llround(Value));
  }
}

bool TField::AsBoolean() {
  if (FDataType == ftString || FDataType == ftWideString) {
    const String upper = UpperCase(Trimmed(AsString()));
    // Only the words SetAsString accepts as true read true; any other text, including unknown
    // words, reads false.
    return upper == u"TRUE" || upper == u"T" || upper == u"1" || upper == u"JA";
  }
  return AsLargeInt() != 0;
}

void TField::SetAsBoolean(bool Value) {
  if (FDataType == ftBoolean) {
    const int16_t v = Value ? 1 : 0;
    SetData(&v);
  } else if (FDataType == ftString || FDataType == ftWideString) {
    SetAsString(Value ? u"True" : u"False");
  } else {
    // Integer kinds store 1 or 0, and unsupported kinds raise in SetAsLargeInt.
    SetAsLargeInt(Value ? 1 : 0);
  }
}

TDateTime TField::AsDateTime() {
  if (FDataType == ftString || FDataType == ftWideString) {
    const String text = Trimmed(AsString());
    // Blank text gives 0 instead of raising a parse error.
    return text.empty() ? 0 : StrToDate(text);
  }
  const NativeValue v = ReadValue(*this);
  if (!v.has) return 0;
  switch (FDataType) {
    case ftDate: return NativeDateToDateTime(NativeAs<int32_t>(v));
    case ftTime: return NativeAs<int32_t>(v) / kMSecsPerDay;
    case ftDateTime: return NativeDateTimeToDateTime(NativeAs<double>(v));
    case ftFloat: return NativeAs<double>(v);
    default: DatabaseErrorFmt(SFieldTypeMismatch, DisplayName());
  }
}

void TField::SetAsDateTime(TDateTime Value) {
  switch (FDataType) {
    case ftDate: {
      const int32_t day = DateTimeToNativeDate(Value);
      // The date is converted to a native day number and must pass IsValidNativeDate before it is
      // written.
      if (!IsValidNativeDate(day)) RangeError();
      SetData(&day);
      return;
    }
    case ftTime: {
      // Keeps only the time of day: the absolute fractional part, rounded to whole milliseconds.
      // 2.25 stores a quarter of kMSecsPerDay.
      const double fraction = std::fabs(Value - std::trunc(Value));
      const auto msecs = static_cast<int32_t>(std::lround(fraction * kMSecsPerDay));
      SetData(&msecs);
      return;
    }
    case ftDateTime: {
      const double msecs = DateTimeToNativeDateTime(Value);
      SetData(&msecs);
      return;
    }
    case ftFloat: SetAsFloat(Value); return;
    case ftString:
    case ftWideString: SetAsString(FormatDateTime(u"c", Value)); return;
    default: DatabaseErrorFmt(SFieldTypeMismatch, DisplayName());
  }
}

Variant TField::Value() {
  // Null gives an empty Variant; for blobs this uses the stream test in IsNull.
  if (IsNull()) return Variant{};
  switch (FDataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: return AsInteger();
    case ftLargeint: return AsLargeInt();
    case ftFloat: return AsFloat();
    case ftBoolean: return AsBoolean();
    case ftDate:
    case ftTime:
    // Dates are wrapped in VarDate, so SetValue sends them back through SetAsDateTime rather than
    // SetAsFloat.
    case ftDateTime: return VarDate{AsDateTime()};
    default: return AsString();
  }
}

void TField::SetValue(const Variant& Value) {
  struct Visitor {
    TField& field;
    // An empty Variant clears the field, so Value and SetValue round-trip null.
    void operator()(std::monostate) const { field.Clear(); }
    void operator()(int32_t v) const { field.SetAsInteger(v); }
    void operator()(int64_t v) const { field.SetAsLargeInt(v); }
    void operator()(double v) const { field.SetAsFloat(v); }
    void operator()(bool v) const { field.SetAsBoolean(v); }
    void operator()(const String& v) const { field.SetAsString(v); }
    void operator()(const VarDate& v) const { field.SetAsDateTime(v.value); }
  };
  std::visit(Visitor{*this}, Value);
}

String TField::DisplayText() {
  String text;
  // OnGetText replaces the built-in formatting entirely; true asks for display text.
  if (OnGetText) OnGetText(*this, text, true);
  else text = GetText(true);
  return text;
}

String TField::Text() {
  String text;
  if (OnGetText) OnGetText(*this, text, false);
  else text = GetText(false);
  return text;
}

void TField::SetText(const String& Value) {
  // OnSetText, when set, takes over parsing; otherwise SetAsString does it.
  if (OnSetText) OnSetText(*this, Value);
  else SetAsString(Value);
}

void TField::CheckRange(double Value) { (void)Value; }

void TField::RangeError() { DatabaseErrorFmt(SFieldRangeError, DisplayName()); }

// ---- TFields ----

TField* TFields::Field(int32_t Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError);
  return FList[static_cast<size_t>(Index)].get();
}

TField* TFields::Add(std::unique_ptr<TField> Field) {
  TField* field = Field.get();
  FList.push_back(std::move(Field));
  // Sets the field's back-pointer and its index as the last position.
  field->FFields = this;
  field->FIndex = Count() - 1;
  return field;
}

void TFields::Delete(int32_t Index) {
  // Raises on a bad index before erasing; the erased unique_ptr destroys the field.
  Field(Index);  // checks the index
  FList.erase(FList.begin() + Index);
  // Renumbers from Index so each later field's FIndex matches its new position.
  Renumber(static_cast<size_t>(Index));
}

std::unique_ptr<TField> TFields::Extract(TField* Field) {
  const int32_t index = IndexOf(Field);
  // An unknown field leaves the list unchanged and returns nullptr. A found one comes back owned
  // and detached from the list.
  if (index < 0) return nullptr;
  std::unique_ptr<TField> owned = std::move(FList[static_cast<size_t>(index)]);
  FList.erase(FList.begin() + index);
  Renumber(static_cast<size_t>(index));
  owned->FFields = nullptr;
  owned->FIndex = -1;
  return owned;
}

void TFields::Clear() { FList.clear(); }

TField* TFields::FindField(StringView Name) const {
  const String wanted = UpperCase(Name);
  // Compares names case-insensitively by upper-casing both; the first match in list order wins.
  for (const auto& field : FList)
    if (field->FieldName().size() == wanted.size() && UpperCase(field->FieldName()) == wanted) return field.get();
  return nullptr;
}

TField* TFields::FieldByName(StringView Name) const {
  TField* field = FindField(Name);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, String(Name));
  return field;
}

void TFields::Renumber(size_t From) {
  for (size_t i = From; i < FList.size(); ++i) FList[i]->FIndex = static_cast<int32_t>(i);
}
