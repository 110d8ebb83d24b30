/*
 * Implements an in-memory dataset on top of the TDataSet hooks. Each row pairs an id from a
 * running counter with a data block in which every field takes a has-value byte and then its
 * native bytes. Record buffers append the calculated fields and an info area holding a bookmark
 * flag and the row id. GetRecord moves FCursor and copies rows into buffers, and bookmarks map ids
 * back to indexes. Posts, adds and deletes change FRows directly, and the failEdits, failPosts and
 * failDeletes counters make the next calls raise database errors.
 */
#include "tests/dataset/support/memory_dataset.h"

#include <cstring>
#include <stdexcept>

#include "core/text/codec.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/NativeBuffer.h"

namespace qeltest {

namespace {

// Bools give 0 or 1, and doubles are truncated toward zero, so 2.9 gives 2; strings and any other
// kinds throw.
int64_t AsInt(const Variant& v) {
  if (const auto* i = std::get_if<int32_t>(&v)) return *i;
  if (const auto* l = std::get_if<int64_t>(&v)) return *l;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  throw std::invalid_argument("no integer");
}

double AsDouble(const Variant& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  // A date gives its stored number; other kinds go through AsInt, so a string throws there.
  if (const auto* t = std::get_if<VarDate>(&v)) return t->value;
  return static_cast<double>(AsInt(v));
}

// Writes a value into a field's native slot (has-byte, then DataSize bytes).
void PutNative(uint8_t* slot, const TFieldDef& def, const Variant& v) {
  const int32_t size = NativeDataSize(def.DataType, def.Size);
  // Clearing the has-byte with the data means a monostate value leaves the field null with zero
  // bytes.
  std::memset(slot, 0, static_cast<size_t>(size) + 1);
  if (std::holds_alternative<std::monostate>(v)) return;
  slot[0] = 1;
  uint8_t* p = slot + 1;
  switch (def.DataType) {
    case ftString: {
      AnsiString text = UnicodeToAnsi(std::get<String>(v));
      // Text longer than the field is cut to Size characters.
      if (static_cast<int32_t>(text.size()) > def.Size) text.resize(static_cast<size_t>(def.Size));
      std::memcpy(p, text.data(), text.size());
      break;
    }
    case ftWideString: {
      String text = std::get<String>(v);
      if (static_cast<int32_t>(text.size()) > def.Size) text.resize(static_cast<size_t>(def.Size));
      // UTF-16 text takes two bytes per unit.
      std::memcpy(p, text.data(), text.size() * 2);
      break;
    }
    case ftSmallint:
    case ftBoolean: WriteNative(p, static_cast<int16_t>(AsInt(v))); break;
    case ftWord: WriteNative(p, static_cast<uint16_t>(AsInt(v))); break;
    case ftInteger:
    case ftAutoInc: WriteNative(p, static_cast<int32_t>(AsInt(v))); break;
    case ftLargeint: WriteNative(p, AsInt(v)); break;
    case ftFloat: WriteNative(p, AsDouble(v)); break;
    case ftDate: WriteNative(p, DateTimeToNativeDate(AsDouble(v))); break;
    case ftDateTime: WriteNative(p, DateTimeToNativeDateTime(AsDouble(v))); break;
    // Field kinds outside this switch throw, so a memory dataset's definitions may use only the
    // kinds above.
    default: throw std::invalid_argument("kind not kept by the memory dataset");
  }
}

Variant GetNativeValue(const uint8_t* slot, const TFieldDef& def) {
  // A zero has-byte means null and gives an empty Variant.
  if (slot[0] == 0) return Variant{};
  const uint8_t* p = slot + 1;
  switch (def.DataType) {
    case ftString: return AnsiToUnicode(reinterpret_cast<const char*>(p));
    case ftWideString: {
      String text;
      for (int32_t i = 0; i < def.Size; ++i) {
        const char16_t c = ReadNative<char16_t>(p + 2 * i);
        // Reading stops at the first zero unit or after Size units.
        if (c == 0) break;
        text.push_back(c);
      }
      return text;
    }
    case ftSmallint: return static_cast<int32_t>(ReadNative<int16_t>(p));
    // Booleans are kept as 16-bit values, and any nonzero value reads as true.
    case ftBoolean: return ReadNative<int16_t>(p) != 0;
    case ftWord: return static_cast<int32_t>(ReadNative<uint16_t>(p));
    case ftInteger:
    case ftAutoInc: return ReadNative<int32_t>(p);
    case ftLargeint: return ReadNative<int64_t>(p);
    case ftFloat: return ReadNative<double>(p);
    case ftDate: return VarDate{NativeDateToDateTime(ReadNative<int32_t>(p))};
    case ftDateTime: return VarDate{NativeDateTimeToDateTime(ReadNative<double>(p))};
    default: return Variant{};
  }
}

bool SameValue(const Variant& a, const Variant& b) {
  const auto* sa = std::get_if<String>(&a);
  const auto* sb = std::get_if<String>(&b);
  // A string equals only an equal string, and null equals only null. Other pairs compare as
  // numbers, so int32 5, int64 5 and double 5.0 match, and a date matches its number.
  if (sa != nullptr || sb != nullptr) return sa != nullptr && sb != nullptr && *sa == *sb;
  const bool na = std::holds_alternative<std::monostate>(a);
  const bool nb = std::holds_alternative<std::monostate>(b);
  if (na || nb) return na && nb;
  return AsDouble(a) == AsDouble(b);
}

constexpr int32_t kInfoSize = 5;  // flag, id

}  // namespace

MemoryDataSet::MemoryDataSet(std::vector<TFieldDef> defs) : FDefs(std::move(defs)) {
  // FDataSize is the sum of one has-byte plus the native size of each field; FieldOffset adds the
  // same terms for the earlier fields.
  for (const TFieldDef& def : FDefs) FDataSize += 1 + NativeDataSize(def.DataType, def.Size);
}

MemoryDataSet::~MemoryDataSet() { CloseForDestroy(); }

int32_t MemoryDataSet::FieldOffset(int32_t FieldNo) const {
  int32_t offset = 0;
  // FieldNo is 1-based: field 1 starts at 0, and field 2 starts after field 1's has-byte and data.
  for (int32_t i = 0; i < FieldNo - 1; ++i) offset += 1 + NativeDataSize(FDefs[static_cast<size_t>(i)].DataType, FDefs[static_cast<size_t>(i)].Size);
  return offset;
}

int32_t MemoryDataSet::AddRow(const std::vector<Variant>& values) {
  // Each new row takes the next id, so bookmarks stay tied to rows across inserts and deletes.
  Row row{FNextId++, std::vector<uint8_t>(static_cast<size_t>(FDataSize), 0)};
  // Values missing at the end of the list become null.
  for (size_t i = 0; i < FDefs.size(); ++i)
    PutNative(row.data.data() + FieldOffset(static_cast<int32_t>(i) + 1), FDefs[i],
              i < values.size() ? values[i] : Variant{});
  FRows.push_back(std::move(row));
  return FRows.back().id;
}

Variant MemoryDataSet::RowValue(int32_t RowIndex, int32_t Field) const {
  // Field is 0-based here, hence Field + 1 for FieldOffset.
  return GetNativeValue(FRows.at(static_cast<size_t>(RowIndex)).data.data() + FieldOffset(Field + 1),
                        FDefs.at(static_cast<size_t>(Field)));
}

int32_t MemoryDataSet::IdOf(uint8_t* Buffer) const {
  int32_t id = 0;
  // Reads the 4-byte id from the info area through IdBytes; memcpy avoids an unaligned read.
  std::memcpy(&id, IdBytes(Buffer), sizeof id);
  return id;
}

void MemoryDataSet::SetIdOf(uint8_t* Buffer, int32_t Id) const { std::memcpy(IdBytes(Buffer), &Id, sizeof Id); }

int32_t MemoryDataSet::BufferId(int32_t Index) const {
  uint8_t* buffer = GetBuffer(Index);
  // Gives -1 when the framework has no buffer at that index.
  return buffer != nullptr ? IdOf(buffer) : -1;
}

int32_t MemoryDataSet::IndexOfId(int32_t Id) const {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].id == Id) return static_cast<int32_t>(i);
  // Gives -1 when the id is no longer present, as after a delete; callers then set FCursor to -1.
  return -1;
}

