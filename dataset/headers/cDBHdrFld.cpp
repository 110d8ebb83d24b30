/*
 * Copies a header field line and reads its name without trailing blanks.
 */
#include "dataset/headers/cDBHdrFld.h"

#include "core/strings/TextEdit.h"

// Every value is copied, while the cUrLstElement base part is default-constructed rather than
// copied.
cDBHdrFld::cDBHdrFld(const cDBHdrFld& other)
    : cUrLstElement(),
      FieldName(other.FieldName),
      Pos(other.Pos),
      Len(other.Len),
      NachKomma(other.NachKomma),
      Tabelle(other.Tabelle),
      AnzTabFlds(other.AnzTabFlds),
      Unbelegt(other.Unbelegt),
      Format(other.Format),
      Binaer(other.Binaer),
      Virtual(other.Virtual),
      NoKeyFld(other.NoKeyFld),
      NoFld(other.NoFld),
      FExtFldType(other.FExtFldType),
      FFldGroup(other.FFldGroup),
      FHidden(other.FHidden),
      FWideDataTyp(other.FWideDataTyp),
      FWideHdrField(other.FWideHdrField),
      FWideOptimize(other.FWideOptimize),
      FWideCharPerByte(other.FWideCharPerByte),
      FWideWriteBom(other.FWideWriteBom) {}

// ParseField already trims FieldName; trimming here also covers a FieldName that was assigned
// directly.
String cDBHdrFld::GetFieldName() const { return TrimBlanksRight(FieldName); }
