/*
 * Packs the record fields 4 to 21 through CompDtaClass and unpacks them into a work record. The
 * single table kPriceValues drives both directions in the same order, so the packed layout follows
 * the table's order and bits, and changing them makes data packed before unreadable. Long values
 * take 4 bytes and Word values 2 bytes, with a range check. Scaled doubles are stored as rounded
 * integers times their factor. Texts lose their trailing blanks. Each field is looked up by index,
 * and a field list of fewer than 22 raises a dataset error.
 */
#include "dataset/compress/PricePacking.h"

#include <cmath>
#include <string>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/compress/CompDtaClass.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"

namespace {

enum class PriceKind { Long, Word, Scaled, Text };

// Per value: field index, kind, mask bit, default in stored form, and a factor used only by
// Scaled.
struct PriceValue {
  int32_t index;
  PriceKind kind;
  uint32_t bit;
  int32_t defaultValue;  // as stored (scaled values x factor)
  int32_t factor;        // scaled values only
};

// Each entry has its own bit. A Scaled default is the stored integer: an entry with default 1000
// and factor 1000 leaves out a value of 1.0.
constexpr PriceValue kPriceValues[] = {
    {4, PriceKind::Long, 0x1, 0, 1},          {5, PriceKind::Long, 0x2, 0, 1},
    {6, PriceKind::Word, 0x4, 0, 1},          {7, PriceKind::Word, 0x8, 0, 1},
    {8, PriceKind::Scaled, 0x10, 0, 100},     {9, PriceKind::Scaled, 0x20, 1000, 1000},
    {10, PriceKind::Scaled, 0x40, 1000, 1000}, {11, PriceKind::Scaled, 0x80, 1000, 1000},
    {12, PriceKind::Scaled, 0x100, 1000, 1000}, {13, PriceKind::Scaled, 0x200, 1000, 1000},
    {14, PriceKind::Scaled, 0x400, 0, 1000},  {15, PriceKind::Scaled, 0x800, 0, 1000},
    {16, PriceKind::Scaled, 0x1000, 0, 1000}, {17, PriceKind::Word, 0x2000, 0, 1},
    {18, PriceKind::Text, 0x4000, 0, 1},      {19, PriceKind::Text, 0x8000, 0, 1},
    {20, PriceKind::Word, 0x10000, 0, 1},     {21, PriceKind::Long, 0x20000, -1, 1},
};
// The highest index is 21, so 22 fields are needed.
constexpr int32_t kPriceFieldCount = 22;

const TQELFld& FieldOf(const TQELFlds& fields, int32_t index) {
  // The count is checked before each lookup, before GetFieldOfIdx is used.
  if (fields.GetCount() < kPriceFieldCount) RaiseQELDataSetError(kQELErrComp, u"Compress");
  return *fields.GetFieldOfIdx(index);
}

[[noreturn]] void RaiseRange(const TQELFld& field) {
  throw ERangeError(u"Range check error in price packing [" + field.Name() + u"]");
}

// value x factor, rounded half away from zero, as a 32-bit number.
int32_t Scale(const TQELFld& field, double value, int32_t factor) {
  // With factor 1000, 0.0625 gives 62.5, which rounds to 63, and -0.0625 gives -63. NaN fails both
  // comparisons and raises.
  double scaled = std::round(value * factor);
  if (!(scaled >= INT32_MIN && scaled <= INT32_MAX)) RaiseRange(field);
  return static_cast<int32_t>(scaled);
}

uint16_t AsWord(const TQELFld& field, int32_t value) {
  // An out-of-range value raises rather than wrapping to 16 bits.
  if (value < 0 || value > 0xFFFF) RaiseRange(field);
  return static_cast<uint16_t>(value);
}

}  // namespace

int32_t PackPrices(const uint8_t* record, const TQELFlds& fields, uint8_t* packed) {
  CompDtaClass packer;
  // StartComp trusts that packed holds kMaxPackedPrices bytes. Reserve keeps writes inside that
  // size.
  packer.StartComp(packed, kMaxPackedPrices);
  for (const PriceValue& v : kPriceValues) {
    const TQELFld& field = FieldOf(fields, v.index);
    switch (v.kind) {
      case PriceKind::Long: packer.SetLong(field.AsLong(record), v.bit, v.defaultValue); break;
      case PriceKind::Word:
        packer.SetWord(AsWord(field, field.AsLong(record)), v.bit, static_cast<uint16_t>(v.defaultValue));
        break;
      case PriceKind::Scaled:
        // The comparison uses the scaled default, so any value that rounds to it is left out.
        packer.SetLong(Scale(field, field.AsDouble(record), v.factor), v.bit, v.defaultValue);
        break;
      case PriceKind::Text: packer.SetAnsiStr(field.AsAnsiString(record), v.bit); break;
    }
  }
  int32_t length = 0;
  packer.EndComp(length);
  // The length includes the 4-byte mask.
  return length;
}

void UnpackPrices(const uint8_t* packed, int32_t size, const TQELFlds& fields, uint8_t* work) {
  CompDtaClass reader;
  // size bounds every read, so a truncated buffer raises ERangeError.
  reader.StartDeComp(packed, size);
  for (const PriceValue& v : kPriceValues) {
    const TQELFld& field = FieldOf(fields, v.index);
    switch (v.kind) {
      case PriceKind::Long: field.SetLongVal(work, reader.GetLong(v.defaultValue, v.bit)); break;
      case PriceKind::Word:
        field.SetLongVal(work, reader.GetWord(static_cast<uint16_t>(v.defaultValue), v.bit));
        break;
      case PriceKind::Scaled: {
        // The default goes back to field units: 1000 / 1000 is 1.0. A value packed with factor 100
        // as 125 reads back as 1.25.
        double defaultValue = static_cast<double>(v.defaultValue) / v.factor;
        // is32 is true because Scaled values were packed with SetLong.
        field.SetDoubleVal(work, reader.GetDouble(defaultValue, true, v.factor, v.bit));
        break;
      }
      // An absent text is written as the empty text.
      case PriceKind::Text: field.SetAnsiStrVal(work, reader.GetAnsiStr(v.bit)); break;
    }
  }
}