// ---- Open and close ----

void MemoryDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  for (const TFieldDef& def : FDefs) FieldDefs().Add(def);
  FieldDefs().SetUpdated(true);
}

void MemoryDataSet::InternalOpen() {
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // The buffer is laid out as the data block, then the calculated fields, then the info area of
  // kInfoSize bytes; bookmarks are the 4-byte row id.
  FInfoOffset = FDataSize + CalcFieldsSize();
  FBufferSize = FInfoOffset + kInfoSize;
  SetBookmarkSize(sizeof(int32_t));
  // A cursor of -1 is before the first row and RowCount() is past the last, matching InternalFirst
  // and InternalLast.
  FCursor = -1;
  FOpen = true;
}

void MemoryDataSet::InternalClose() { FOpen = false; }

uint8_t* MemoryDataSet::AllocRecordBuffer() {
  // The buffer is zero-filled and its id set to -1, so BufferId reports no row until a record is
  // fetched.
  auto* buffer = new uint8_t[static_cast<size_t>(FBufferSize)]();
  SetIdOf(buffer, -1);
  return buffer;
}

void MemoryDataSet::FreeRecordBuffer(uint8_t*& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

// ---- Fetching ----

bool MemoryDataSet::Accepts(int32_t Index) {
  if (!Filtered() || !OnFilterRecord) return true;
  // The filter callback gets a full-size scratch buffer holding only the row data; its calculated
  // fields and info area stay zero.
  std::vector<uint8_t> buffer(static_cast<size_t>(FBufferSize), 0);
  std::memcpy(buffer.data(), FRows[static_cast<size_t>(Index)].data.data(), static_cast<size_t>(FDataSize));
  return DoFilterRecord(buffer.data());
}

// gmNext and gmPrior skip rows the filter rejects, and running off either end parks FCursor at
// count or -1. For example, with three rows, row 1 filtered out and FCursor 0, gmNext tests i=1,
// rejects it and lands on 2.
TGetResult MemoryDataSet::GetRecord(uint8_t* Buffer, TGetMode GetMode, bool DoCheck) {
  (void)DoCheck;
  const int32_t count = RowCount();
  switch (GetMode) {
    case gmCurrent:
      Note("Get current");
      if (FCursor < 0 || FCursor >= count || !Accepts(FCursor)) return grError;
      break;
    case gmNext: {
      Note("Get next");
      int32_t i = FCursor + 1;
      while (i < count && !Accepts(i)) ++i;
      if (i >= count) {
        FCursor = count;
        return grEOF;
      }
      FCursor = i;
      break;
    }
    case gmPrior: {
      Note("Get prior");
      // min keeps a cursor parked past the end, at count, from starting beyond the last row.
      int32_t i = std::min(FCursor, count) - 1;
      while (i >= 0 && !Accepts(i)) --i;
      if (i < 0) {
        FCursor = -1;
        return grBOF;
      }
      FCursor = i;
      break;
    }
  }
  std::memcpy(Buffer, FRows[static_cast<size_t>(FCursor)].data.data(), static_cast<size_t>(FDataSize));
  Buffer[FInfoOffset] = bfCurrent;
  // The stored id is what bookmarks, GetRecNo and InternalSetToRecord use later to find the row
  // again.
  SetIdOf(Buffer, FRows[static_cast<size_t>(FCursor)].id);
  return grOK;
}

bool MemoryDataSet::GetCurrentRecord(uint8_t* Buffer) {
  if (FCursor < 0 || FCursor >= RowCount()) return false;
  // Only the data block is copied, so the caller's calculated fields and info area stay as they
  // were.
  std::memcpy(Buffer, FRows[static_cast<size_t>(FCursor)].data.data(), static_cast<size_t>(FDataSize));
  return true;
}

void MemoryDataSet::InternalFirst() {
  Note("First");
  FCursor = -1;
}

void MemoryDataSet::InternalLast() {
  Note("Last");
  FCursor = RowCount();
}

void MemoryDataSet::InternalSetToRecord(uint8_t* Buffer) {
  Note("Set " + std::to_string(IdOf(Buffer)));
  FCursor = IndexOfId(IdOf(Buffer));
}

void MemoryDataSet::InternalGotoBookmark(const uint8_t* Bookmark) {
  const int32_t id = ReadNative<int32_t>(Bookmark);
  Note("Goto " + std::to_string(id));
  FCursor = IndexOfId(id);
}

TBookmarkFlag MemoryDataSet::GetBookmarkFlag(uint8_t* Buffer) {
  return static_cast<TBookmarkFlag>(Buffer[FInfoOffset]);
}

void MemoryDataSet::SetBookmarkFlag(uint8_t* Buffer, TBookmarkFlag Value) { Buffer[FInfoOffset] = Value; }

void MemoryDataSet::GetBookmarkData(uint8_t* Buffer, uint8_t* Data) { std::memcpy(Data, IdBytes(Buffer), 4); }

void MemoryDataSet::SetBookmarkData(uint8_t* Buffer, const uint8_t* Data) { std::memcpy(IdBytes(Buffer), Data, 4); }

void MemoryDataSet::ClearCalcFields(uint8_t* Buffer) {
  std::memset(Buffer + FDataSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---- Changes ----

void MemoryDataSet::InternalInitRecord(uint8_t* Buffer) {
  std::memset(Buffer, 0, static_cast<size_t>(FDataSize));
  SetIdOf(Buffer, -1);
}

void MemoryDataSet::InternalEdit() {
  const int32_t id = FCursor >= 0 && FCursor < RowCount() ? FRows[static_cast<size_t>(FCursor)].id : -1;
  Note("Edit " + std::to_string(id));
  // Each refusal uses up one count: with failEdits at 2, the next two edits throw and the third
  // passes.
  if (failEdits > 0 && failEdits-- > 0) DatabaseError(u"edit refused");
}

void MemoryDataSet::InternalPost() {
  TDataSet::InternalPost();
  // The injected failure is raised before FRows is touched, so a refused post changes no row.
  if (failPosts > 0 && failPosts-- > 0) DatabaseError(u"post refused");
  uint8_t* buffer = ActiveBuffer();
  if (State() == dsEdit) {
    Note("Post edit " + std::to_string(FRows[static_cast<size_t>(FCursor)].id));
    std::memcpy(FRows[static_cast<size_t>(FCursor)].data.data(), buffer, static_cast<size_t>(FDataSize));
    return;
  }
  Note("Post insert");
  Row row{FNextId++, std::vector<uint8_t>(buffer, buffer + FDataSize)};
  const bool append = GetBookmarkFlag(buffer) == bfEOF;
  // A buffer flagged bfEOF, as in an append, goes to the end, and an out-of-range cursor inserts
  // at 0. Otherwise the row goes before the current one and becomes current; with cursor 2 of 5
  // rows, it lands at index 2.
  const int32_t at = append || FCursor < 0 || FCursor > RowCount() ? (append ? RowCount() : 0) : FCursor;
  FRows.insert(FRows.begin() + at, std::move(row));
  FCursor = at;
}

void MemoryDataSet::InternalAddRecord(uint8_t* Buffer, bool Append) {
  Note("Add");
  Row row{FNextId++, std::vector<uint8_t>(Buffer, Buffer + FDataSize)};
  // Unlike InternalPost, an out-of-range cursor appends here instead of inserting at 0.
  const int32_t at = Append || FCursor < 0 || FCursor > RowCount() ? RowCount() : FCursor;
  FRows.insert(FRows.begin() + at, std::move(row));
  FCursor = at;
}

void MemoryDataSet::InternalDelete() {
  Note("Delete " + std::to_string(FRows.at(static_cast<size_t>(FCursor)).id));
  // The refusal comes before the erase, so a refused delete keeps the row.
  if (failDeletes > 0 && failDeletes-- > 0) DatabaseError(u"delete refused");
  // Afterwards FCursor points at the following row, or at RowCount() when the last row was
  // removed.
  FRows.erase(FRows.begin() + FCursor);
}

void MemoryDataSet::InternalCancel() { Note("Cancel"); }

void MemoryDataSet::InternalRefresh() { Note("Refresh"); }

// ---- Field values ----

uint8_t* MemoryDataSet::StateBuffer() {
  switch (State()) {
    // An empty dataset in browse state has no record, so GetFieldData reports no value.
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return FilterRecordBuffer();
    default: return nullptr;
  }
}

bool MemoryDataSet::GetFieldData(TField* Field, void* Buffer) {
  uint8_t* record = StateBuffer();
  if (record == nullptr) return false;
  // Data fields (FieldNo > 0) live in the data block, while calculated fields sit at their Offset
  // past FDataSize.
  const uint8_t* slot = Field->FieldNo() > 0 ? record + FieldOffset(Field->FieldNo()) : record + FDataSize + Field->Offset();
  if (slot[0] == 0) return false;
  // A null Buffer only asks whether the field holds a value.
  if (Buffer != nullptr) std::memcpy(Buffer, slot + 1, static_cast<size_t>(Field->DataSize()));
  return true;
}

void MemoryDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState state = State();
  if (state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsFilter) DatabaseError(SNotEditing);
  uint8_t* record = StateBuffer();
  uint8_t* slot = Field->FieldNo() > 0 ? record + FieldOffset(Field->FieldNo()) : record + FDataSize + Field->Offset();
  const size_t size = static_cast<size_t>(Field->DataSize());
  // Validate runs only for data fields outside calc state, and before the slot is cleared, so if
  // it throws the old value stays.
  if (Field->FieldNo() > 0 && state != dsCalcFields) Field->Validate(Buffer);
  std::memset(slot, 0, size + 1);
  if (Buffer != nullptr) {
    slot[0] = 1;
    if (Field->DataType() == ftString) {
      // At most size - 1 characters are copied, so the last byte stays zero from the memset.
      std::strncpy(reinterpret_cast<char*>(slot + 1), static_cast<const char*>(Buffer), size - 1);
    } else if (Field->DataType() == ftWideString) {
      const auto* text = static_cast<const char16_t*>(Buffer);
      // At most size/2 - 1 units are written, so a zero unit always ends the text.
      for (size_t i = 0; i + 1 < size / 2 && text[i] != 0; ++i) WriteNative(slot + 1 + 2 * i, text[i]);
    } else {
      std::memcpy(slot + 1, Buffer, size);
    }
  }
  // Writes in calc and filter states raise no field-change event.
  if (state != dsCalcFields && state != dsFilter) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
}

// ---- Positions and searches ----

int32_t MemoryDataSet::GetRecNo() {
  if (State() == dsInsert || IsEmpty()) return -1;
  // RecNo counts from 1 by the row's index in FRows, including rows the filter hides.
  return IndexOfId(IdOf(ActiveBuffer())) + 1;
}

void MemoryDataSet::SetRecNo(int32_t Value) {
  CheckBrowseMode();
  // An unchanged or out-of-range value is ignored without scrolling.
  if (Value == RecNo() || Value < 1 || Value > RowCount()) return;
  DoBeforeScroll();
  FCursor = Value - 1;
  Resync(rmCenter);
  DoAfterScroll();
}

int32_t MemoryDataSet::GetRecordCount() {
  int32_t count = 0;
  // Only rows that pass the filter are counted.
  for (int32_t i = 0; i < RowCount(); ++i) count += Accepts(i) ? 1 : 0;
  return count;
}

bool MemoryDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  // Restart puts the cursor just outside the end the search starts from. The match compares field
  // 0 with findValue.
  if (Restart) FCursor = GoForward ? -1 : RowCount();
  for (int32_t i = FCursor + (GoForward ? 1 : -1); i >= 0 && i < RowCount(); i += GoForward ? 1 : -1) {
    if (Accepts(i) && SameValue(RowValue(i, 0), findValue)) {
      FCursor = i;
      Resync(rmExact | rmCenter);
      SetFound(true);
      break;
    }
  }
  if (Found()) DoAfterScroll();
  return Found();
}

bool MemoryDataSet::Locate(const String& KeyFields, const std::vector<Variant>& KeyValues, uint32_t Options) {
  (void)Options;
  // Options are ignored: the first row whose key fields all equal KeyValues under SameValue wins,
  // and KeyValues shorter than the field list throws from at().
  CheckBrowseMode();
  const std::vector<TField*> fields = GetFieldList(KeyFields);
  for (int32_t i = 0; i < RowCount(); ++i) {
    bool equal = true;
    for (size_t k = 0; k < fields.size() && equal; ++k)
      equal = SameValue(RowValue(i, fields[k]->FieldNo() - 1), KeyValues.at(k));
    if (!equal) continue;
    DoBeforeScroll();
    FCursor = i;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
  }
  return false;
}

Variant MemoryDataSet::Lookup(const String& KeyFields, const std::vector<Variant>& KeyValues,
                              const String& ResultFields) {
  const std::vector<TField*> fields = GetFieldList(KeyFields);
  TField* result = FieldByName(ResultFields);
  for (int32_t i = 0; i < RowCount(); ++i) {
    bool equal = true;
    for (size_t k = 0; k < fields.size() && equal; ++k)
      equal = SameValue(RowValue(i, fields[k]->FieldNo() - 1), KeyValues.at(k));
    // Gives the result field of the first matching row without moving the cursor; no match gives
    // null.
    if (equal) return RowValue(i, result->FieldNo() - 1);
  }
  return Variant{};
}

}  // namespace qeltest
