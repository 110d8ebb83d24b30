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
// Texts of the framework's own checks.
inline constexpr const char16_t* SDataSetClosed = u"Operation bei geschlossener Datenmenge nicht möglich";
inline constexpr const char16_t* SDataSetOpen = u"Operation bei geöffneter Datenmenge nicht möglich";
inline constexpr const char16_t* SDataSetEmpty = u"Operation bei leerer Datenmenge nicht möglich";
inline constexpr const char16_t* SDataSetReadOnly = u"Datenmenge kann nicht verändert werden";
inline constexpr const char16_t* SRecordNotFound = u"Datensatz nicht gefunden";
inline constexpr const char16_t* SNotBrowsing = u"Datenmenge nicht im Lesemodus";
inline constexpr const char16_t* SFieldRequired = u"Feld '%s' muss einen Wert haben";
inline constexpr const char16_t* SFieldDefNotFound = u"Felddefinition '%s' nicht gefunden";
inline constexpr const char16_t* SDuplicateFieldName = u"Doppelter Feldname '%s'";
inline constexpr const char16_t* SDataSetMissing = u"Feld '%s' hat keine Datenmenge";
inline constexpr const char16_t* SFieldTypeMismatch = u"Feld '%s' hat nicht den erwarteten Typ";
inline constexpr const char16_t* SFieldRangeError = u"Wert ausserhalb des erlaubten Bereichs für Feld '%s'";
inline constexpr const char16_t* SNotSupported = u"Operation wird nicht unterstützt";
inline constexpr const char16_t* SNoDataSet = u"Keine Datenmenge zugewiesen";

// The silent exception: an operation given up on purpose (an error handler
// answered daAbort). Callers catch it and show nothing.
class EAbort : public Exception {
 public:
  EAbort() : Exception(u"Operation abgebrochen") {}
  const char* ClassName() const override { return "EAbort"; }
};

// Raises EDatabaseError with the message.
[[noreturn]] void DatabaseError(const String& Message);
// Raises EDatabaseError with the text, its first "%s" replaced by Arg.
[[noreturn]] void DatabaseErrorFmt(const String& Text, const String& Arg);
// The text with its first "%s" replaced by Arg (the text itself without one).
String FormatDatabaseMessage(const String& Text, const String& Arg);
