/*
 * Keys of a text field file. Each key holds its number, the column indexes it sorts and searches
 * by, and one string field per column for search values. The key list owns the keys and tracks the
 * current key by its number. It re-sorts the owning file whenever the current key changes or the
 * list is cleared. Streaming writes a key as its number and columns, and the list as its count,
 * each key, then the current key number; reading rebuilds them in that order.
 */
#include "dataset/textfiles/cTextFieldFileKey.h"

#include <algorithm>

#include "core/lists/Compare.h"
#include "core/streams/cPersistentStreamer.h"
#include "core/strings/Conversions.h"
#include "dataset/textfiles/ECSVException.h"
#include "dataset/textfiles/cTextFieldFile.h"

// ---------------------------------------------------------------- cTextFieldFileKey

cTextFieldFileKey::cTextFieldFileKey(cTextFieldFile* TextFieldFile, int32_t KeyNo)
    : FTextFieldFile(TextFieldFile),
      FKeyNo(KeyNo),
      FKeySpalten(std::make_unique<cLongList>()),
      FKeyFields(std::make_unique<cCSVFields>()) {}

// Copies the number, columns and search fields of src, but binds the copy to the file passed, not
// to src's file.
cTextFieldFileKey::cTextFieldFileKey(cTextFieldFile* TextFieldFile, const cTextFieldFileKey* src)
    : FTextFieldFile(TextFieldFile),
      FKeyNo(src->FKeyNo),
      FKeySpalten(std::make_unique<cLongList>(src->FKeySpalten.get())),
      FKeyFields(std::make_unique<cCSVFields>(src->FKeyFields.get())) {}

// Search fields are not streamed: they are rebuilt from the columns by AddSpalte, so their titles
// come from the file's current fields, and their values start empty.
cTextFieldFileKey::cTextFieldFileKey(cTextFieldFile* TextFieldFile, cPersistentStreamer& streamer)
    : cTextFieldFileKey(TextFieldFile, 0) {
  FKeyNo = streamer.readInt();
  const cLongList columns(streamer);
  for (int32_t i = 0; i < columns.Count(); ++i) AddSpalte(columns.GetLong(i));
}

void cTextFieldFileKey::saveToStream(cPersistentStreamer& streamer) const {
  streamer.write(FKeyNo);
  FKeySpalten->saveToStream(streamer);
}

// Keys order by number alone.
int cTextFieldFileKey::compare(const cUrLstElement* SecEle) const {
  return CompareInteger(FKeyNo, static_cast<const cTextFieldFileKey*>(SecEle)->FKeyNo);
}

// A column outside the file's fields, or a key without a file, gets the title "Spalte-<n>"; column
// 7 of a three-field file gives "Spalte-7". The search field is a string field whatever the column
// holds.
void cTextFieldFileKey::AddSpalte(int32_t Spalte) {
  const cCSVFields* fields = FTextFieldFile != nullptr ? FTextFieldFile->Fields() : nullptr;
  const String title = fields != nullptr && Spalte >= 0 && Spalte < fields->Count()
                           ? fields->GetField(Spalte)->Name()
                           : u"Spalte-" + IntToString(Spalte);
  FKeyFields->Add(title, csvdtString, -1, false, -1);
  FKeySpalten->Add(Spalte);
}

// With LstIsRecord the list is a whole record: key field i takes the entry at its column, else
// entry i. For columns {2,0} and the record "a","b","c" the search values are "c","a". A missing
// entry leaves that value unchanged.
void cTextFieldFileKey::setKeyFields(const TStringList& Lst, bool LstIsRecord) {
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const int32_t line = LstIsRecord ? GetSpalte(i) : i;
    if (line >= 0 && line < Lst.Count()) FKeyFields->GetField(i)->SetAsString(Lst.Strings(line));
  }
}

// ---------------------------------------------------------------- cTextFieldFileKeys

cTextFieldFileKeys::cTextFieldFileKeys(cTextFieldFile* TextFieldFile) : FTextFieldFile(TextFieldFile) {}

