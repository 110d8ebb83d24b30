/*
 * Implements the nine field operations. Each constructor consumes that operation's tokens from the
 * reader, and applyToRecord applies them to the worker's input and output records. The filtered
 * kinds wrap their unfiltered base class. When the filter does not match, they skip it and answer
 * true. Conversions go through WriteConverted into WriteFieldArt. A bad position is reported with
 * ReportFieldPositions, and the operation answers false.
 */
#include "patcher/fields/FieldOperations.h"

#include <cstring>

#include "core/strings/Conversions.h"
#include "core/text/codec.h"
#include "patcher/fields/FieldConversion.h"
#include "patcher/report/PatchFailure.h"
#include "patcher/script/EQELPatch.h"
#include "patcher/script/cPatchTokenReader.h"
#include "patcher/worker/cPatchFileWorker.h"

namespace {

// The longest source text that kinds 4 and 9 convert.
constexpr int64_t kMaxConvertedSource = 256;

// The 8-bit text of a record: up to its first zero byte.
AnsiString RecordText(PatchRecord record) {
  // A record that does not exist reads as empty text.
  if (!record.exists()) return AnsiString();
  const auto* begin = reinterpret_cast<const char*>(record.data);
  // memchr is bounded by the record length, so a record without a zero byte yields all of its
  // bytes.
  const void* zero = std::memchr(begin, 0, static_cast<size_t>(record.length));
  const size_t n = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - begin)
                                   : static_cast<size_t>(record.length);
  return AnsiString(begin, n);
}

// Part `number` (from 1; 0 or less is the first) of the text split at sep;
// empty when there are fewer parts.
AnsiString SeparatedPart(const AnsiString& text, char sep, int32_t number) {
  // Example: for "A;B;C" with ';' and number 2, the loop runs once, finds ';' at 1 and sets start
  // to 2. end is 3, so the result is "B". Number 4 finds no third separator and answers empty
  // text.
  if (number < 1) number = 1;
  size_t start = 0;
  for (int32_t part = 1; part < number; ++part) {
    const size_t at = text.find(sep, start);
    if (at == AnsiString::npos) return AnsiString();
    start = at + 1;
  }
  const size_t end = text.find(sep, start);
  // The last part has no separator after it and runs to the end of the text.
  return text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
}

// The conversion of kinds 4, 6 and 9 at dest: negative values are reported,
// a destination beyond the record answers false without a report.
bool WriteConverted(cPatchFileWorker& worker, int64_t dest, int64_t length, TQELFieldArt kind,
                    const AnsiString& text) {
  // This check comes first because WriteFieldArt answers false silently. Without it, a negative
  // script value would fail the item with no report.
  if (dest < 0 || length < 0) {
    ReportFieldPositions(worker.patchTestVal(), {dest, length});
    return false;
  }
  return WriteFieldArt(worker.makeOutRecord(), dest, length, kind, text);
}

}  // namespace

bool SetRecordBit(PatchRecord record, int64_t bit, bool value) {
  // Example: bit 10 lies in byte 1 with mask 0x80 >> 2 = 0x20.
  if (bit < 0 || !record.fits(bit / 8, 1)) return false;
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
  uint8_t& byte = record.data[bit / 8];
  byte = value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
  return true;
}

int32_t ReadBitNumber(cPatchTokenReader& reader) {
  // Reading the number consumes the token, so the check sees exactly the value the operation
  // stores.
  const int32_t bit = reader.number();
  if (bit < 0 || bit > kMaxPatchBitNumber)
    throw EQELPatch(u"Bitnummer außerhalb 0 bis " + IntToString(kMaxPatchBitNumber) + u": " + reader.value());
  return bit;
}

// Members are initialised in declaration order (FQuellPos, FDestPos, FLaenge), and each
// reader.number() consumes the next token. Reordering the members would assign the tokens to the
// wrong fields.
cQELPFFieldMove::cQELPFFieldMove(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader)
    : cQELPAFieldSetData(setType), FQuellPos(reader.number()), FDestPos(reader.number()), FLaenge(reader.number()) {}

bool cQELPFFieldMove::applyToRecord(cPatchFileWorker& worker, bool& /*doWrite*/) {
  const PatchRecord in = worker.inpRecord();
  const PatchRecord out = worker.makeOutRecord();
  // Both ranges are checked before anything is copied, so a failure leaves the output record
  // unchanged.
  if (!in.fits(FQuellPos, FLaenge) || !out.fits(FDestPos, FLaenge)) {
    ReportFieldPositions(worker.patchTestVal(), {FQuellPos, FDestPos, FLaenge});
    return false;
  }
  // memmove tolerates the source and destination ranges overlapping.
  if (FLaenge > 0) std::memmove(out.data + FDestPos, in.data + FQuellPos, static_cast<size_t>(FLaenge));
  return true;
}

cQELPFFieldInit::cQELPFFieldInit(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader)
    : cQELPFFieldMove(setType, reader) {
  // The literal follows the three positions. Kind 7 reads it with data length 1, because only its
  // first byte is used; the others read FLaenge bytes.
  FAData = std::make_unique<cQELPatchFldData>(reader.quotable(), setType == afsdtIniFieldWithChar ? 1 : FLaenge);
}

