/*
 * Converts a script value text into the fixed-length byte image that filters and field operations
 * compare.
 */
#include "patcher/script/cQELPatchFldData.h"

#include "core/strings/Literal.h"
#include "core/strings/TextEdit.h"
#include "core/text/codec.h"

AnsiString PatchValueBytes(StringView editData, int32_t fieldLen) {
  if (fieldLen <= 0) return AnsiString();
  return PadAnsiStrRight(UnicodeToAnsi(LiteralToString(editData)), fieldLen, ' ', true);
}

// FRecBuffer reads FEditData after the move, which works only because FEditData is declared first.
cQELPatchFldData::cQELPatchFldData(String editData, int32_t fieldLen)
    : FEditData(std::move(editData)), FRecBuffer(PatchValueBytes(FEditData, fieldLen)) {}
