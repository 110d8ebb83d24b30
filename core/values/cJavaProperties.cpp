/*
 * Loads a properties file through TStringList into the inherited name/value list, optionally
 * dropping blank and comment lines first. Values are resolved by cVariableFixup with the list
 * itself as the lookup source and braces around names. Names keep their case, as the base is built
 * with upperCaseNames false.
 */
#include "core/values/cJavaProperties.h"

#include "core/streams/TFileStream.h"
#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"
#include "core/values/cVariableFixup.h"

cJavaProperties::cJavaProperties(char16_t fixupChar) : cQELStrValueList(false), FFixupChar(fixupChar) {}

void cJavaProperties::LoadFromFile(const String& FileName) {
  std::unique_ptr<TFileStream> file = TFileStream::OpenRead(
      FileName, platform::kFileShareRead | platform::kFileShareWrite | platform::kFileShareDelete);
  LoadFromStream(*file);
}

void cJavaProperties::LoadFromStream(TStream& Stream) {
  TStringList lines;
  lines.LoadFromStream(Stream);
  if (FEraseComments) {
    // Walking backwards lets Delete remove a line without shifting the lines still to be checked.
    for (int32_t i = lines.Count() - 1; i >= 0; --i) {
      const String& line = lines.Strings(i);
      // The emptiness test runs first, so line[0] is never read on an empty line.
      if (TrimBlanksRight(line).empty() || line[0] == u'#') lines.Delete(i);
    }
  }
  AssignStrings(lines);
}

String cJavaProperties::Fixup(const String& Propertie) {
  // Passing the list itself lets a variable refer to another property of the same file.
  return cVariableFixup::fixup(Propertie, *this, FFixupChar, u'{', u'}');
}

String cJavaProperties::PropertieByName(const String& Name) { return Fixup(GetValue(Name)); }

int32_t cJavaProperties::GetInteger(const String& Name, int32_t DefValue) {
  int32_t v = 0;
  return TryStrToInt(PropertieByName(Name), v) ? v : DefValue;
}

void cJavaProperties::GetProperties(const String& Name, cQELStrValueList& SubProps, bool DoFixup, bool OnlyIfExact) {
  SubProps.Clear();
  for (int32_t i = 0; i < Count(); ++i) {
    const cQELStrValue* pair = GetItem(i);
    const String name = pair->GetName();
    // The prefix test is plain text, not by dotted parts: Name "log" also matches "logger.x",
    // giving the sub-name "ger.x".
    const bool match = OnlyIfExact ? name == Name : name.compare(0, Name.size(), Name) == 0;
    if (!match) continue;
    String sub = name.substr(Name.size());
    if (!sub.empty() && sub[0] == u'.') sub.erase(0, 1);
    SubProps.Add(sub, DoFixup ? Fixup(pair->GetValue()) : pair->GetValue());
  }
}
