/*
 * Builds and holds a record layout. DefineFields turns each qualifying header field into one
 * field, one field per table element, or one field per attribute bit. Add puts each field into
 * FFields in definition order and adds a TQELFldLnk for it to FldList, which name lookups search.
 * Clear empties both lists and resets the auto-increment flag, and the destructor calls it.
 */
#include "dataset/fields/TQELFlds.h"

#include "core/strings/Conversions.h"
#include "core/strings/Paths.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFldLnk.h"
#include "dataset/framework/TField.h"
#include "dataset/headers/cDBHdr.h"

namespace {

// These extended-type codes turn text formats into booleans (2), mark attribute integers (1) and
// select the low-byte-first word (4).
constexpr int32_t kExtBoolean = 2;
constexpr int32_t kExtAttribute = 1;
constexpr int32_t kExtNormWord = 4;
// Bounds the table element count when no record length is known (RecLen negative).
constexpr int32_t kMaxRecordLength = 65535;
// A layout has at most as many fields as a record has bytes: a header that
// makes more (field lines, table elements, attribute bits) is damaged, and
// would cost the open time and memory out of proportion to its size.
constexpr int32_t kMaxLayoutFields = 65535;

[[noreturn]] void RaiseTooManyFields(const String& name) {
  RaiseQELDataSetError(kQELErrFldTyp, u"TQELFlds.DefineFields: more than " + IntToString(kMaxLayoutFields) +
                                          u" fields [" + name + u"]");
}

// The stored form of a header field before the attribute rule; -1 for a
// format code outside 1..15.
int32_t StoredFormOf(const cDBHdrFld& f, bool adressen) {
  // The boolean code changes only the text formats 1-3 and 12-14.
  const bool boolean = f.ExtFldType() == kExtBoolean;
  const bool bin = f.GetBinaer();
  const int32_t len = f.GetLen();
  switch (f.GetFormat()) {
    case 1: return boolean ? TAFBoolean : TAFStr;
    case 2: return boolean ? TAFBoolean : TAFUpString;
    case 3: return boolean ? TAFBoolean : TAFDownString;
    case 4:
      if (!bin) return TAFUInt;
      // Binary unsigned values of length 2 become words, low byte first under code 4; any other
      // length becomes a 32-bit DWord.
      if (len == 2) return f.ExtFldType() == kExtNormWord ? TAFBinNormWord : TAFBinWord;
      return TAFBinDWord;
    case 5:
      if (!bin) return TAFInt;
      // The signed counterpart: 2 bytes is a SmallInt, any other binary length a Long.
      return len == 2 ? TAFBinInt : TAFBinLong;
    case 6: return bin ? TAFBinFloat : TAFUFloat;
    case 7: return bin ? TAFBinFloat : TAFFloat;
    // Only the file ADRESSEN.DAT stores its dates day-first.
    case 8: return adressen ? TAFKehrDatum : TAFDatum;
    case 9: return TAFBinData;
    case 10: return TAFDateTime;
    case 11: return TAFXRFloat;
    case 12: return boolean ? TAFBoolean : TAFWideStr;
    case 13: return boolean ? TAFBoolean : TAFWideUpString;
    case 14: return boolean ? TAFBoolean : TAFWideDownString;
    case 15: return TAFKeyDateTime;
    default: return -1;
  }
}

// The attribute rule: binary integers without table elements and with the
// extended type 1.
bool IsAttribute(const cDBHdrFld& f) {
  return f.GetBinaer() && (f.GetFormat() == 4 || f.GetFormat() == 5) && f.GetTabFlds() == 0 &&
         f.ExtFldType() == kExtAttribute;
}

}  // namespace

TQELFlds::TQELFlds() : FldList(true) {}

// Makes a deep copy: each field is copied and re-added, which also rebuilds its name link.
TQELFlds::TQELFlds(const TQELFlds& Source) : FldList(true) {
  for (int32_t i = 0; i < Source.GetCount(); ++i) Add(new TQELFld(*Source.GetFieldOfIdx(i)));
  FHasAutoIncFld = Source.FHasAutoIncFld;
  FRecLen = Source.FRecLen;
}

TQELFlds::~TQELFlds() { TQELFlds::Clear(); }

void TQELFlds::Clear() {
  FldList.Clear();
  FFields.Clear();
  // FRecLen survives Clear; InitForFieldDef sets it to -1.
  FHasAutoIncFld = false;
}

void TQELFlds::InitForFieldDef() {
  Clear();
  FRecLen = -1;
}

void TQELFlds::SetRecLen(int32_t RecLen) {
  FRecLen = RecLen;
  // Each field also gets the new length through SetRecLaenge.
  for (int32_t i = 0; i < GetCount(); ++i) GetFieldOfIdx(i)->SetRecLaenge(RecLen);
}

int32_t TQELFlds::calcRecLen() const {
  if (GetCount() == 0) return 0;
  const TQELFld* last = GetFieldOfIdx(GetCount() - 1);
  // Assumes the last field ends furthest: position 10 with length 5 gives 15.
  return last->QELPos() + last->QELLen();
}

TQELFld* TQELFlds::GetFieldOfIdx(int32_t Idx) const { return FFields.ItemAs<TQELFld>(Idx); }

void TQELFlds::Add(TQELFld* Fld) {
  FFields.Add(Fld);
  FldList.Add(new TQELFldLnk(Fld));
}

