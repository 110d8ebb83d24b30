/*
 * The catalogue is built as one flat list in file order. Each group of the Path-List section is
 * added, followed at once by the data-file entries of the section named by that group's key. Each
 * entry splits its value into path and display text when it is constructed, and FindPath scans
 * only the data-file entries.
 */
#include "dataset/headers/cPathList.h"

#include "core/config/cIniReader.h"
#include "core/config/cIniSections.h"
#include "core/strings/Tokens.h"
#include "core/text/case_map.h"
#include "core/textfiles/cQELTurboTextFile.h"
#include "dataset/names/cNameServer.h"

namespace {
const char16_t kPathListSection[] = u"Path-List";
}

cPathes::cPathes(TPathArt pathArt, const String& sect, const String& key, const String& value)
    : FPathArt(pathArt), FSect(sect), FKey(key) {
  // pos starts at 1 and is shared by both calls, so the second token is read from where the first
  // one stopped.
  int32_t pos = 1;
  FPath = GetToken(value, pos, u',');
  FShowTxt = GetToken(value, pos, u',');
}

cPathList::cPathList() { Read(DefaultFileName()); }

cPathList::cPathList(const String& catalogFile) { Read(catalogFile); }

String cPathList::DefaultFileName() { return cNameServer::NameServer()->MakeBLDatName(u"NEWDBHDR\\CATALOG.INI"); }

void cPathList::Read(const String& catalogFile) {
  cQELTurboTextFile file(catalogFile);
  cIniSections sections;
  cIniReader::Load(file.buffer(), sections);
  const cIniSection* groups = sections.FindSection(kPathListSection);
  // Without a Path-List section the catalogue stays empty.
  if (groups == nullptr) return;
  for (int32_t g = 0; g < groups->Entries.Count(); ++g) {
    const cIniEntry* group = groups->Entries.Entry(g);
    Add(new cPathes(TPathList, groups->OrgSection, group->OrgKey, group->Value));
    const cIniSection* files = sections.FindSection(group->OrgKey);
    // A group without its own section still keeps its group entry, with no data files after it.
    if (files == nullptr) continue;
    for (int32_t f = 0; f < files->Entries.Count(); ++f) {
      const cIniEntry* entry = files->Entries.Entry(f);
      Add(new cPathes(TPathHdr, files->OrgSection, entry->OrgKey, entry->Value));
    }
  }
}

cPathes* cPathList::FindPath(const String& logicalName) const {
  const String wanted = UpperCase(logicalName);
  for (int32_t i = 0; i < Count(); ++i) {
    cPathes* entry = GetEntry(i);
    // Group entries are skipped even when their key matches, and both sides are upper-cased, so
    // "kunden" finds "KUNDEN".
    if (entry->PathArt() == TPathHdr && UpperCase(entry->Key()) == wanted) return entry;
  }
  return nullptr;
}
