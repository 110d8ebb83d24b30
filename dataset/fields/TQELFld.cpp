// TQELFld: creation, the framework definition, ranges, initial values and
// the small queries. The conversions are in TQELFldNative.cpp (native
// buffers), TQELFldAccess.cpp (typed access, texts, memos),
// TQELFldWide.cpp (wide text) and TQELFldFilter.cpp (filters).
#include "dataset/fields/TQELFld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Exception.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/StoredForms.h"

namespace {

// The bytes a fixed-width stored form reads and writes; 0 for the forms
// that use the field's length as it is.
int32_t FixedBytes(int32_t typ, int32_t len) {
  switch (typ) {
    case TAFDatum:
    case TAFKehrDatum:
    case TAFDateTime:
    case TAFKeyDateTime: return 8;
    case TAFBinInt:
    case TAFBinWord:
    case TAFBinNormWord: return 2;
    case TAFBinLong:
    case TAFBinDWord:
    case TAFBinFloat: return 4;
    case TAFAttr: return len == 2 ? 2 : 4;
    case TAFBoolean: return 1;
    case TAFXRFloat: return 5;
    default: return 0;
  }
}

// The framework kind a stored form of this length is presented as.
TFieldType NativeType(int32_t typ, int32_t len, int32_t dataLen) {
  switch (typ) {
    case TAFStr:
    case TAFUpString:
    case TAFDownString: return len <= 255 ? ftString : ftMemo;
    case TAFWideStr:
    case TAFWideUpString:
    case TAFWideDownString: return dataLen > 255 ? ftWideMemo : ftWideString;
    case TAFInt: return len < 5 ? ftSmallint : len < 10 ? ftInteger : ftLargeint;
    case TAFUInt: return len < 5 ? ftWord : len < 10 ? ftInteger : ftLargeint;
    case TAFFloat:
    case TAFUFloat:
    case TAFBinFloat:
    case TAFXRFloat: return ftFloat;
    case TAFDatum:
    case TAFKehrDatum: return ftDate;
    case TAFBinInt:
    case TAFAttr:
    case TAFBoolean: return ftSmallint;
    case TAFBinWord:
    case TAFBinNormWord: return ftWord;
    case TAFBinLong:
    case TAFBinDWord: return ftInteger;
    case TAFBinData: return ftMemo;
    case TAFDateTime:
    case TAFKeyDateTime: return ftDateTime;
    default: return ftUnknown;
  }
}

// Characters of a wide field: data bytes / bytes per character, rounded
// (halves to even); data bytes / 2 when that gives no number.
int32_t WideSize(int32_t dataLen, double bytesPerChar) {
  const double chars = std::nearbyint(dataLen / bytesPerChar);
  if (!std::isfinite(chars) || chars < 0 || chars > 1e9) return dataLen / 2;
  return static_cast<int32_t>(chars);
}

// The most decimals a float field can show: no more than the digits a float
// value shows (18), and for a decimal text form no more than its digits (one
// of them the sign position for TAFFloat). The bound keeps the display
// format an open makes ("#0." and a zero per decimal) small.
constexpr int32_t kMaxFloatDecimals = 18;

int32_t MaxDecimals(int32_t typ, int32_t len) {
  switch (typ) {
    case TAFFloat: return std::clamp(len - 1, 0, kMaxFloatDecimals);
    case TAFUFloat: return std::clamp(len, 0, kMaxFloatDecimals);
    default: return kMaxFloatDecimals;
  }
}

// The bytes per character a wide field may be given: from a character in a
// quarter byte (packed text) to the longest encoded character.
constexpr double kMinWideBytesPerChar = 0.25;
constexpr double kMaxWideBytesPerChar = 4;

// L nines with the last `decimals` of them behind the point. A double
// overflows after some 309 digits and underflows after some 330 divisions,
// so the loops stop there: a field of two billion digits costs no more.
double Nines(int32_t digits, int32_t decimals) {
  double v = 0;
  for (int32_t i = 0; i < digits && std::isfinite(v); ++i) v = v * 10 + 9;
  for (int32_t i = 0; i < decimals && std::isfinite(v) && v != 0; ++i) v /= 10;
  return v;
}

}  // namespace