TQELFld* TQELFlds::FindField(StringView Name) const {
  TQELFldLnk searcher(Name);
  // The search link carries only the name and compares like the stored links; no match yields
  // null.
  auto* link = static_cast<TQELFldLnk*>(FldList.Find(&searcher, false));
  return link != nullptr ? link->Fld() : nullptr;
}

TQELFld* TQELFlds::FieldByName(StringView Name) const {
  TQELFld* field = FindField(Name);
  // Unlike FindField, a missing name raises instead of returning null.
  if (field == nullptr) RaiseQELDataSetError(kQELErrGeneral, u"Field not found [" + String(Name) + u"]");
  return field;
}

TQELFld* TQELFlds::FieldByField(const TField* Field) const {
  const int32_t idx = Field->Index();
  // Tries the field's index first and accepts it only when the name matches there; otherwise it
  // falls back to the name search.
  if (idx >= 0 && idx < GetCount() && GetFieldOfIdx(idx)->IsSameName(Field->FieldName())) return GetFieldOfIdx(idx);
  return FieldByName(Field->FieldName());
}

void TQELFlds::InitRecord(int32_t FldGrp, uint8_t* DBBuf) const {
  for (int32_t i = 0; i < GetCount(); ++i) GetFieldOfIdx(i)->InitField(FldGrp, DBBuf);
}

bool TQELFlds::DefineFields(const String& DBName, const cDBHdr& Hdr, int32_t RecLen, bool ExpandAttrFlds,
                            bool DelFldOverhead) {
  Clear();
  FRecLen = RecLen;
  // The file name must equal "ADRESSEN.DAT" exactly for its dates to read day-first.
  const bool adressen = ExtractFileName(DBName) == u"ADRESSEN.DAT";
  bool allAdded = true;

  int32_t made = 0;
  auto addField = [&](const cDBHdrFld& f, const String& name, int32_t typ, int32_t pos, int32_t nLen) {
    // made counts every field created, including any that are dropped below.
    if (++made > kMaxLayoutFields) RaiseTooManyFields(name);
    auto* fld = new TQELFld(RecLen, name, false, typ, pos, f.GetLen(), nLen, f.GetIsNoKeyFld(), f.FldGroup(),
                            f.AutoInc(), f.Hidden(), static_cast<TDBHdrWideDataTyp>(f.WideDataTyp()),
                            f.WideHdrField(), f.wideOptimize(), f.wideCharPerByte(), f.wideWriteBom());
    // The sum is taken in 64 bits. For example, position 60 with length 8 against RecLen 64 ends
    // at 68, so that field is dropped and the result becomes false.
    if (DelFldOverhead && static_cast<int64_t>(pos) + f.GetLen() > RecLen) {
      delete fld;
      allAdded = false;
      return;
    }
    Add(fld);
  };

  for (int32_t h = 0; h < Hdr.Count(); ++h) {
    const cDBHdrFld& f = *Hdr.GetField(h);
    // Header fields that are not record fields are skipped.
    if (!f.GetIsQELFld()) continue;
    const String name = f.GetFieldName();
    const int32_t typ = StoredFormOf(f, adressen);
    // A format code outside 1..15 raises an error instead of giving a field.
    if (typ < 0) RaiseQELDataSetError(kQELErrFldTyp, u"TQELFld.Create [" + name + u"]");
    if (f.AutoInc()) FHasAutoIncFld = true;

    const int32_t elements = f.GetTabFlds();
    if (elements > 0) {
      // Header files come with setup packages: an element count beyond any
      // record is refused before anything is made of it.
      if (elements > (RecLen >= 0 ? RecLen : kMaxRecordLength))
        RaiseQELDataSetError(kQELErrFldTyp, u"TQELFld.Create [" + name + u"]");
      // The whole element count is checked before any element is added.
      if (made + elements > kMaxLayoutFields) RaiseTooManyFields(name);
      for (int32_t i = 1; i <= elements; ++i) {
        // Element i lies at pos + (i - 1) * len: position 100 with length 4 puts element 3 at 108,
        // named "name-3".
        const int64_t pos = f.GetPos() + static_cast<int64_t>(i - 1) * f.GetLen();
        if (pos > INT32_MAX) RaiseQELDataSetError(kQELErrFldTyp, u"TQELFld.Create [" + name + u"]");
        addField(f, name + u"-" + IntToString(i), typ, static_cast<int32_t>(pos), f.GetNLen());
      }
    } else if (IsAttribute(f) && ExpandAttrFlds) {
      // Each bit of the 16- or 32-bit value a field of its own; any other
      // length would name bits the value does not have.
      if (f.GetLen() != 2 && f.GetLen() != 4) RaiseQELDataSetError(kQELErrFldTyp, u"TQELFld.Create [" + name + u"]");
      // A 2-byte value gives 16 fields, name-1 to name-16, all at the same position with bit
      // indices 0 to 15.
      for (int32_t i = 1; i <= 8 * f.GetLen(); ++i)
        addField(f, name + u"-" + IntToString(i), TAFAttr, f.GetPos(), i - 1);
    } else {
      addField(f, name, typ, f.GetPos(), f.GetNLen());
    }
  }
  // Returns false when DelFldOverhead dropped at least one field.
  return allAdded;
}
