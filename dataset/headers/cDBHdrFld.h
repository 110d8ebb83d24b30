// One field line of a database header file (the format is described in
// cDBHdr.h): where a field lies in the record, its format code and its
// options.
#pragma once

#include <cstdint>

#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"

// The encodings of wide text fields (the header's token and the low two bits
// of a wide field's header byte in the record).
enum TDBHdrWideDataTyp : int32_t {
  TWDTUTF16 = 0,   // UTF-16, low byte first
  TWDTUTF16R = 1,  // UTF-16, high byte first
  TWDTUTF8 = 2,
  TWDTAnsi = 3,    // 8-bit text of the system code page
};

class cDBHdrFld : public cUrLstElement {
 public:
  cDBHdrFld() = default;
  // A copy of all values.
  explicit cDBHdrFld(const cDBHdrFld& other);

  String FieldName;      // trailing blanks removed
  int32_t Pos = 0;       // byte position in the record, from 0
  int32_t Len = 0;       // length in bytes
  int32_t NachKomma = 0; // decimals
  bool Tabelle = false;  // the field is a table of AnzTabFlds elements
  int32_t AnzTabFlds = 0;
  int32_t Unbelegt = 0;  // unused number
  int32_t Format = 0;    // format code (the dataset layer's field forms)
  bool Binaer = false;
  bool Virtual = false;
  bool NoKeyFld = false; // never part of a key
  bool NoFld = false;    // not a stored field

  // The extended field type as stored: the header's number minus 1.
  int32_t ExtFldType() const { return FExtFldType; }
  void SetExtFldType(int32_t v) { FExtFldType = v; }
  int32_t FldGroup() const { return FFldGroup; }
  void SetFldGroup(int32_t v) { FFldGroup = v; }
  // Extended type 3 with format 4 or 5.
  bool AutoInc() const { return FExtFldType == 3 && (Format == 4 || Format == 5); }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool v) { FHidden = v; }
  int32_t WideDataTyp() const { return FWideDataTyp; }
  void SetWideDataTyp(int32_t v) { FWideDataTyp = v; }
  bool WideHdrField() const { return FWideHdrField; }
  void SetWideHdrField(bool v) { FWideHdrField = v; }
  bool wideOptimize() const { return FWideOptimize; }
  void SetWideOptimize(bool v) { FWideOptimize = v; }
  // Characters per byte (1 unless the header says otherwise).
  double wideCharPerByte() const { return FWideCharPerByte; }
  void SetWideCharPerByte(double v) { FWideCharPerByte = v; }
  bool wideWriteBom() const { return FWideWriteBom; }
  void SetWideWriteBom(bool v) { FWideWriteBom = v; }

  String GetFieldName() const;
  int32_t GetPos() const { return Pos; }
  int32_t GetLen() const { return Len; }
  int32_t GetNLen() const { return NachKomma; }
  int32_t GetFormat() const { return Format; }
  bool GetBinaer() const { return Binaer; }
  // The table element count when the table flag is set, else 0.
  int32_t GetTabFlds() const { return Tabelle ? AnzTabFlds : 0; }
  bool GetIsQELFld() const { return !NoFld; }
  bool GetIsNoKeyFld() const { return NoKeyFld; }

 private:
  int32_t FExtFldType = 0;
  int32_t FFldGroup = 0;
  bool FHidden = false;
  int32_t FWideDataTyp = TWDTUTF16;
  bool FWideHdrField = false;
  bool FWideOptimize = false;
  double FWideCharPerByte = 1.0;
  bool FWideWriteBom = false;
};