cTextFieldFileKeys::cTextFieldFileKeys(cTextFieldFile* TextFieldFile, const cTextFieldFileKeys* src)
    : FTextFieldFile(TextFieldFile) {
  doAssign(src);
}

void cTextFieldFileKeys::loadFromStream(cPersistentStreamer& streamer) {
  Clear();
  const int32_t count = streamer.readInt();
  for (int32_t i = 0; i < count; ++i) cList::Add(new cTextFieldFileKey(FTextFieldFile, streamer));
  // Set after all keys are read so the number can be found; this sorts the file, and an unknown
  // number raises ECSVKeyNoFound.
  SetKeyNo(streamer.readInt());
}

void cTextFieldFileKeys::saveToStream(cPersistentStreamer& streamer) const {
  streamer.write(Count());
  for (int32_t i = 0; i < Count(); ++i) GetKey(i)->saveToStream(streamer);
  streamer.write(FKeyNo);
}

cTextFieldFileKey* cTextFieldFileKeys::FindKeyNo(int32_t KeyNo) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetKey(i)->KeyNo() == KeyNo) return GetKey(i);
  return nullptr;
}

cTextFieldFileKey* cTextFieldFileKeys::AddExt(int32_t KeyNo, const cLongList& Fields) {
  // A duplicate number raises before anything is added.
  if (FindKeyNo(KeyNo) != nullptr) throw ECSVKeyExists(u"Key " + IntToString(KeyNo) + u"already exists");
  auto* key = new cTextFieldFileKey(FTextFieldFile, KeyNo);
  cList::Add(key);
  for (int32_t i = 0; i < Fields.Count(); ++i) key->AddSpalte(Fields.GetLong(i));
  return key;
}

cTextFieldFileKey* cTextFieldFileKeys::Add(int32_t KeyNo, const std::vector<int32_t>& Fields) {
  cLongList columns;
  for (int32_t column : Fields) columns.Add(column);
  return AddExt(KeyNo, columns);
}

// An equal number returns without sorting. -1 clears the current key; any other unknown number
// raises and changes nothing.
void cTextFieldFileKeys::SetKeyNo(int32_t value) {
  if (value == FKeyNo) return;
  cTextFieldFileKey* key = FindKeyNo(value);
  if (key == nullptr && value != -1) throw ECSVKeyNoFound(u"Key " + IntToString(value) + u" not found");
  FAktKey = key;
  FKeyNo = value;
  if (FTextFieldFile != nullptr) FTextFieldFile->Sortiere();
}

int32_t cTextFieldFileKeys::GetAktKeyFieldNo(int32_t Idx) const {
  // Without a current key every index raises the list index error.
  if (FAktKey == nullptr) RaiseListIndexError(Idx);
  return FAktKey->GetSpalte(Idx);
}

cCSVField* cTextFieldFileKeys::GetAktKeyField(int32_t Idx) const {
  if (FAktKey == nullptr) RaiseListIndexError(Idx);
  return FAktKey->Fields()->GetField(Idx);
}

int32_t cTextFieldFileKeys::AktKeyFieldCount() const { return FAktKey != nullptr ? FAktKey->FieldCount() : 0; }

// The current key is dropped before the keys are freed, so it never points at a freed key; the
// file is then sorted by whole lines.
void cTextFieldFileKeys::Clear() {
  FAktKey = nullptr;
  FKeyNo = -1;
  cAssignList::Clear();
  if (FTextFieldFile != nullptr) FTextFieldFile->Sortiere();
}

void cTextFieldFileKeys::AddCopyOf(const cUrLstElement* Ele) {
  cList::Add(new cTextFieldFileKey(FTextFieldFile, static_cast<const cTextFieldFileKey*>(Ele)));
}

void cTextFieldFileKeys::doAssign(const cAssignList* Source) {
  cAssignList::doAssign(Source);
  // Set after the keys are copied so the number is found among them; this sorts the file.
  SetKeyNo(static_cast<const cTextFieldFileKeys*>(Source)->FKeyNo);
}
