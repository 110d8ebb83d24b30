/*
 * Raises EDatabaseError with a plain message, or with a text whose first "%s" is replaced by one
 * argument; FormatDatabaseMessage does that replacement alone.
 */
#include "dataset/framework/EDatabaseError.h"

void DatabaseError(const String& Message) { throw EDatabaseError(Message); }

void DatabaseErrorFmt(const String& Text, const String& Arg) { throw EDatabaseError(FormatDatabaseMessage(Text, Arg)); }

String FormatDatabaseMessage(const String& Text, const String& Arg) {
  String result = Text;
  const size_t at = result.find(u"%s");
  if (at != String::npos) result.replace(at, 2, Arg);
  return result;
}