bool cQELPFFieldInit::applyToRecord(cPatchFileWorker& worker, bool& /*doWrite*/) {
  const PatchRecord out = worker.outRecord();
  if (!out.fits(FDestPos, FLaenge)) {
    ReportFieldPositions(worker.patchTestVal(), {FDestPos, FLaenge});
    return false;
  }
  // A length of 0 writes nothing. writeValue is virtual so that kind 7 can fill instead of copy.
  if (FLaenge > 0) writeValue(out.data + FDestPos);
  return true;
}

void cQELPFFieldInit::writeValue(uint8_t* at) const {
  // The value has exactly FLaenge bytes.
  std::memcpy(at, FAData->buffer(), static_cast<size_t>(FLaenge));
}

cQELPFFieldMoveFilter::cQELPFFieldMoveFilter(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader)
    : cQELPFFieldMove(setType, reader), FFilter(std::make_unique<cQELPatchFilter>(reader)) {}

bool cQELPFFieldMoveFilter::applyToRecord(cPatchFileWorker& worker, bool& doWrite) {
  // A non-matching filter leaves the output record untouched and answers true, so the list goes on
  // to the next operation.
  if (!FFilter->doesMatch(worker)) return true;
  return cQELPFFieldMove::applyToRecord(worker, doWrite);
}

cQELPFFieldMoveChArt::cQELPFFieldMoveChArt(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader)
    : cQELPFFieldMove(setType, reader), FNewFieldArt(static_cast<TQELFieldArt>(reader.number())) {}

bool cQELPFFieldMoveChArt::applyToRecord(cPatchFileWorker& worker, bool& /*doWrite*/) {
  const PatchRecord in = worker.inpRecord();
  // The 256-byte cap limits the copied text. FLaenge is passed on as the destination length too.
  if (!in.fits(FQuellPos, FLaenge) || FLaenge > kMaxConvertedSource) {
    ReportFieldPositions(worker.patchTestVal(), {FQuellPos, FLaenge});
    return false;
  }
  // The text holds the raw bytes, zero bytes included; it is not cut at the first zero as the text
  // of kind 6 is.
  const AnsiString text(reinterpret_cast<const char*>(in.data) + FQuellPos, static_cast<size_t>(FLaenge));
  return WriteConverted(worker, FDestPos, FLaenge, FNewFieldArt, text);
}

cQELPAFieldSetBit::cQELPAFieldSetBit(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader)
    : cQELPAFieldSetData(setType), FPos(ReadBitNumber(reader)), FBitValue(reader.number()) {}

bool cQELPAFieldSetBit::applyToRecord(cPatchFileWorker& worker, bool& /*doWrite*/) {
  // The bit number was range-checked when the token was read, so only the record bounds are tested
  // here.
  return SetRecordBit(worker.outRecord(), FPos, FBitValue != 0);
}

cQELPFFieldSeparated::cQELPFFieldSeparated(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader)
    : cQELPAFieldSetData(setType),
      FFieldNr(reader.number()),
      FDestPos(reader.number()),
      FLen(reader.number()),
      FFieldArt(static_cast<TQELFieldArt>(reader.number())),
      FSeparator(reader.quotable()) {}

bool cQELPFFieldSeparated::applyToRecord(cPatchFileWorker& worker, bool& /*doWrite*/) {
  // An empty separator fails before the input record is read.
  if (FSeparator.empty()) return false;
  // Only the first UTF-16 unit of the separator is converted, and the first byte of that
  // conversion becomes the separator.
  const char sep = UnicodeToAnsi(FSeparator.substr(0, 1))[0];
  const AnsiString part = SeparatedPart(RecordText(worker.inpRecord()), sep, FFieldNr);
  return WriteConverted(worker, FDestPos, FLen, FFieldArt, part);
}

cQELPFFieldInitWChar::cQELPFFieldInitWChar(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader)
    : cQELPFFieldInit(setType, reader) {}

void cQELPFFieldInitWChar::writeValue(uint8_t* at) const {
  // The same single byte is repeated across all FLaenge bytes.
  std::memset(at, FAData->recBuffer().firstByte(), static_cast<size_t>(FLaenge));
}

cQELPFFieldInitFilter::cQELPFFieldInitFilter(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader)
    : cQELPFFieldInit(setType, reader), FFilter(std::make_unique<cQELPatchFilter>(reader)) {}

bool cQELPFFieldInitFilter::applyToRecord(cPatchFileWorker& worker, bool& doWrite) {
  if (!FFilter->doesMatch(worker)) return true;
  return cQELPFFieldInit::applyToRecord(worker, doWrite);
}

// The filter is built after the base constructor has read its tokens, so the filter's five tokens
// follow the field kind.
cQELPFFieldMoveChArtFilter::cQELPFFieldMoveChArtFilter(TQELPAFieldSetDataTypes setType, cPatchTokenReader& reader)
    : cQELPFFieldMoveChArt(setType, reader), FFilter(std::make_unique<cQELPatchFilter>(reader)) {}

bool cQELPFFieldMoveChArtFilter::applyToRecord(cPatchFileWorker& worker, bool& doWrite) {
  if (!FFilter->doesMatch(worker)) return true;
  return cQELPFFieldMoveChArt::applyToRecord(worker, doWrite);
}
