// The exceptions of the dataset layer.
//
// Every failure of the layer that carries a result code (DataSetErrorCodes.h)
// is raised as a TQELDataSetException, or as the subclass that the code
// selects, with the message "DBFehler : " + code + " bei " + text (the code
// in decimal with its sign: "DBFehler : -1020 bei ..."). Callers catch the
// subclass or read ErrCode().
//
// The tree (all subclasses derive directly from TQELDataSetException and add
// nothing); the codes that select each class and the code it carries:
//
//   QEL_Exception
//     TQELDataSetException        every other code        the code
//       TQELWrongCacheCallErr     -1034                   -1034
//       TQELDBBlobLaufNrError     -1033                   -1033
//       TQELNoHdrFound            -1032, -1031, -1012     the same code
//       TQELNoCompArt             -1030                   -1030
//       TQELCDOpenError           -1029                   -1029
//       TQELExkLockError          -1028                   -1028
//       TQELUnKnownExtFldTyp      -1027                   -1027
//       TQELNoOpenFunc            -1026                   -1026
//       TQELWriteNewNoErr         -1025                   -1025
//       TQELLockError             -1020                   -1020
//       TQELFldStrErr             -1019                   -1019
//       TQELFldLongErr            -1018                   -1018
//       TQELFldDoubleErr          -1016                   -1016
//       TQELCompError             -1014                   -1014
//       TQELKeyNameExp            -1011                   -1011
//       TQELFldLenErr             -1008, -1009            -1008 (also for -1009)
//       TQELIdxError              -9                      -9
//       TQELRecordNotFound        -5                      -5
//       TQELDBOpenError           -3                      -3
//
// The carried code is also the one the message shows: raising -1009 gives a
// TQELFldLenErr "DBFehler : -1008 bei ...".
#pragma once

#include <cstdint>

#include "core/base/Exception.h"
#include "core/text/text.h"
#include "dataset/errors/DataSetErrorCodes.h"

class TQELDataSetException : public QEL_Exception {
 public:
  // Create: "DBFehler : " + ErrCode + " bei " + Msg.
  TQELDataSetException(int32_t ErrCode, const String& Msg);
  // ExtCreate: the message is Text alone when AsIs; otherwise
  // "DBFehler : " + ErrCode + " bei " + Text when WithBei, and
  // "DBFehler : " + ErrCode + " " + Text without it.
  TQELDataSetException(int32_t ErrCode, const String& Text, bool WithBei, bool AsIs);

  int32_t ErrCode() const { return FErrCode; }
  const char* ClassName() const override { return "TQELDataSetException"; }

  // The message ExtCreate gives (see above).
  static String FormatMessage(int32_t ErrCode, const String& Text, bool WithBei, bool AsIs);

 private:
  int32_t FErrCode;
};

#define QEL_DATASET_EXCEPTION(Name)                            \
  class Name : public TQELDataSetException {                    \
   public:                                                      \
    using TQELDataSetException::TQELDataSetException;           \
    const char* ClassName() const override { return #Name; }    \
  }

QEL_DATASET_EXCEPTION(TQELWrongCacheCallErr);
QEL_DATASET_EXCEPTION(TQELDBBlobLaufNrError);
QEL_DATASET_EXCEPTION(TQELNoHdrFound);
QEL_DATASET_EXCEPTION(TQELNoCompArt);
QEL_DATASET_EXCEPTION(TQELCDOpenError);
QEL_DATASET_EXCEPTION(TQELExkLockError);
QEL_DATASET_EXCEPTION(TQELUnKnownExtFldTyp);
QEL_DATASET_EXCEPTION(TQELNoOpenFunc);
QEL_DATASET_EXCEPTION(TQELWriteNewNoErr);
QEL_DATASET_EXCEPTION(TQELLockError);
QEL_DATASET_EXCEPTION(TQELFldStrErr);
QEL_DATASET_EXCEPTION(TQELFldLongErr);
QEL_DATASET_EXCEPTION(TQELFldDoubleErr);
QEL_DATASET_EXCEPTION(TQELCompError);
QEL_DATASET_EXCEPTION(TQELKeyNameExp);
QEL_DATASET_EXCEPTION(TQELFldLenErr);
QEL_DATASET_EXCEPTION(TQELIdxError);
QEL_DATASET_EXCEPTION(TQELRecordNotFound);
QEL_DATASET_EXCEPTION(TQELDBOpenError);

#undef QEL_DATASET_EXCEPTION

// Raising by code: builds the class the code selects (table above) with the
// code it carries, and throws it. The message is ExtCreate's.
[[noreturn]] void RaiseQELDataSetError(int32_t ErrCode, const String& Text, bool WithBei, bool AsIs);
// The short form: WithBei true, AsIs false ("DBFehler : <code> bei <Text>").
[[noreturn]] void RaiseQELDataSetError(int32_t ErrCode, const String& Text);
// Raises as the short form when ErrCode is not 0; answers 0 otherwise.
int32_t RaiseQELDataSetErrorIfNot0(int32_t ErrCode, const String& Text);

// The code a raised exception of this code carries (-1009 gives -1008,
// every other code itself).
int32_t CarriedQELDataSetErrorCode(int32_t ErrCode);
