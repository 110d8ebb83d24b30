// Field definitions of the dataset framework: what a dataset's record
// layout tells the framework about its fields before field objects exist
// (TDataSet::InternalInitFieldDefs fills them; default fields are made from
// them, and BindFields gives each data field its definition's number).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/text/text.h"
#include "dataset/framework/FieldType.h"

struct TFieldDef {
  String Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;  // characters for the text kinds, bytes for the blob kinds, else 0
  bool Required = false;
};

// The definitions of one dataset, in order; a definition's field number is
// its index + 1. Updated tells whether the list matches the dataset's
// layout (cleared when a layout property changes).
//
// IndexOf finds a name through an index of the upper-cased names (built on
// the first lookup, kept up to date by Add), so binding every field of a
// layout costs time in proportion to the number of fields.
class TFieldDefs {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TFieldDef& Item(int32_t Index) const { return FItems.at(static_cast<size_t>(Index)); }

  // Appends a definition (the name as given).
  void Add(const String& Name, TFieldType DataType, int32_t Size = 0, bool Required = false) {
    Add(TFieldDef{Name, DataType, Size, Required});
  }
  void Add(const TFieldDef& Def);
  void Clear();
  // The index of the first definition of that name without regard to letter
  // case, -1 when none.
  int32_t IndexOf(StringView Name) const;

  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }

 private:
  std::vector<TFieldDef> FItems;
  bool FUpdated = false;
  // Upper-cased name -> first index; valid when FIndexed.
  mutable std::unordered_map<String, int32_t> FIndex;
  mutable bool FIndexed = false;
};

// An index definition (a key of the dataset): its name and the names of its
// fields joined by ";". Keyed datasets fill them from their keys.
struct TIndexDef {
  String Name;
  String Fields;
};

class TIndexDefs {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TIndexDef& Item(int32_t Index) const { return FItems.at(static_cast<size_t>(Index)); }
  void Add(const String& Name, const String& Fields) { FItems.push_back(TIndexDef{Name, Fields}); }
  void Clear() { FItems.clear(); }
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }

 private:
  std::vector<TIndexDef> FItems;
  bool FUpdated = false;
};
