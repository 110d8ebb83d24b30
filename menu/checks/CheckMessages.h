// The failure texts of the check kinds: the message of its key in the dialog
// language from "menu.ini" (cMenuTranslater), else its German default, with
// the values put in.
#pragma once

#include <initializer_list>

#include "core/text/text.h"
#include "menu/translate/cMenuTranslater.h"

// The message with the value in place of its first "@".
String CheckMessage(const TMenuMessage& message, const String& value);
// The message with the values in place of "@1", "@2", ... in this order, each
// at its first occurrence (a value put in for "@1" that holds "@2" is
// replaced in its turn).
String CheckMessageNumbered(const TMenuMessage& message, std::initializer_list<String> values);
