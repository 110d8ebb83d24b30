// TQELDB: the header file of a data file, and the record layout, key names
// and compression built from it.
#include "core/strings/Paths.h"
#include "core/system/FileHelpers.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/headers/cDBHdr.h"
#include "dataset/headers/cDBHdrLst.h"
#include "dataset/headers/cQELHdr.h"
#include "dataset/names/cNameServer.h"
#include "dataset/table/TQELDB.h"

namespace {

// The header of a header file name, when that file exists (a damaged file
// raises as the header reader does); nullptr when it does not.
cDBHdr* ExistingHeader(const String& name) {
  if (name.empty() || !FileExistsReconnect(cDBHdrLst::NormalizeName(name))) return nullptr;
  return cQELHdr::getInstance()->GetWholeHeaderFile(name);
}

}  // namespace

// With a header file name: that file, else the file of that name in the
// header folder, else the same with the name's folder dropped. Without one:
// the catalogue's header of the master abbreviation (+ ".DAT") or of the
// data file; a data file the catalogue does not know raises -1012 there. A
// header file that is named but missing gives nullptr.
cDBHdr* TQELDB::getHeaderData(const String& HdrFile, const String& Name, const String& Kuerzel) {
  if (!HdrFile.empty()) {
    const cNameServer* names = cNameServer::NameServer();
    for (const String& candidate :
         {HdrFile, names->MakeNewHdrName(HdrFile), names->MakeNewHdrName(ExtractFileName(HdrFile))})
      if (cDBHdr* header = ExistingHeader(candidate)) return header;
    return nullptr;
  }
  const String dataFile = Kuerzel.empty() ? Name : Kuerzel + u".DAT";
  const String headerName = cQELHdr::getInstance()->GetHeaderFileName(dataFile);
  if (headerName.empty()) return cQELHdr::getInstance()->GetWholeHeader(dataFile);  // raises -1012
  return ExistingHeader(headerName);
}

bool TQELDB::DoInitFieldDef(int32_t hVornixs, const String& Name, bool DelFldOverhead, TQELCompress Compress,
                            const String& Kuerzel, const String& HdrFile) {
  FFields->InitForFieldDef();
  IdxDescList.clear();
  FCompressor->SetQELCompress(Compress);
  cDBHdr* header = getHeaderData(HdrFile, Name, Kuerzel);
  if (header == nullptr)
    RaiseQELDataSetError(kQELErrHdrNotFound, u"DBHeader-Link for file [" + Name + u"] not found");
  if (!header->HasData())
    RaiseQELDataSetError(kQELErrHdrNoData, u"DBHeader for file [" + Name + u"] not found or to old");

  // The record length and file kind from the header record: of the open
  // file, else of the file opened for a moment.
  int32_t recLen = -1;
  char fileKind = static_cast<char>(IdxDta.FileType);
  if (hFile > 0) {
    recLen = IdxDta.RecLaenge;
  } else if (hFile == -1) {
    FhVornixs = hVornixs;
    int32_t handle = -1;
    if (OpenFile(Name, handle) == 0 && handle >= 0) {
      GetIdxDataRec record{};
      if (vorx::IdxGetCachedHeaderRecord(hVornixs, handle, &record) == 0) {
        if (DelFldOverhead) recLen = record.RecLaenge;
        fileKind = static_cast<char>(record.FileType);
      }
      CloseFile(handle);
    }
  }

  FKeyNames.clear();
  for (int32_t i = 0; i < header->KeyNames().Count(); ++i) FKeyNames.push_back(header->KeyNames().Strings(i));
  const bool complete = FFields->DefineFields(Name, *header, recLen, FExpandAttrFlds, DelFldOverhead);
  FCompressor->DefineCompressArt(Name, *header, fileKind);
  return complete;
}
