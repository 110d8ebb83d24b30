/*
 * Loaded headers are kept in a list that is searched linearly by normalized name. GetHeader and
 * EraseDBHdr hold the list mutex while they search and change the list. Find and FindHeader both
 * go through GetHeader, so every lookup first normalizes the name and then answers either the
 * cached entry or a newly loaded and appended one.
 */
#include "dataset/headers/cDBHdrLst.h"

#include "core/base/Exception.h"
#include "core/strings/Paths.h"
#include "core/system/FileHelpers.h"
#include "core/text/case_map.h"
#include "dataset/headers/cPathList.h"
#include "dataset/names/cNameServer.h"

String cDBHdrLst::NormalizeName(const String& headerFileName) {
  String name = UpperCase(headerFileName);
  if (ExtractFileExt(name) != u".DBH") name += u".DBH";
  return name;
}

int32_t cDBHdrLst::IndexOfName(const String& normalizedName) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (ItemAs<cDBLstFld>(i)->FileName() == normalizedName) return i;
  return -1;
}

cDBHdr* cDBHdrLst::GetHeader(const String& headerFileName) {
  // The name is normalized before the lock is taken, since normalizing touches no shared state.
  const String name = NormalizeName(headerFileName);
  std::lock_guard<std::mutex> lock(FMutex);
  const int32_t cached = IndexOfName(name);
  if (cached >= 0) return ItemAs<cDBLstFld>(cached)->DBHdr();
  // The existence check, the load and the Add all run under one lock, so two threads asking for
  // the same new file load it once. A cDBHdr constructor that throws leaves nothing added to the
  // list.
  if (!FileExistsReconnect(name)) throw Exception(u"Datei " + name + u" nicht gefunden !");
  auto entry = new cDBLstFld(name, std::make_unique<cDBHdr>(name));
  Add(entry);
  return entry->DBHdr();
}

String cDBHdrLst::GetHeaderName(const cPathes& entry) {
  // The entry path is placed under NEWDBHDR of the data folder before normalizing, so
  // "ADR\KUNDEN.DBH" and "adr\kunden" give the same cache key.
  return NormalizeName(cNameServer::NameServer()->MakeBLDatName(u"NEWDBHDR\\" + entry.Path()));
}

cDBHdr* cDBHdrLst::Find(const cPathes& entry) { return GetHeader(GetHeaderName(entry)); }

void cDBHdrLst::EraseDBHdr(const String& normalizedName) {
  std::lock_guard<std::mutex> lock(FMutex);
  const int32_t i = IndexOfName(normalizedName);
  if (i >= 0) Delete(i);
}
