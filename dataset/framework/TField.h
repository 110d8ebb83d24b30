// Field objects of the dataset framework, and the list a dataset keeps them
// in.
//
// A TField names one value of a dataset's records: its name, kind, size and
// number. This is the framework's field in its smallest form; the dataset
// base adds the link to its dataset, value access through the native buffer
// forms (NativeBuffer.h), display properties and the field classes by kind
// as subclasses or members, without changing what is here.
//
// TFields owns its fields, in order; each field knows its index in the
// list. The framework's own lookup by name (FindField, FieldByName) ignores
// letter case (the simple one-to-one UTF-16 mapping); the layer's field
// cache (dataset/fields/cDBCachedFields.h) is the case-sensitive and faster
// alternative.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "dataset/framework/FieldType.h"

class TFields;

class TField {
 public:
  TField(String FieldName, TFieldType DataType, int32_t Size = 0, bool Required = false);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const String& FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  int32_t Size() const { return FSize; }
  bool Required() const { return FRequired; }
  // The number of the field's definition, counted from 1; 0 for a field
  // without one (calculated and lookup fields).
  int32_t FieldNo() const { return FFieldNo; }
  void SetFieldNo(int32_t FieldNo) { FFieldNo = FieldNo; }
  // Bytes of the native buffer (NativeDataSize).
  int32_t DataSize() const;

  // The list the field is in (none before it is added) and its index there.
  TFields* Fields() const { return FFields; }
  int32_t Index() const { return FIndex; }

 private:
  friend class TFields;

  String FFieldName;
  TFieldType FDataType;
  int32_t FSize;
  bool FRequired;
  int32_t FFieldNo = 0;
  TFields* FFields = nullptr;
  int32_t FIndex = -1;
};

class TFields {
 public:
  TFields() = default;
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // Index 0 .. Count - 1; another index raises EDatabaseError
  // "Feldindex außerhalb des gültigen Bereichs".
  TField* Field(int32_t Index) const;

  // Appends the field and answers it.
  TField* Add(std::unique_ptr<TField> Field);
  // Removes and frees the field at Index; the later fields move up.
  void Delete(int32_t Index);
  void Clear();

  // The first field of that name without regard to letter case, or nullptr.
  TField* FindField(StringView Name) const;
  // As FindField; a missing name raises EDatabaseError
  // "Das Feld '<name>' wurde nicht gefunden".
  TField* FieldByName(StringView Name) const;

 private:
  void Renumber(size_t From);

  std::vector<std::unique_ptr<TField>> FList;
};
