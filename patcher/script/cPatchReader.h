// Reads the sections of a patch script through the profile functions
// (platform/profile.h): section and key names without regard to case, a
// missing key reads as empty text, one pair of enclosing quotes is stripped
// from a value, values are trimmed of blanks. Values have no length limit:
// a value that fills the read buffer is read again with a larger one.
//
// A missing script reads as a script without sections. An existing script
// that cannot be read (no access, held without read sharing) raises
// EQELPatch naming the file, so that a script is never taken for an empty
// one by mistake.
#pragma once

#include <memory>

#include "core/config/TCustomIniFile.h"
#include "core/text/text.h"

class cPatchReader {
 public:
  explicit cPatchReader(const String& fileName);

  const String& fileName() const { return FIniFile->FileName(); }

  // Makes a section current.
  void setSection(const String& section) { FSection = section; }
  const String& section() const { return FSection; }
  // The value of a key of the current section; empty when missing.
  String readString(const String& key);
  // Whether the current section has at least one key.
  bool hasDataInSection();

 private:
  std::unique_ptr<TIniFile> FIniFile;
  String FSection;
};
