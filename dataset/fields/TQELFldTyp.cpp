/*
 * Maps a stored-form value to its descriptive text and to its enumeration name through one table
 * indexed by the value. It also sorts values into the 8-bit text, wide text and float groups by
 * their ranges or members.
 */
#include "dataset/fields/TQELFldTyp.h"

namespace {

struct TypNames {
  const char16_t* text;
  const char* name;
};

// Row i must describe form i, because both lookups index by the value; the 24 rows follow the
// enumeration from 0 to kQELFldTypMax.
constexpr TypNames kNames[] = {
    {u"String", "TAFStr"},
    {u"UpperCase-String", "TAFUpString"},
    {u"LowerCase-String", "TAFDownString"},
    {u"Wide-String", "TAFWideStr"},
    {u"Wide-UpperCase-String", "TAFWideUpString"},
    {u"Wide-LowerCase-String", "TAFWideDownString"},
    {u"String-Integer", "TAFInt"},
    {u"String-Word", "TAFUInt"},
    {u"Float", "TAFFloat"},
    {u"Unsigned-Float", "TAFUFloat"},
    {u"Datum", "TAFDatum"},
    {u"Umgekehrtes Datum", "TAFKehrDatum"},
    {u"Binärer SmallInt", "TAFBinInt"},
    {u"Binäres Word", "TAFBinWord"},
    {u"Binäres Long", "TAFBinLong"},
    {u"Binäres DWord", "TAFBinDWord"},
    {u"Binäres Double", "TAFBinFloat"},
    {u"Binäres (normal) Word", "TAFBinNormWord"},
    {u"Attribut", "TAFAttr"},
    {u"Boolean", "TAFBoolean"},
    {u"Daten", "TAFBinData"},
    {u"Datum-Zeit (nicht für Keys)", "TAFDateTime"},
    {u"Binäres XR-Float", "TAFXRFloat"},
    {u"Datum-Zeit (gekehrt)", "TAFKeyDateTime"},
};

// This range check guards the table index: negative values and values above kQELFldTypMax get
// "Unbekannt".
bool Known(int32_t typ) { return typ >= 0 && typ <= kQELFldTypMax; }

}  // namespace

String QELTypAsString(int32_t typ) { return Known(typ) ? String(kNames[typ].text) : String(u"Unbekannt"); }

const char* QELTypName(int32_t typ) { return Known(typ) ? kNames[typ].name : "Unbekannt"; }

// These range tests rely on the forms 0..2 and 3..5 being contiguous in the enumeration.
bool IsAnsiStringTyp(int32_t typ) { return typ >= TAFStr && typ <= TAFDownString; }

bool IsWideStringTyp(int32_t typ) { return typ >= TAFWideStr && typ <= TAFWideDownString; }

bool IsFloatTyp(int32_t typ) {
  return typ == TAFFloat || typ == TAFUFloat || typ == TAFBinFloat || typ == TAFXRFloat;
}
