/*
 * Builds the dataset layer's exceptions: the constructors format their message through
 * FormatMessage, and RaiseQELDataSetError maps a result code to the matching exception class and
 * throws it. RaiseQELDataSetErrorIfNot0 lets callers pass an engine or layer result straight
 * through, throwing only when it is nonzero.
 */
#include "dataset/errors/TQELDataSetException.h"

#include "core/text/codec.h"

// Delegates to the long form with WithBei true and AsIs false, so both constructors share one
// formatting path.
TQELDataSetException::TQELDataSetException(int32_t ErrCode, const String& Msg)
    : TQELDataSetException(ErrCode, Msg, true, false) {}

TQELDataSetException::TQELDataSetException(int32_t ErrCode, const String& Text, bool WithBei, bool AsIs)
    : QEL_Exception(FormatMessage(ErrCode, Text, WithBei, AsIs)), FErrCode(ErrCode) {}

// Static so the constructor can build the message text before the QEL_Exception base is
// constructed.
String TQELDataSetException::FormatMessage(int32_t ErrCode, const String& Text, bool WithBei, bool AsIs) {
  if (AsIs) return Text;
  return u"DBFehler : " + AsciiToUnicode(std::to_string(ErrCode)) + (WithBei ? u" bei " : u" ") + Text;
}

int32_t CarriedQELDataSetErrorCode(int32_t ErrCode) { return ErrCode == kQELErrFldPos ? kQELErrFldLen : ErrCode; }

void RaiseQELDataSetError(int32_t ErrCode, const String& Text, bool WithBei, bool AsIs) {
  // The switch works on the carried code, so a -1009 reaches the -1008 case and needs no case of
  // its own.
  const int32_t code = CarriedQELDataSetErrorCode(ErrCode);
  switch (code) {
    case kQELErrWrongCacheCall: throw TQELWrongCacheCallErr(code, Text, WithBei, AsIs);
    case kQELErrBlobLaufNr: throw TQELDBBlobLaufNrError(code, Text, WithBei, AsIs);
    case kQELErrHdrNotFound:
    case kQELErrHdrNoData:
    case kQELErrNoHdrEntry: throw TQELNoHdrFound(code, Text, WithBei, AsIs);
    case kQELErrNoCompArt: throw TQELNoCompArt(code, Text, WithBei, AsIs);
    case kQELErrMediumMissing: throw TQELCDOpenError(code, Text, WithBei, AsIs);
    case kQELErrExklLock: throw TQELExkLockError(code, Text, WithBei, AsIs);
    case kQELErrUnknownExtFldTyp: throw TQELUnKnownExtFldTyp(code, Text, WithBei, AsIs);
    case kQELErrNoOpenFunc: throw TQELNoOpenFunc(code, Text, WithBei, AsIs);
    case kQELErrWriteNewFileNo: throw TQELWriteNewNoErr(code, Text, WithBei, AsIs);
    case kQELErrLock: throw TQELLockError(code, Text, WithBei, AsIs);
    case kQELErrFldStr: throw TQELFldStrErr(code, Text, WithBei, AsIs);
    case kQELErrFldLong: throw TQELFldLongErr(code, Text, WithBei, AsIs);
    case kQELErrFldDouble: throw TQELFldDoubleErr(code, Text, WithBei, AsIs);
    case kQELErrComp: throw TQELCompError(code, Text, WithBei, AsIs);
    case kQELErrKeyName: throw TQELKeyNameExp(code, Text, WithBei, AsIs);
    case kQELErrFldLen: throw TQELFldLenErr(code, Text, WithBei, AsIs);
    case kQELErrWrite: throw TQELIdxError(code, Text, WithBei, AsIs);
    case kQELErrNotFound: throw TQELRecordNotFound(code, Text, WithBei, AsIs);
    case kQELErrOpen: throw TQELDBOpenError(code, Text, WithBei, AsIs);
    // Reached by -1, -2, -1005 and any code without a class of its own, engine codes other than
    // -3, -5 and -9 included.
    default: throw TQELDataSetException(code, Text, WithBei, AsIs);
  }
}

void RaiseQELDataSetError(int32_t ErrCode, const String& Text) { RaiseQELDataSetError(ErrCode, Text, true, false); }

int32_t RaiseQELDataSetErrorIfNot0(int32_t ErrCode, const String& Text) {
  // Any nonzero code raises, positive ones too.
  if (ErrCode != 0) RaiseQELDataSetError(ErrCode, Text);
  // Reached only for 0, since every raise path throws.
  return 0;
}
