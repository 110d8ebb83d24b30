#include "menu/checks/SSIVStandReader.h"

#include "core/base/Exception.h"
#include "core/strings/Conversions.h"

namespace {

// Until the dataset layer can open tables, the database version cannot be
// read: a check that needs it ends the evaluation with this error.
bool NoTableLayer(const String& fileName, int32_t&) {
  throw Exception(u"Die Tabelle " + fileName + u" kann nicht geöffnet werden: keine Tabellen verfügbar");
}

TSSIVStandReader& Reader() {
  static TSSIVStandReader reader = NoTableLayer;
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
  Reader() = reader ? std::move(reader) : TSSIVStandReader(NoTableLayer);
  return previous;
}