TQELFld::TQELFld(const TQELFldParams& P)
    : FName(P.Name),
      FRequired(P.Required),
      FQELTyp(P.QELTyp),
      FQELPos(P.QELPos),
      FQELLen(P.QELLen),
      FQELNLen(P.QELNLen),
      FNoKeyFld(P.NoKeyFld),
      FQELFldGrp(P.QELFldGrp),
      FRecLaenge(P.RecLaenge),
      FAutoInc(P.AutoInc),
      FHidden(P.Hidden),
      FWideDataTyp(P.WideDataTyp),
      FWideWriteBom(P.WideWriteBom) {
  FWideHdrField = P.WideHdrField && P.WideDataTyp != TWDTUTF16R;
  Validate();
  ValidateWideBytesPerChar(P.WideBytesPerChar);
  FWideOptimize = P.WideOptimize && (P.WideWriteBom || FWideHdrField);
  FWideCharPerDblBytes = P.WideBytesPerChar > 0 ? P.WideBytesPerChar : 1;
  FXQELPos = FQELPos;
  FXQELLen = FQELLen;
  if (IsWideStringTyp(FQELTyp)) {
    if (FWideHdrField) {
      FXQELPos = FQELPos + 1;
      FXQELLen = FQELLen - 1;
    }
    FSize = WideSize(FXQELLen, FWideCharPerDblBytes);
  } else if (IsAnsiStringTyp(FQELTyp) || FQELTyp == TAFBinData) {
    FSize = FQELLen;
  }
  FFieldType = NativeType(FQELTyp, FQELLen, FXQELLen);
}

TQELFld::TQELFld(int32_t RecLaenge, const String& Name, bool Required, int32_t QELTyp, int32_t QELPos,
                 int32_t QELLen, int32_t QELNLen, bool NoKeyFld, int32_t QELFldGrp, bool AutoInc, bool hidden,
                 TDBHdrWideDataTyp wideDataTyp, bool wideHdrField, bool wideOptimize, double wideBytesPerChar,
                 bool wideWriteBom)
    : TQELFld(TQELFldParams{RecLaenge, Name, Required, QELTyp, QELPos, QELLen, QELNLen, NoKeyFld, QELFldGrp, AutoInc,
                            hidden, wideDataTyp, wideHdrField, wideOptimize, wideBytesPerChar, wideWriteBom}) {}

TQELFld::TQELFld(const TQELFld& Src)
    : cUrLstElement(),
      FName(Src.FName),
      FFieldType(Src.FFieldType),
      FSize(Src.FSize),
      FRequired(Src.FRequired),
      FQELTyp(Src.FQELTyp),
      FQELPos(Src.FQELPos),
      FQELLen(Src.FQELLen),
      FQELNLen(Src.FQELNLen),
      FXQELPos(Src.FXQELPos),
      FXQELLen(Src.FXQELLen),
      FNoKeyFld(Src.FNoKeyFld),
      FQELFldGrp(Src.FQELFldGrp),
      FRecLaenge(Src.FRecLaenge),
      FAutoInc(Src.FAutoInc),
      FHidden(Src.FHidden),
      FWideDataTyp(Src.FWideDataTyp),
      FWideHdrField(Src.FWideHdrField),
      FWideOptimize(Src.FWideOptimize),
      FWideCharPerDblBytes(Src.FWideCharPerDblBytes),
      FWideWriteBom(Src.FWideWriteBom) {}

void TQELFld::Validate() const {
  bool ok = FQELTyp >= 0 && FQELTyp <= kQELFldTypMax && FQELPos >= 0 && FQELLen >= 0;
  if (ok) ok = FQELLen >= FixedBytes(FQELTyp, FQELLen);
  if (ok && FQELTyp == TAFAttr) ok = FQELNLen >= 0 && FQELNLen < 8 * FixedBytes(TAFAttr, FQELLen);
  if (ok && IsWideStringTyp(FQELTyp))
    ok = FWideDataTyp >= TWDTUTF16 && FWideDataTyp <= TWDTAnsi && FQELLen >= (FWideHdrField ? 1 : 0);
  if (ok && IsFloatTyp(FQELTyp)) ok = FQELNLen >= 0 && FQELNLen <= MaxDecimals(FQELTyp, FQELLen);
  if (!ok) Raise(kQELErrFldTyp, u"TQELFld.Create");
}

