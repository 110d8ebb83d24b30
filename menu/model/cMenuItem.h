// One entry of the menu: its place in the tree, captions in three languages,
// what it runs, its image and news files, the tariff year it needs and its
// install-check set.
//
// An entry line of the menu description file (see cMenuList.h for the file)
// holds up to 18 fields separated by TAB, without any quoting; a missing
// field is empty and text after field 18 is ignored:
//
//   #   field               read as
//   1   FId                 lenient integer
//   2   FParId              lenient integer
//   3-5 FdTxt FfTxt FiTxt   unchanged
//   6   FProgName           unchanged
//   7   FBitmap             unchanged
//   8   FListBox            flag
//   9   FGerman             flag
//   10  FFrench             flag
//   11  FItal               flag
//   12  FJump               lenient integer
//   13-15 FNewsD FNewsF FNewsI  unchanged
//   16  FKvTarJahr          unchanged; when not empty "0" is put in front
//                           until it has two characters ("7" -> "07")
//   17  FIdxDefinition      strict integer, 0 when the text is not one
//   18  FIsNewInstallation  true only for the strict integer 1
//
// Lenient integer: leading blanks, an optional sign, then digits up to the
// first character that is not one; the value read so far counts ("" is 0,
// "12x" is 12). "$", "x", "X" or "0x" before the digits select hexadecimal
// digits. Reading stops before a digit that would leave the 32-bit range
// (hexadecimal numbers may use all 32 bits: "$FFFFFFFF" is -1).
// Strict integer: the core conversion (decimal, or hexadecimal after "$" or
// "0x"), nothing may follow. Flag: the strict integer (0 when not one); set
// when its lowest eight bits are not all zero ("256" is false).
//
// Languages are numbered 1 German, 2 French, 3 Italian.
#pragma once

#include <cstdint>
#include <memory>

#include "core/lists/cUrLstElement.h"
#include "core/text/text.h"

class cMenuItem : public cUrLstElement {
 public:
  // An empty entry (all numbers 0, all flags off, all texts empty).
  cMenuItem() = default;
  // Create (other entry): a copy, field by field.
  explicit cMenuItem(const cMenuItem* other) { Assign(other); }

  // FileCreate: the entry of one line of the description file.
  static std::unique_ptr<cMenuItem> FileCreate(StringView line);

  // Copies every field of the other entry.
  void Assign(const cMenuItem* other);

  // -1, 0 or 1 by FId.
  int compare(const cUrLstElement* SecEle) const override;

  // The caption: FfTxt for 2, FiTxt for 3; FdTxt when that is empty and for
  // any other language.
  const String& MenuText(int32_t language) const;
  // The news file: FNewsF for 2, FNewsI for 3, else FNewsD (no fallback).
  const String& NewsOfSprache(int32_t language) const;
  // FParId equals the level and one of the given language choices is set
  // together with the entry's flag of that language.
  bool shouldShowMenu(int32_t level, bool german, bool french, bool italian) const;
  // The folder and FProgName joined with exactly one backslash; an empty
  // folder gives FProgName unchanged.
  String getSetupFile(StringView folder) const;
  // The jump number: FProgName as a strict integer when that is above 0,
  // else -1.
  int32_t ProgNameAsInt() const;
  bool isUpdate() const { return !FIsNewInstallation; }

  // The help call of a help entry (FProgName in lower case holds ".hlp"):
  // command 3 (contents) with help id 0, or command 1 (the topic) with the
  // id written after a "/" ("BUCH?.HLP/20"). Every "?" of the file name is
  // the language letter (d, f or i); when that file does not exist in the
  // help folder under the program folder, the German name ("d") is taken.
  // helpFile receives the name relative to the help folder. Answers false
  // (and leaves the out values alone) for any other entry. progFolder is the
  // program folder of the data loader's options unless a caller names
  // another one.
  bool HlpStartPara(int32_t language, StringView helpFolder, int32_t& helpId, int32_t& command,
                    String& helpFile) const;
  bool HlpStartPara(int32_t language, StringView helpFolder, int32_t& helpId, int32_t& command,
                    String& helpFile, StringView progFolder) const;

  // Reads a field the lenient way of fields 1, 2 and 12 (see above).
  static int32_t LenientInt(StringView text);

  int32_t FId = 0;
  int32_t FParId = 0;
  String FdTxt;
  String FfTxt;
  String FiTxt;
  String FProgName;
  String FBitmap;
  bool FListBox = false;
  bool FGerman = false;
  bool FFrench = false;
  bool FItal = false;
  int32_t FJump = 0;
  String FNewsD;
  String FNewsF;
  String FNewsI;
  String FKvTarJahr;
  int32_t FIdxDefinition = 0;
  bool FIsNewInstallation = false;
};
