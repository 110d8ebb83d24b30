/*
 * Looks up the translated message through the cMenuTranslater singleton and fills its "@"
 * placeholders with the given values.
 */
#include "menu/checks/CheckMessages.h"

#include "core/strings/Conversions.h"
#include "core/strings/TextEdit.h"

String CheckMessage(const TMenuMessage& message, const String& value) {
  return cMenuTranslater::getInstance()->replaceTransString(message, value);
}

String CheckMessageNumbered(const TMenuMessage& message, std::initializer_list<String> values) {
  String text = cMenuTranslater::getInstance()->getTheTransString(message);
  int32_t number = 1;
  // Example: "@1 von @2" with the values 3 and 7 gives "3 von 7".
  for (const String& value : values) text = ReplaceFirstStr(text, u"@" + IntToString(number++), value);
  return text;
}
