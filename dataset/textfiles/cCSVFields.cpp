/*
 * Owns the ordered cCSVField list of one record together with the record settings: change flag,
 * declared field count, CR LF replacement and start/end character. Fields are created with this
 * set as their owner, so their setters raise its change flag. Values come in from string lists,
 * open arrays and scroll box edits. They go out as a joined line, string lists, list view items
 * and scroll box edits. Streaming writes the settings and then the fields, and loading reads them
 * back in that order.
 */
#include "dataset/textfiles/cCSVFields.h"

#include <algorithm>

#include "core/streams/cPersistentStreamer.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/text/case_map.h"
#include "dataset/textfiles/ECSVException.h"

cCSVFields::cCSVFields() = default;

cCSVFields::cCSVFields(const cCSVFields* Sec) { doAssign(Sec); }

cCSVFields::cCSVFields(cPersistentStreamer& streamer) { loadFromStream(streamer); }

void cCSVFields::loadFromStream(cPersistentStreamer& streamer) {
  // Clear empties the list and resets the flag, and then the flag from the stream is read over it.
  Clear();
  FChanged = streamer.readBool();
  FFieldCount = streamer.readInt();
  FReplaceCrLfWithLf = streamer.readBool();
  FUseFieldStartEnd = streamer.readBool();
  FFieldStartEnd = streamer.readChar();
  const int32_t count = streamer.readInt();
  // Each field gets this set as its owner, so later edits mark this set changed.
  for (int32_t i = 0; i < count; ++i) cList::Add(new cCSVField(this, streamer));
}

void cCSVFields::saveToStream(cPersistentStreamer& streamer) const {
  streamer.write(FChanged);
  streamer.write(FFieldCount);
  streamer.write(FReplaceCrLfWithLf);
  streamer.write(FUseFieldStartEnd);
  streamer.write(FFieldStartEnd);
  // This is the number of field definitions, which can differ from FFieldCount; loadFromStream
  // reads the fields by this count.
  streamer.write(Count());
  for (int32_t i = 0; i < Count(); ++i) GetField(i)->saveToStream(streamer);
}

void cCSVFields::CopySettings(const cCSVFields* Source) {
  FChanged = Source->FChanged;
  FFieldCount = Source->FFieldCount;
  FReplaceCrLfWithLf = Source->FReplaceCrLfWithLf;
  FUseFieldStartEnd = Source->FUseFieldStartEnd;
  FFieldStartEnd = Source->FFieldStartEnd;
}

void cCSVFields::doAssign(const cAssignList* Source) {
  const auto* source = static_cast<const cCSVFields*>(Source);
  cAssignList::doAssign(Source);
  // The settings are copied after the base copy of the fields, so the change flag ends as the
  // source's.
  CopySettings(source);
}

void cCSVFields::AddCopyOf(const cUrLstElement* Ele) {
  // The copy gets this set as its owner, so its edits mark this set rather than the source.
  cList::Add(new cCSVField(this, static_cast<const cCSVField*>(Ele)));
}

cCSVField* cCSVFields::Add(const String& Name, TCSVDataType dataType, int32_t len, bool eraseFirstZeros,
                           int32_t nachKomma) {
  // The new field's number is the count before adding: the third field gets 2.
  auto* field = new cCSVField(this, Count(), Name, dataType, len, eraseFirstZeros, nachKomma);
  cList::Add(field);
  return field;
}

cCSVField* cCSVFields::Insert(int32_t col, const String& Name, TCSVDataType dataType, int32_t len,
                              bool eraseFirstZeros, int32_t nachKomma) {
  // The number follows the order of creation, not the position: inserting at 0 into a set of two
  // fields puts number 2 at index 0.
  auto* field = new cCSVField(this, Count(), Name, dataType, len, eraseFirstZeros, nachKomma);
  cList::Insert(col, field);
  return field;
}

void cCSVFields::AddFields(const TVarRecArray& Names) {
  for (const TVarRec& name : Names) Add(VarRecToString(name), csvdtString, -1, false, -1);
}

void cCSVFields::AddFromList(const TStringList& List) {
  for (int32_t i = 0; i < List.Count(); ++i) Add(List.Strings(i), csvdtString, -1, false, -1);
}

void cCSVFields::SetFieldCount(int32_t value) {
  if (value == FFieldCount) return;
  FFieldCount = value;
  while (Count() < value) Add(u"Spalte-" + IntToString(Count()), csvdtString, -1, false, -1);
}

cCSVField* cCSVFields::GetField(int32_t Idx) const { return ItemAs<cCSVField>(Idx); }

int32_t cCSVFields::indexOf(const String& Name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetField(i)->Name() == Name) return i;
  return -1;
}

cCSVField* cCSVFields::FieldByName(const String& Name, bool throwIfNil) const {
  const int32_t idx = indexOf(Name);
  if (idx >= 0) return GetField(idx);
  if (throwIfNil) throw ECSVFieldNoFound(u"Feld " + Name + u" nicht gefunden in Methode FieldByName");
  return nullptr;
}

