// The record layout of one file: its fields (TQELFld) in header order, and a
// name index of them.
//
// DefineFields builds the layout from the file's database header (cDBHdr):
// for every header field marked as stored,
//   1. the stored form from the header's format code and options:
//        format  not binary                          binary
//        1       TAFStr (TAFBoolean with ext. type 2) same
//        2       TAFUpString (Boolean as 1)           same
//        3       TAFDownString (Boolean as 1)         same
//        4       TAFUInt                              L 2: TAFBinNormWord with ext. type 4, else
//                                                     TAFBinWord; other L: TAFBinDWord; without
//                                                     table elements and with ext. type 1: TAFAttr
//        5       TAFInt                               L 2: TAFBinInt, else TAFBinLong; the same
//                                                     attribute rule
//        6       TAFUFloat                            TAFBinFloat
//        7       TAFFloat                             TAFBinFloat
//        8       TAFDatum; TAFKehrDatum for the file "ADRESSEN.DAT" (exact case) same
//        9/10/11 TAFBinData / TAFDateTime / TAFXRFloat same
//        12-14   TAFWideStr, TAFWideUpString, TAFWideDownString (Boolean as 1) same
//        15      TAFKeyDateTime                       same
//      (ext. type: the header's extended field type as stored, its number
//      minus 1); another format code raises -1005 "TQELFld.Create [name]";
//   2. the first auto-increment field sets HasAutoIncFld;
//   3. a field with n table elements becomes n fields name-1 .. name-n at
//      position + (i - 1) x L, each L long; n above the record length (or,
//      with the record length unknown, above 65535) raises -1005;
//   4. an attribute field becomes, with ExpandAttrFlds, 8 x L TAFAttr fields
//      name-1 .. name-8L with the bits 0 .. 8L - 1 (L must be 2 or 4, else
//      -1005); without, one field of the binary form it had before the
//      attribute rule;
//   5. any other field becomes one field with the header's values;
//   no field from a header is required;
//   6. with DelFldOverhead a field reaching beyond the record length is
//      dropped (and false answered); otherwise every field is added.
// A field that cannot be made (TQELFld.h) raises -1005, and so does a header
// that would make more than 65535 fields ("TQELFlds.DefineFields: more than
// 65535 fields [name]", naming the first field beyond), before they are
// made. Building a layout costs time and memory in proportion to the fields
// made.
#pragma once

#include <cstdint>

#include "core/lists/cList.h"
#include "core/text/text.h"

class TQELFld;
class TField;
class cDBHdr;

class TQELFlds {
 public:
  TQELFlds();
  // Copies HasAutoIncFld, the record length and every field.
  explicit TQELFlds(const TQELFlds& Source);
  TQELFlds& operator=(const TQELFlds&) = delete;
  virtual ~TQELFlds();

  virtual void Clear();

  // The layout from a header (above); false when fields were dropped.
  bool DefineFields(const String& DBName, const cDBHdr& Hdr, int32_t RecLen, bool ExpandAttrFlds,
                    bool DelFldOverhead);
  // Clear, record length unknown (-1).
  void InitForFieldDef();
  // Stores the record length and gives it to every field.
  void SetRecLen(int32_t RecLen);
  int32_t RecLen() const { return FRecLen; }
  // Position + length of the last field; 0 without fields.
  int32_t calcRecLen() const;
  bool HasAutoIncFld() const { return FHasAutoIncFld; }

  // The field of that name (ordinal, case-sensitive, by bisection); a
  // missing name raises -1 "Field not found [name]".
  TQELFld* FieldByName(StringView Name) const;
  // The field of that name, or nullptr.
  TQELFld* FindField(StringView Name) const;
  // The field of a framework field: the one at the same index when the
  // names agree, else by name.
  TQELFld* FieldByField(const TField* Field) const;
  int32_t GetCount() const { return FFields.Count(); }
  TQELFld* GetFieldOfIdx(int32_t Idx) const;
  // Appends the field (the layout owns it).
  void Add(TQELFld* Fld);
  // The initial value of every field of the group (TQELFld::InitField).
  void InitRecord(int32_t FldGrp, uint8_t* DBBuf) const;

 private:
  cList FFields;          // TQELFld, owned, in header order
  mutable cList FldList;  // TQELFldLnk, one per field, sorted by name
  bool FHasAutoIncFld = false;
  int32_t FRecLen = -1;
};
