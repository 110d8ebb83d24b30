// The dataset framework's own error, and its German message texts.
//
// The framework raises EDatabaseError for misuse that carries no result code
// (a field name that does not exist, a write outside edit mode ...). The
// dataset layer's coded failures are TQELDataSetException (dataset/errors/).
// EDatabaseError derives from the common root Exception, beside the
// QEL_Exception tree, as the platform framework's error did.
#pragma once

#include "core/base/Exception.h"
#include "core/text/text.h"

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EDatabaseError"; }
};

// The framework's message texts; "%s" stands for a name.
inline constexpr const char16_t* SFieldNotFound = u"Das Feld '%s' wurde nicht gefunden";
inline constexpr const char16_t* SNoFieldIndexes = u"Es ist momentan kein Index aktiv";
inline constexpr const char16_t* SFieldIndexError = u"Feldindex außerhalb des gültigen Bereichs";
inline constexpr const char16_t* SIndexFieldMissing = u"Zugriff auf Indexfeld '%s' nicht möglich";
inline constexpr const char16_t* SInvalidFieldSize = u"Ungültige Feldgröße";
inline constexpr const char16_t* SCircularDataLink = u"Zirkuläre Datenverbindungen sind nicht erlaubt";
inline constexpr const char16_t* SNotEditing = u"Datenmenge weder im Editier- noch im Einfügemodus";
inline constexpr const char16_t* SFieldReadOnly = u"Feld '%s' kann nicht verändert werden";
inline constexpr const char16_t* SFieldAccessError = u"Kein Zugriff auf Feld";

// Raises EDatabaseError with the message.
[[noreturn]] void DatabaseError(const String& Message);
// Raises EDatabaseError with the text, its first "%s" replaced by Arg.
[[noreturn]] void DatabaseErrorFmt(const String& Text, const String& Arg);
// The text with its first "%s" replaced by Arg (the text itself without one).
String FormatDatabaseMessage(const String& Text, const String& Arg);