cCSVField* cCSVFields::FieldByNameExt(const String& Name, bool IgnoreCase, bool throwIfNil) const {
  // Lower-cases the name once and each title at its comparison; the first match wins.
  const String wanted = IgnoreCase ? LowerCase(Name) : Name;
  for (int32_t i = 0; i < Count(); ++i) {
    const String& title = GetField(i)->Name();
    if ((IgnoreCase ? LowerCase(title) : title) == wanted) return GetField(i);
  }
  if (throwIfNil) throw ECSVFieldNoFound(u"Feld " + Name + u" nicht gefunden in Methode FieldByNameExt");
  return nullptr;
}

void cCSVFields::SetFields(const TStringList& Lst) {
  // Surplus lines are ignored, and fields without a line keep their value.
  const int32_t n = std::min(Lst.Count(), Count());
  for (int32_t i = 0; i < n; ++i) GetField(i)->SetAsString(Lst.Strings(i));
}

void cCSVFields::SetFields(const TVarRecArray& Data) {
  const int32_t n = std::min(static_cast<int32_t>(Data.size()), Count());
  for (int32_t i = 0; i < n; ++i) GetField(i)->AssignValue(Data[i]);
}

String cCSVFields::formatFieldDataForFieldSet(const String& Data) const {
  // The search skips building a new text when there is nothing to replace.
  if (!FReplaceCrLfWithLf || Data.find(u"\r\n") == String::npos) return Data;
  return ReplaceAllStr(Data, u"\r\n", u"\n");
}

String cCSVFields::AsString(char16_t SepChar) const {
  String line;
  for (int32_t i = 0; i < Count(); ++i) {
    // No quoting or escaping: a separator inside a value appears unchanged in the line.
    if (i > 0) line += SepChar;
    line += GetField(i)->AsString();
  }
  return line;
}

void cCSVFields::GetFieldNames(TStringList& Lst) const {
  for (int32_t i = 0; i < Count(); ++i) Lst.Add(GetField(i)->Name());
}

void cCSVFields::GetAsList(TStringList& List) const {
  for (int32_t i = 0; i < Count(); ++i) List.Add(GetField(i)->AsString());
}

void cCSVFields::ClearFieldData() {
  // Goes through SetAsString, so only fields that held a value mark the set changed.
  for (int32_t i = 0; i < Count(); ++i) GetField(i)->SetAsString(String());
}

void cCSVFields::Clear() {
  cAssignList::Clear();
  FChanged = false;
}

void cCSVFields::fillColumns(IListViewAdapter& ListView, bool autoSize) const {
  ListView.ClearColumns();
  for (int32_t i = 0; i < Count(); ++i) ListView.AddColumn(GetField(i)->Name(), autoSize);
}

void cCSVFields::fillListItemWithData(TListViewItem& Item) const {
  Item.SubItems.clear();
  // An empty set gives an empty caption and no sub-items.
  Item.Caption = Count() > 0 ? GetField(0)->AsString() : String();
  for (int32_t i = 1; i < Count(); ++i) Item.SubItems.push_back(GetField(i)->AsString());
}

void cCSVFields::ShowLineInListView(IListViewAdapter& ListView) const {
  // Starts at the existing column count, so columns already there keep their captions and only the
  // missing ones are added.
  for (int32_t i = ListView.ColumnCount(); i < Count(); ++i) ListView.AddColumn(GetField(i)->Name(), true);
  TListViewItem item;
  fillListItemWithData(item);
  ListView.AddItem(item);
}

void cCSVFields::ShowLineInScrollBox(IScrollBoxAdapter& ScrollBox) const {
  constexpr int32_t kLeft = 8, kTop = 8, kRowHeight = 24, kGap = 16, kRightMargin = 8;
  ScrollBox.ClearControls();
  int32_t widest = 0;
  for (int32_t i = 0; i < Count(); ++i)
    widest = std::max(widest, ScrollBox.AddLabel(GetField(i)->Name(), kLeft, kTop + kRowHeight * i));
  const int32_t left = widest + kGap;
  const int32_t width = ScrollBox.ClientWidth() - kRightMargin - left;
  for (int32_t i = 0; i < Count(); ++i)
    ScrollBox.AddEdit(GetField(i)->AsString(), left, kTop + kRowHeight * i, width, i);
}

void cCSVFields::TakeLineFromScrollBox(IScrollBoxAdapter& ScrollBox) {
  // The tag is the field index that ShowLineInScrollBox gave the edit; each text goes through
  // SetAsString, so only changed texts mark the set.
  for (int32_t i = 0; i < ScrollBox.EditCount(); ++i) GetField(ScrollBox.EditTag(i))->SetAsString(ScrollBox.EditText(i));
}
