// The exceptions of the dataset layer's engine binding (unit qelvornixs).
//
//   QEL_Exception
//     EVornixs                  the engine connection (connect, exclusive
//                               lock, properties that need no connection)
//       EVornixsOnlyOneApp      connect refused: another process holds the
//                               only-one-app lock (-103)
//       EVornixsCannotLock      the only-one-app lock could not be taken
//     EQELDataBase              database components and their lists
//       EDBCreateError          "Error on create db " + name
//       EDBAlreadyReg           "DB already registred"
//       EDBNotFound             "Databasefile " + file + " not found or is empty !"
//       EQELDataBaseNotFound    "Database " + name + " not found"
//       EDefCreateError         "Error on read headerrecord of db " + name
//       EQELDataBaseLinkNotFound  "Link for " + name + " not found" (aliases)
//
// (This EVornixs is the dataset layer's class, not the engine's class of the
// same name.)
#pragma once

#include "core/base/Exception.h"

#define QEL_VORNIXS_EXCEPTION(Name, Base)                      \
  class Name : public Base {                                    \
   public:                                                      \
    using Base::Base;                                           \
    const char* ClassName() const override { return #Name; }    \
  }

QEL_VORNIXS_EXCEPTION(EVornixs, QEL_Exception);
QEL_VORNIXS_EXCEPTION(EVornixsOnlyOneApp, EVornixs);
QEL_VORNIXS_EXCEPTION(EVornixsCannotLock, EVornixs);
QEL_VORNIXS_EXCEPTION(EQELDataBase, QEL_Exception);
QEL_VORNIXS_EXCEPTION(EDBCreateError, EQELDataBase);
QEL_VORNIXS_EXCEPTION(EDBAlreadyReg, EQELDataBase);
QEL_VORNIXS_EXCEPTION(EDBNotFound, EQELDataBase);
QEL_VORNIXS_EXCEPTION(EQELDataBaseNotFound, EQELDataBase);
QEL_VORNIXS_EXCEPTION(EDefCreateError, EQELDataBase);
QEL_VORNIXS_EXCEPTION(EQELDataBaseLinkNotFound, EQELDataBase);

#undef QEL_VORNIXS_EXCEPTION
