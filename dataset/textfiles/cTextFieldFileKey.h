// Keys of a text field file: numbered lists of columns by which the file is
// sorted and searched (cTextFieldFileKey), and the file's set of keys with
// the current one (cTextFieldFileKeys).
//
// A key holds, beside its columns, one string field per column (titled like
// the file's field of that column) with the values searched for.
//
// Streamed forms (cPersistentStreamer): a key is its number (integer) and its
// columns as a cLongList block; the key set is the number of keys, each key,
// then the current key number (-1 for none).
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/StringList.h"
#include "core/lists/cAssignList.h"
#include "core/lists/cLongList.h"
#include "dataset/textfiles/cCSVFields.h"

class cTextFieldFile;

class cTextFieldFileKey : public cUrLstElement {
 public:
  cTextFieldFileKey(cTextFieldFile* TextFieldFile, int32_t KeyNo);
  // A copy of src (columns and search values) for TextFieldFile.
  cTextFieldFileKey(cTextFieldFile* TextFieldFile, const cTextFieldFileKey* src);
  // Reads the number and the columns, adding each with AddSpalte.
  cTextFieldFileKey(cTextFieldFile* TextFieldFile, cPersistentStreamer& streamer);
  void saveToStream(cPersistentStreamer& streamer) const;

  // CompareInteger of the key numbers.
  int compare(const cUrLstElement* SecEle) const override;

  // Adds the column and a string search field titled like the file's field
  // of that column ("Spalte-" + column while the file has no such field).
  void AddSpalte(int32_t Spalte);
  int32_t GetSpalte(int32_t Idx) const { return FKeySpalten->GetLong(Idx); }
  int32_t Spalte(int32_t Idx) const { return GetSpalte(Idx); }
  // The number of columns.
  int32_t FieldCount() const { return FKeySpalten->Count(); }
  // With LstIsRecord the list is a whole record and search field i takes its
  // line at the key's column i; otherwise search field i takes line i (for
  // the lines that exist).
  void setKeyFields(const TStringList& Lst, bool LstIsRecord);

  int32_t KeyNo() const { return FKeyNo; }
  cCSVFields* Fields() const { return FKeyFields.get(); }
  const cLongList* Spalten() const { return FKeySpalten.get(); }

 private:
  cTextFieldFile* FTextFieldFile;
  int32_t FKeyNo = 0;
  std::unique_ptr<cLongList> FKeySpalten;
  std::unique_ptr<cCSVFields> FKeyFields;
};

class cTextFieldFileKeys : public cAssignList {
 public:
  explicit cTextFieldFileKeys(cTextFieldFile* TextFieldFile);
  cTextFieldFileKeys(cTextFieldFile* TextFieldFile, const cTextFieldFileKeys* src);
  ~cTextFieldFileKeys() override = default;

  // Replaces the keys by the streamed ones, then sets the current key number
  // (which sorts the file).
  void loadFromStream(cPersistentStreamer& streamer);
  void saveToStream(cPersistentStreamer& streamer) const;

  using cList::Add;
  using cList::AddExt;
  // Adds key KeyNo with the columns of Fields (each with AddSpalte) and
  // answers it; a key of that number raises ECSVKeyExists
  // "Key <n>already exists".
  cTextFieldFileKey* AddExt(int32_t KeyNo, const cLongList& Fields);
  // The same with the column numbers given directly.
  cTextFieldFileKey* Add(int32_t KeyNo, const std::vector<int32_t>& Fields);

  cTextFieldFileKey* GetKey(int32_t Idx) const { return ItemAs<cTextFieldFileKey>(Idx); }
  // The key of that number, or nullptr.
  cTextFieldFileKey* FindKeyNo(int32_t KeyNo) const;

  // -1 while no key is current.
  int32_t KeyNo() const { return FKeyNo; }
  // The same number: nothing. Else the key of that number becomes current
  // and the file is sorted by it; -1 without such a key leaves no key
  // current (the file sorted by whole lines). Any other number without key
  // raises ECSVKeyNoFound "Key <n> not found" and leaves the current key and
  // its number as they were.
  void SetKeyNo(int32_t value);
  cTextFieldFileKey* AktKey() const { return FAktKey; }
  // The file's column of the current key's field Idx, and its search field.
  int32_t GetAktKeyFieldNo(int32_t Idx) const;
  int32_t AktKeyFieldNo(int32_t Idx) const { return GetAktKeyFieldNo(Idx); }
  cCSVField* GetAktKeyField(int32_t Idx) const;
  cCSVField* AktKeyField(int32_t Idx) const { return GetAktKeyField(Idx); }
  // The current key's number of columns, 0 without current key.
  int32_t AktKeyFieldCount() const;

  // All keys freed, no current key, the file sorted (by whole lines).
  void Clear() override;
  void AddCopyOf(const cUrLstElement* Ele) override;

 protected:
  // The inherited copy, then the source's current key number.
  void doAssign(const cAssignList* Source) override;

 private:
  cTextFieldFile* FTextFieldFile;
  int32_t FKeyNo = -1;
  cTextFieldFileKey* FAktKey = nullptr;
};
