/*
 * The module's one header table sits behind a mutex-guarded pointer. getInstance makes it on first
 * use and registers FreeDBHeader once for the module's end. FreeDBHeader detaches the pointer
 * under the lock and deletes the table outside it. The lookups map a data file name to a catalogue
 * entry and hand that entry to the header cache.
 */
#include "dataset/headers/cQELHdr.h"

#include <mutex>

#include "core/strings/Paths.h"
#include "dataset/errors/TQELDataSetException.h"
#include "platform/module_end.h"

namespace {

std::mutex g_tableMutex;
cQELHdr* g_table = nullptr;
// This flag is kept apart from g_table, so a table that is freed and made again does not register
// the release a second time.
bool g_releaseRegistered = false;

}  // namespace

cQELHdr* cQELHdr::getInstance() {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  if (g_table == nullptr) {
    if (!g_releaseRegistered) {
      g_releaseRegistered = true;
      platform::AtModuleEnd(&cQELHdr::FreeDBHeader);
    }
    g_table = new cQELHdr();
  }
  return g_table;
}

void cQELHdr::FreeDBHeader() {
  cQELHdr* table = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    table = g_table;
    g_table = nullptr;
  }
  // The table is deleted after the lock is released, so its destructor runs without the table
  // mutex held, and a concurrent getInstance already makes a new table.
  delete table;
}

const cPathes* cQELHdr::FindEntry(const String& dataFileName, bool tryWorkCode) const {
  const String logical = EraseFileExt(ExtractFileName(dataFileName));
  const cPathes* entry = FPathList.FindPath(logical);
  // The retry uses the last two characters of the logical name, or the whole name when it is
  // shorter: "KUNDENAB" retries "AB", and "A" retries "A".
  if (entry == nullptr && tryWorkCode) entry = FPathList.FindPath(logical.substr(logical.size() < 2 ? 0 : logical.size() - 2));
  return entry;
}

cDBHdr* cQELHdr::GetWholeHeader(const String& dataFileName) {
  const cPathes* entry = FindEntry(dataFileName, false);
  if (entry == nullptr)
    RaiseQELDataSetError(kQELErrNoHdrEntry,
                         u"Kein Eintrag für Datei " + dataFileName + u" in DB-Header-Tabelle gefunden !");
  return FDBHdr.Find(*entry);
}

String cQELHdr::GetHeaderFileName(const String& dataFileName) const {
  const cPathes* entry = FindEntry(dataFileName, false);
  return entry == nullptr ? String() : cDBHdrLst::GetHeaderName(*entry);
}

String cQELHdr::GetHeaderFileNameExt(const String& dataFileName) const {
  const cPathes* entry = FindEntry(dataFileName, true);
  return entry == nullptr ? String() : cDBHdrLst::GetHeaderName(*entry);
}
