#include "menu/checks/SSIVStandReader.h"

#include "core/base/Exception.h"
#include "core/strings/Conversions.h"
#include "dataset/headers/cQELHdr.h"
#include "dataset/table/TQELTable.h"

namespace {

// The header of the version table "SD.DAT" by the module's header table
// (made on first use, with the current name server, itself made on first
// use); the file itself is opened as named, read only. A catalogue without
// "SD.DAT" raises the dataset error -1012, a file that cannot be opened the
// dataset error of the open.
bool ReadWithTable(const String& fileName, int32_t& value) {
  cQELHdr* headers = cQELHdr::getInstance();
  headers->GetWholeHeader(kSSIVStandTable);
  TQELTable table;
  table.SetQELPathTyp(TAPNone);
  table.SetTableName(fileName);
  table.SetHdrFile(headers->GetHeaderFileName(kSSIVStandTable));
  table.SetReadOnly(true);
  table.Open();
  table.First();
  if (table.IsEmpty()) return false;
  value = table.FieldByName(kSSIVStandField)->AsInteger();
  return true;
}

TSSIVStandReader& Reader() {
  static TSSIVStandReader reader = ReadWithTable;
  return reader;
}

}  // namespace

bool ReadSSIVStandVersion(const String& fileName, uint16_t& version) {
  int32_t value = 0;
  if (!Reader()(fileName, value)) return false;
  if (value < 0 || value > 65535)
    throw ERangeError(u"SSIVStand " + IntToString(value) + u" in " + fileName + u" liegt nicht zwischen 0 und 65535");
  version = static_cast<uint16_t>(value);
  return true;
}

TSSIVStandReader SetSSIVStandReader(TSSIVStandReader reader) {
  TSSIVStandReader previous = Reader();
  Reader() = reader ? std::move(reader) : TSSIVStandReader(ReadWithTable);
  return previous;
}
