// Fuzz target: the database header reader. Any bytes are read as a header
// file, from a stream and through the header cache. A header either reads or
// raises the system's Exception (missing, outdated, damaged) and nothing
// else; what reads keeps the promises of cDBHdr.h (positions and lengths not
// negative and within 32 bits, at most 60 keys, a deep copy equal to it); a
// header that fails to load leaves the cache as it was.
//
// What reads is made into a record layout as a table's open does (record
// length unknown, attributes expanded): it either raises the damage error
// -1005 or keeps the layout's limits (TQELFld.h, TQELFlds.h): at most 65535
// fields, decimals of a float field within what it can show, a wide field of
// at most 4 characters per data byte.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/base/Exception.h"
#include "core/streams/TStream.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/fields/TQELFlds.h"
#include "dataset/headers/cDBHdr.h"
#include "dataset/headers/cDBHdrLst.h"
#include "fuzz/fuzz_support.h"
#include "platform/path.h"

namespace {

void CheckLayout(const cDBHdr& h) {
  TQELFlds flds;
  try {
    flds.DefineFields(u"H:\\INPUT.DAT", h, -1, true, false);
  } catch (const TQELDataSetException& e) {
    qelfuzz::Check(e.ErrCode() == -1005, "a layout refused with another error than -1005");
    return;
  }
  qelfuzz::Check(flds.GetCount() <= 65535, "a layout of more than 65535 fields");
  for (int32_t i = 0; i < flds.GetCount(); ++i) {
    const TQELFld* f = flds.GetFieldOfIdx(i);
    if (IsFloatTyp(f->QELTyp())) {
      const int32_t digits = f->QELTyp() == TAFFloat ? f->QELLen() - 1 : f->QELTyp() == TAFUFloat ? f->QELLen() : 18;
      qelfuzz::Check(f->QELNLen() >= 0 && f->QELNLen() <= std::clamp(digits, 0, 18),
                     "decimals a float field cannot show");
    }
    if (IsWideStringTyp(f->QELTyp()))
      qelfuzz::Check(f->Size() <= 4 * int64_t{f->XQELLen()} + 1, "a wide field of more than 4 characters per byte");
  }
}

void CheckHeader(const cDBHdr& h) {
  qelfuzz::Check(h.HasData(), "a header read without data");
  qelfuzz::Check(h.KeyNames().Count() <= 60, "more than 60 keys");
  for (int32_t i = 0; i < h.Count(); ++i) {
    const cDBHdrFld* f = h.GetField(i);
    qelfuzz::Check(f->Pos >= 0 && f->Len >= 0, "a field with a negative position or length");
    qelfuzz::Check(int64_t{f->Pos} + f->Len <= INT32_MAX, "a field ending beyond 32 bits");
  }
  qelfuzz::Check(h.RecordLen() >= 0, "a negative record length");
  const cDBHdr copy(h);
  qelfuzz::Check(copy.Count() == h.Count() && copy.KeyNames().Count() == h.KeyNames().Count() &&
                     copy.Version() == h.Version() && copy.RecordLen() == h.RecordLen(),
                 "the copy differs");
  for (int32_t i = 0; i < h.Count(); ++i)
    qelfuzz::Check(copy.GetField(i)->FieldName == h.GetField(i)->FieldName, "a copied field differs");
}

}  // namespace

int fuzz_dbh_header(const uint8_t* data, size_t size) {
  qelfuzz::Setup();
  // A drive of this target's own, mapped once: another target maps C: to
  // its folder, also between two calls of this one in one process.
  static const bool mapped = platform::SetDriveMapping("H", qelfuzz::WorkFolder());
  qelfuzz::Check(mapped, "drive H: not mapped");

  // From a stream.
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  bool streamRead = false;
  try {
    cDBHdr h(u"H:\\INPUT.DBH", stream);
    CheckHeader(h);
    CheckLayout(h);
    streamRead = true;
  } catch (const Exception&) {
  }

  // From the file, through the cache: the same outcome.
  qelfuzz::WriteInput("INPUT.DBH", data, size);
  cDBHdrLst cache;
  bool fileRead = false;
  try {
    cDBHdr* h = cache.GetHeader(u"h:\\input.dbh");
    CheckHeader(*h);
    qelfuzz::Check(cache.GetHeader(u"H:\\INPUT") == h, "a cached header loaded twice");
    fileRead = true;
  } catch (const Exception&) {
  }
  qelfuzz::Check(fileRead == streamRead, "the file and the stream read differently");
  qelfuzz::Check(cache.Count() == (fileRead ? 1 : 0), "a failed load changed the cache");
  return 0;
}
