// Fuzz target: the definition-file reader. Any text is parsed; what the
// reader accepts must fit the index header (keys used 1..60, each used key
// 1..255 bytes inside the record, record length and file number in range,
// a kind the record operations know), must read back the same after it is
// written out again, and must create a record file whose header holds
// exactly those values.
#include <cstring>
#include <string>

#include "core/text/codec.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/data/DefFile.h"
#include "engine/io/FileErrors.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int32_t kTask = 0x0F022002;

bool SameValues(const DefFileValues& a, const DefFileValues& b) {
  if (a.rec_len != b.rec_len || a.keys_used != b.keys_used || a.file_no != b.file_no || a.file_type != b.file_type ||
      a.file_vers != b.file_vers)
    return false;
  for (int k = 0; k < a.keys_used; ++k) {
    const IdxKeyDescriptor &x = a.keys[static_cast<size_t>(k)], &y = b.keys[static_cast<size_t>(k)];
    if (x.offset != y.offset || x.length != y.length || x.kind != y.kind) return false;
  }
  return true;
}

}  // namespace

int fuzz_def_file(const uint8_t* data, size_t size) {
  qelfuzz::Setup();
  AnsiString text(reinterpret_cast<const char*>(data), size);
  DefFileValues values;
  AnsiString why;
  if (!ParseDefFile(text, &values, &why)) return 0;

  qelfuzz::Check(values.keys_used >= 1 && values.keys_used <= 60, "keys used outside 1..60");
  qelfuzz::Check(values.rec_len >= 1 && values.file_no != 0, "record length or file number accepted wrong");
  qelfuzz::Check(std::strchr("IJVW", values.file_type) != nullptr && values.file_type != 0, "unknown file kind");
  qelfuzz::Check(values.file_vers != 0, "file version 0");
  for (int k = 0; k < values.keys_used; ++k) {
    const IdxKeyDescriptor& d = values.keys[static_cast<size_t>(k)];
    qelfuzz::Check(d.length >= 1 && d.kind <= 2, "a used key without length or with an unknown kind");
    qelfuzz::Check(static_cast<int64_t>(d.offset) + d.length <= values.rec_len, "a key outside the record");
  }

  // Written out and read again: the same values.
  DefFileValues again;
  qelfuzz::Check(ParseDefFile(FormatDefFile(values), &again, &why), "the written definition does not read back");
  qelfuzz::Check(SameValues(values, again), "the written definition reads back other values");

  // The record file made from it holds these values.
  const std::string base = qelfuzz::WorkFolder() + "/FUZZDEF";
  qelfuzz::WriteInput("FUZZDEF.def", data, size);
  {
    cIdxCache cache(kTask);
    DataFile maker(&cache, nullptr);
    bool made = false;
    try {
      made = maker.CreateFromDef(Utf8ToAnsi(base + ".DAT"));
    } catch (const EVornixs&) {
    }
    int32_t error = TakeWorkError(kTask);
    qelfuzz::Check(made, ("a definition that parses creates no record file: work error " + std::to_string(error)).c_str());
    DataFile file(&cache, nullptr);
    qelfuzz::Check(file.Open(Utf8ToAnsi(base + ".DAT")), "the new record file does not open");
    qelfuzz::Check(file.RecLength() == values.rec_len && file.MaxKeys() == values.keys_used &&
                       file.FileNo() == values.file_no && file.FileType() == values.file_type,
                   "the new header differs from the definition");
    for (int k = 1; k <= values.keys_used; ++k) {
      const IdxKeyDescriptor& d = file.KeyData(k);
      const IdxKeyDescriptor& w = values.keys[static_cast<size_t>(k - 1)];
      qelfuzz::Check(d.offset == w.offset && d.length == w.length && d.kind == w.kind, "a key differs");
    }
    file.Close();
    TakeWorkError(kTask);
  }
  for (const char* ext : {".DAT", ".idx", ".def"}) qelfuzz::RemoveInput(base + ext);
  return 0;
}
