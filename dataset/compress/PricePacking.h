// The price packing (TACKGPreis): the values of a price record, taken
// through the table's record layout by field index, packed by presence mask
// (CompDtaClass). A value equal to its default is left out.
//
//   field  stored as                   bit       default
//   4, 5   32-bit integer              0x1, 0x2  0
//   6, 7   16-bit unsigned             0x4, 0x8  0
//   8      value x 100, 32-bit         0x10      0
//   9-13   value x 1000, 32-bit        0x20-0x200  1000 (1.0)
//   14-16  value x 1000, 32-bit        0x400-0x1000  0
//   17     16-bit unsigned             0x2000    0
//   18, 19 text, trailing blanks cut   0x4000, 0x8000  empty
//   20     16-bit unsigned             0x10000   0
//   21     32-bit integer              0x20000   -1
//
// Values x 100 and x 1000 are rounded half away from zero (-2.00 x 100 is
// -200, not -199). Unpacking sets the values (absent ones their defaults)
// through the layout into a zeroed work record, whose bytes 20 to 151 are
// the unpacked area.
#pragma once

#include <cstdint>

class TQELFlds;

constexpr int32_t kPriceWorkStart = 20;
constexpr int32_t kPriceAreaSize = 132;
// The longest packed form: mask, 3 x 4 + 4 x 2 + 9 x 4 bytes and two texts
// of 1 + 255 bytes.
constexpr int32_t kMaxPackedPrices = 4 + 12 + 8 + 36 + 2 * 256;

// Packs the values of the record into packed (at least kMaxPackedPrices
// bytes); answers the packed length. The layout must have fields 0 to 21
// (TQELCompError -1014 "Compress" otherwise); a value that does not fit its
// stored width raises ERangeError; the fields raise their own errors for a
// field of another kind.
int32_t PackPrices(const uint8_t* record, const TQELFlds& fields, uint8_t* packed);

// Sets the values of size packed bytes into the work record (zeroed by the
// caller, as long as the record the layout describes). Packed data that
// passes its bytes raises ERangeError.
void UnpackPrices(const uint8_t* packed, int32_t size, const TQELFlds& fields, uint8_t* work);
