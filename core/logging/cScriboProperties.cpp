/*
 * Builds dotted configuration keys and saves the pairs as a text file through cWin32File.
 */
#include "core/logging/cScriboProperties.h"

#include "core/files/cWin32File.h"
#include "core/text/codec.h"

void cScriboProperties::tusSetProperty(const String& Prefix, const String& Name, const String& Value,
                                       const String& Type) {
  String key = Prefix + u"." + Name;
  // e.g. prefix "filter", name "mail" and type "level" give "filter.mail.level".
  if (!Type.empty()) key += u"." + Type;
  SetValue(key, Value);
}

void cScriboProperties::SaveToFile(const String& FileName) const {
  AnsiString bytes;
  for (int32_t i = 0; i < Count(); ++i) {
    bytes += UnicodeToAnsi(GetItem(i)->GetName() + u"=" + GetItem(i)->GetValue());
    bytes += "\r\n";
  }
  cWin32File file;
  file.CreateFile(FileName);
  // An empty list still creates the file and leaves it empty.
  if (!bytes.empty()) file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Close();
}
