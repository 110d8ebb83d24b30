// TQELDataSet: Locate and Lookup, by key or by a filter expression.
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/strings/VarRec.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/TField.h"
#include "dataset/table/TQELDataSet.h"

namespace {

// A value inside a filter expression's double quotes: every quote doubled,
// so that it ends the text only where the expression's own quote stands.
String QuotedFilterValue(const String& Value) {
  String quoted;
  for (char16_t c : Value) {
    quoted += c;
    if (c == u'"') quoted += c;
  }
  return quoted;
}

// Points a record-buffer pointer at another buffer for the scope's life and
// puts the old one back when it ends (also when an exception leaves it).
class BufferScope {
 public:
  BufferScope(uint8_t*& Pointer, uint8_t* Buffer) : FPointer(Pointer), FPrevious(std::exchange(Pointer, Buffer)) {}
  ~BufferScope() { FPointer = FPrevious; }
  BufferScope(const BufferScope&) = delete;
  BufferScope& operator=(const BufferScope&) = delete;

 private:
  uint8_t*& FPointer;
  uint8_t* FPrevious;
};

}  // namespace

bool TQELDataSet::LocateRecord(const String& KeyFields, const std::vector<Variant>& KeyValues, uint32_t Options) {
  CheckBrowseMode();
  CursorPosChanged();
  uint8_t* buffer = TempBuffer();
  const std::vector<TField*> fields = GetFieldList(KeyFields);
  if (fields.empty()) return false;
  const bool partial = (Options & loPartialKey) != 0;
  const TFieldType lastType = fields.back()->DataType();

  // The key: the current one when the fields begin it, else the first key
  // they begin. A partial wide text is compared by the filter (its stored
  // bytes are no prefix of its characters).
  int32_t key = 0;
  if (static_cast<int32_t>(fields.size()) <= FIndexFieldCount) {
    bool prefix = true;
    for (size_t i = 0; i < fields.size() && prefix; ++i) prefix = fields[i]->FieldNo() == FIndexFieldMap[i];
    if (prefix) key = FAktKey;
  }
  if (key == 0) key = FQELTable->GetIndexForFields(KeyFields);
  if (partial && lastType == ftWideString) key = 0;

  auto valueOf = [&](size_t i) { return i < KeyValues.size() ? KeyValues[i] : Variant{}; };
  if (key != 0) {
    TempStateScope state(*this, dsFilter);
    BufferScope filterBuffer(FFilterBuffer, buffer);
    InternalInitRecord(buffer);
    for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(valueOf(i));
    int32_t count = static_cast<int32_t>(fields.size());
    int32_t length = 0;
    if (partial && lastType == ftString) {
      --count;
      length = static_cast<int32_t>(VariantToString(valueOf(fields.size() - 1)).size());
    }
    return FQELTable->GetRecordForKey(false, key, false, false, buffer, buffer, length, count);
  }

  String text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += u" AND ";
    text += fields[i]->FieldName() + u"= \"" + QuotedFilterValue(VariantToString(valueOf(i)));
    const bool last = i + 1 == fields.size();
    if (last && partial && (lastType == ftString || lastType == ftWideString)) text += u"*";
    text += u"\"";
  }
  TFilterOptions filterOptions = 0;
  if (Options & loCaseInsensitive) filterOptions |= foCaseInsensitive;
  if (!partial) filterOptions |= foNoPartialCompare;
  std::unique_ptr<TQELUrFilter> filter = CreateFilter(text, filterOptions);
  FQELTable->SetOnStart(FAktKey);
  FQELTable->ActivateFilter(filter.get(), filterOptions);
  bool found = false;
  try {
    found = FQELTable->FindRecord(false, true, FAktKey);
  } catch (...) {
    FQELTable->DeactivateFilter(filter.get());
    throw;
  }
  FQELTable->DeactivateFilter(filter.get());
  if (found) FQELTable->GetCurrentRecord(buffer);
  return found;
}

bool TQELDataSet::Locate(const String& KeyFields, const std::vector<Variant>& KeyValues, uint32_t Options) {
  CheckBrowseMode();
  DoBeforeScroll();
  const bool found = LocateRecord(KeyFields, KeyValues, Options);
  if (found) {
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found;
}

Variant TQELDataSet::Lookup(const String& KeyFields, const std::vector<Variant>& KeyValues,
                            const String& ResultFields) {
  if (!LocateRecord(KeyFields, KeyValues, 0)) return Variant{};
  uint8_t* buffer = TempBuffer();
  GetCalcFields(buffer);
  TField* field = FieldByName(ResultFields);
  TempStateScope state(*this, dsFilter);
  BufferScope filterBuffer(FFilterBuffer, buffer);
  return field->Value();
}

void TQELDataSet::MoveKeyToDBBuf(const uint8_t* Key, int32_t FldCount, uint8_t InitCh, uint8_t* buffer,
                                 int32_t length) {
  std::memset(buffer, InitCh, static_cast<size_t>(std::max(length, 0)));
  int32_t bytes = 0;
  for (int32_t i = 0; i < FldCount && i < FIndexFieldCount; ++i)
    bytes += FQELTable->GetFieldOfIdx(FIndexFieldMap[static_cast<size_t>(i)] - 1)->QELLen();
  std::memcpy(buffer, Key, static_cast<size_t>(std::min(bytes, length)));
}
