/*
 * Builds the price layout one field at a time: each call of the add lambda makes a TQELFld with
 * the shared record length 152 and the given type, position and length, then appends it. The field
 * order therefore equals the call order, and the number of fields added so far is the field's
 * index.
 */
#include "tests/dataset/support/price_layout.h"

#include <string>

#include "core/text/codec.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"

namespace qeltest {

std::unique_ptr<TQELFlds> MakePriceLayout() {
  auto fields = std::make_unique<TQELFlds>();
  auto add = [&fields](int32_t typ, int32_t pos, int32_t len) {
    TQELFldParams p;
    p.RecLaenge = kPriceRecLen;
    // The name comes from the count before the add. The first four fields are "K0" to "K3" and the
    // rest "F4" to "F21".
    p.Name = (fields->GetCount() < 4 ? u"K" : u"F") + AsciiToUnicode(std::to_string(fields->GetCount()));
    p.QELTyp = typ;
    p.QELPos = pos;
    p.QELLen = len;
    fields->Add(new TQELFld(p));
  };
  add(TAFStr, 2, 4);
  add(TAFStr, 6, 4);
  add(TAFStr, 10, 4);
  add(TAFStr, 14, 6);
  add(TAFBinLong, 20, 4);
  add(TAFBinLong, 24, 4);
  add(TAFBinNormWord, 28, 2);
  add(TAFBinNormWord, 30, 2);
  // Nine floats for i = 8 to 16. i = 8 lands at 32 and i = 16 at 32 + 32 = 64, each 4 bytes,
  // ending at byte 67 just before field 17 at 68.
  for (int i = 8; i <= 16; ++i) add(TAFBinFloat, 32 + 4 * (i - 8), 4);
  add(TAFBinNormWord, 68, 2);
  add(TAFStr, 70, 38);
  add(TAFStr, 108, 38);
  add(TAFBinNormWord, 146, 2);
  add(TAFBinLong, 148, 4);
  fields->SetRecLen(kPriceRecLen);
  return fields;
}

}  // namespace qeltest
