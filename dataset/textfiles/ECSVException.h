// The exceptions of the text field files and their fields.
#pragma once

#include "core/base/Exception.h"

class ECSVException : public QEL_Exception {
 public:
  using QEL_Exception::QEL_Exception;
  const char* ClassName() const override { return "ECSVException"; }
};

#define QEL_CSV_EXCEPTION(Name)                              \
  class Name : public ECSVException {                        \
   public:                                                   \
    using ECSVException::ECSVException;                      \
    const char* ClassName() const override { return #Name; } \
  }

// "Fieldvalue >v< of field t is not Integer" (is not Double, is not TDateTime).
QEL_CSV_EXCEPTION(ECSVNotInteger);
QEL_CSV_EXCEPTION(ECSVNotDouble);
QEL_CSV_EXCEPTION(ECSVNotDate);
// "Feld <name> nicht gefunden in Methode FieldByName" (FieldByNameExt).
QEL_CSV_EXCEPTION(ECSVFieldNoFound);
// "Key <n> not found".
QEL_CSV_EXCEPTION(ECSVKeyNoFound);
// "Key <n>already exists".
QEL_CSV_EXCEPTION(ECSVKeyExists);
// "Feld <name> kann nicht gespeichert werden: <Zeilenumbruch | Trennzeichen
// | Textkennung am Anfang> im Wert": a value the file cannot hold as written;
// "Satz <n> kann nicht gespeichert werden: alle Werte leer": a record of
// empty values the file cannot hold.
QEL_CSV_EXCEPTION(ECSVFieldNotWritable);

#undef QEL_CSV_EXCEPTION
