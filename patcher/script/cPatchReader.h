// Reads the sections of a patch script with the rules of the profile
// functions (platform/win/profile.h), from one read of the whole file:
//
// - lines end at LF (a CR before it is dropped) and are trimmed of blanks,
//   tabs and CR; an empty line or one that starts with ";" is a comment;
// - a line that starts with "[" and holds a "]" is a section header, the
//   name between them trimmed; another line starting with "[" is ignored;
// - any other line inside a section is an entry: the key before the first
//   "=", the value after it, both trimmed (no "=": an empty value); lines
//   before the first header belong to no section;
// - section and key names compare without regard to case (Windows-1252
//   case pairs); the first section of a name wins (a later one of the same
//   name is ignored whole), and within it the first entry of a key;
// - a value enclosed in one pair of matching single or double quotes is
//   read without them; values have no length limit.
//
// The file is read once when the reader is made and each section's
// entries are indexed then, so reading a script is linear in its size. A
// missing script reads as a script without sections. An existing script
// that cannot be read (no access, held without read sharing) raises
// EQELPatch naming the file, so that a script is never taken for an empty
// one by mistake.
#pragma once

#include <string>
#include <unordered_map>

#include "core/text/text.h"

class cPatchReader {
 public:
  explicit cPatchReader(const String& fileName);

  const String& fileName() const { return FFileName; }

  // Makes a section current.
  void setSection(const String& section);
  const String& section() const { return FSection; }
  // The value of a key of the current section; empty when missing.
  String readString(const String& key) const;
  // Whether the current section has at least one key.
  bool hasDataInSection() const;

 private:
  struct Section {
    bool hasEntries = false;
    // Upper-cased key -> value (Windows-1252 bytes, quotes stripped).
    std::unordered_map<std::string, std::string> values;
  };

  void parse(const std::string& bytes);

  String FFileName;
  String FSection;
  // Upper-cased section name -> its entries.
  std::unordered_map<std::string, Section> FSections;
  const Section* FCurrent = nullptr;
};
