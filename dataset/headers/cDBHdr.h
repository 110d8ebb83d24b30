// A database header file (".DBH"): the description of one data file of the
// family, from which the dataset layer builds the record layout.
//
// FORMAT (8-bit Windows-1252 text, lines ended by CR LF or LF; a byte-order
// mark selects UTF-8 or UTF-16 instead)
//
//   line  content                                         field
//   1     version tag "XRDBHDR01.06" ... "XRDBHDR01.16"    Header
//   2     path of the data file                           Path
//   3     file type (number)                              FileTyp
//   4     macro file                                      MakroFile
//   5     start of the compressed area in the record      CompPos
//   6     length of the compressed area                   CompLen
//   7     with language (number, required)                MitSprache
//   8     without get-name (number, required)             OhneGetName
//   9     path number                                     Pfad
//   10-12 three comment lines                             Comment(0..2)
//   13    header file name                                HdrFile
//   14    parent class                                    VaterKlasse
//   15    constant abbreviation                           KonstKuert
//   16    class name                                      GetClassName
//   17    only for tag 01.06: info text identifier        InfTxtId
//   then  field lines, up to the end of the file or, from tag 01.08 on, up
//         to a line "@@@"; empty lines are skipped
//   after "@@@": 4 lines that are skipped, the key count n (0..60), n key
//         lines "number,NAME", and optionally the header version (number)
//
//   Numbers are decimal; lines 3, 5, 6, 9 and the optional ones read 0 when
//   they hold no number (blanks around it allowed). A flag is true when its
//   text is exactly "X".
//
//   A field line holds tokens separated by "," (no quoting); a missing token
//   reads as 0 or false. From the tag given on:
//     all    name (trailing blanks removed), position, length, decimals,
//            table flag, table element count, unused number, format code,
//            binary flag, virtual flag
//     01.08  a skipped number, not-a-key-field flag, not-stored flag
//     01.09  extended field type (stored as the number minus 1)
//     01.10  field group
//     01.11  hidden flag
//     01.14  wide data type (TDBHdrWideDataTyp), wide header byte flag,
//            wide optimize flag
//     01.14 only: characters-per-byte code (3: 2/3, 4: 0.5, else 1)
//     01.15  characters per byte (a number with "."), write-BOM flag
//   Tags 01.12, 01.13 and 01.16 add nothing to the field line.
//
//   A key line's second token, trailing blanks removed and upper-cased, is
//   the key's name; a key whose line names none keeps its default name
//   "Key-1" ... "Key-n".
//
// ERRORS (Exception, the message naming the file)
//   - an empty or missing file: "Datei %s nicht gefunden !";
//   - an unknown tag: "Datei %s ist veraltet oder vom falschen Typ !";
//   - a damaged header: no number on line 7 or 8, a field with a negative
//     position or length or one ending beyond 2^31 - 1, a key count outside
//     0..60, or the file ending inside the key section (after the lines that
//     follow "@@@" began): "Datei %s ist beschädigt: " + what and where.
#pragma once

#include <cstdint>

#include "core/base/StringList.h"
#include "core/lists/cList.h"
#include "core/text/text.h"
#include "dataset/headers/cDBHdrFld.h"

class TStream;
class cQELTurboTextFile;

class cDBHdr : public cList {
 public:
  // Reads the header file (Create).
  explicit cDBHdr(const String& fileName);
  // Reads the same format from the rest of the stream (StreamCreate); the
  // file name only names it in messages.
  cDBHdr(const String& fileName, TStream& stream);
  // An empty header without data (SearchCreate).
  cDBHdr();
  // A deep copy with copies of all fields and key names.
  explicit cDBHdr(const cDBHdr& other);
  ~cDBHdr() override;

  // The fields, in file order.
  cDBHdrFld* GetField(int32_t index) const { return ItemAs<cDBHdrFld>(index); }
  // The field whose name equals the given one (case-sensitive); -1 or
  // nullptr when there is none.
  int32_t indexOf(const String& name) const;
  cDBHdrFld* FieldByName(const String& name) const;
  // Position + length of the last field line (0 without fields).
  int32_t RecordLen() const;
  void GetCompPos(int32_t& pos, int32_t& len) const;

  const String& Header() const { return FHeader; }
  const String& Path() const { return FPath; }
  int32_t FileTyp() const { return FFileTyp; }
  const String& MakroFile() const { return FMakroFile; }
  int32_t MitSprache() const { return FMitSprache; }
  int32_t OhneGetName() const { return FOhneGetName; }
  int32_t Pfad() const { return FPfad; }
  const String& Comment(int32_t i) const { return FComment[i]; }
  const String& HdrFile() const { return FHdrFile; }
  const String& VaterKlasse() const { return FVaterKlasse; }
  const String& KonstKuert() const { return FKonstKuert; }
  const String& GetClassName() const { return FClassName; }
  const String& InfTxtId() const { return FInfTxtId; }
  // True when a header was read.
  bool HasData() const { return FHasData; }
  const TStringList& KeyNames() const { return FKeyNames; }
  int32_t Version() const { return FVersion; }

 private:
  void Read(cQELTurboTextFile& file);

  String FHeader;
  String FPath;
  int32_t FFileTyp = 0;
  String FMakroFile;
  int32_t FCompPos = 0;
  int32_t FCompLen = 0;
  int32_t FMitSprache = 0;
  int32_t FOhneGetName = 0;
  int32_t FPfad = 0;
  String FComment[3];
  String FHdrFile;
  String FVaterKlasse;
  String FKonstKuert;
  String FClassName;
  String FInfTxtId;
  bool FHasData = false;
  TStringList FKeyNames;
  int32_t FVersion = 0;
};