void TQELFld::ValidateWideBytesPerChar(double BytesPerChar) const {
  if (!IsWideStringTyp(FQELTyp) || !(BytesPerChar > 0)) return;  // none given: 1
  if (BytesPerChar < kMinWideBytesPerChar || BytesPerChar > kMaxWideBytesPerChar)
    Raise(kQELErrFldTyp, u"TQELFld.Create");
}

void TQELFld::Raise(int32_t Code, const char16_t* What) const {
  RaiseQELDataSetError(Code, String(What) + u" [" + FName + u"]");
}

void TQELFld::RaiseRange() const { throw ERangeError(u"Range check error [" + FName + u"]"); }

void TQELFld::TestForOkPos() const {
  if (FRecLaenge >= 0) TestForOkPosExt(FRecLaenge);
}

void TQELFld::TestForOkPosExt(int32_t RecLaenge) const {
  if (static_cast<int64_t>(FQELPos) + FQELLen > RecLaenge) Raise(kQELErrFldPos, u"TQELFld.TestForOkPos");
}

TFieldDef TQELFld::GetNativeFldDef() const {
  TFieldDef def;
  def.Name = FName;
  def.DataType = FAutoInc ? ftAutoInc : FFieldType;
  def.Size = FSize;
  def.Required = FRequired;
  return def;
}

void TQELFld::InitField(int32_t FldGrp, uint8_t* DBBuf) const {
  if (!FldGrpMatches(FldGrp)) return;
  TestForOkPos();
  uint8_t* p = DBBuf + FQELPos;
  switch (FQELTyp) {
    case TAFStr:
    case TAFUpString:
    case TAFDownString:
    case TAFBoolean: std::memset(p, ' ', static_cast<size_t>(FQELLen)); break;
    case TAFInt:
    case TAFUInt:
    case TAFFloat:
    case TAFUFloat:
    case TAFDatum:
    case TAFKehrDatum: std::memset(p, '0', static_cast<size_t>(FQELLen)); break;
    default: std::memset(p, 0, static_cast<size_t>(FQELLen)); break;
  }
}

bool TQELFld::FldGrpMatches(int32_t FldGrp) const { return FldGrp == 0 || FQELFldGrp == 0 || FldGrp == FQELFldGrp; }

bool TQELFld::IsInKeyRange(int32_t Offset, int32_t Laenge) const {
  return FQELPos >= Offset && static_cast<int64_t>(FQELPos) + FQELLen <= static_cast<int64_t>(Offset) + Laenge;
}

bool TQELFld::IsSameName(StringView Name) const { return FName == Name; }

bool TQELFld::GetMinMaxRange(double& Min, double& Max, TFieldType& Type) const {
  switch (FQELTyp) {
    case TAFInt: Max = Nines(FQELLen - 1, 0), Min = -Max; break;
    case TAFUInt: Min = 0, Max = Nines(FQELLen, 0); break;
    case TAFFloat: Max = Nines(FQELLen - 1, FQELNLen), Min = -Max; break;
    case TAFUFloat: Min = 0, Max = Nines(FQELLen, FQELNLen); break;
    case TAFBinDWord: Min = 0, Max = 2147483647; break;
    case TAFAttr:
    case TAFBoolean: Min = 0, Max = 1; break;
    // What the 24 bits give back (see StoredForms.h).
    case TAFXRFloat: Min = stored_form::kXRFloatMin, Max = stored_form::kXRFloatMax; break;
    default: return false;
  }
  Type = FFieldType;
  return true;
}

void TQELFld::IncAutoIncField(const uint8_t* LastRecord, uint8_t* CurrentRecord) const {
  if (FAutoInc) SetInt64Val(CurrentRecord, static_cast<int64_t>(AsLong(LastRecord)) + 1);
}

void TQELFld::InitAutoIncField(uint8_t* Buffer) const {
  if (FAutoInc) SetLongVal(Buffer, 1);
}

String TQELFld::QELTypAsString() const { return ::QELTypAsString(FQELTyp); }
