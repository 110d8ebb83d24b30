// The cache of loaded database header files, by normalized file name.
//
// A header file name is normalized by upper-casing it whole and appending
// ".DBH" unless its extension is ".DBH" already ("a.dbh" and "A.DBH" are one
// entry, "x.txt" becomes "X.TXT.DBH"); the platform finds the file on disk
// without regard to case. A header is loaded on its first request and kept
// until it is erased or the cache goes: a changed file on disk is not read
// again while its header is cached. A header that fails to load is not
// cached. The operations may be called from several threads; a header
// answered stays valid until it is erased or the cache is freed.
#pragma once

#include <memory>
#include <mutex>

#include "core/lists/cList.h"
#include "core/text/text.h"
#include "dataset/headers/cDBHdr.h"

class cPathes;

// One cached header.
class cDBLstFld : public cUrLstElement {
 public:
  cDBLstFld(const String& fileName, std::unique_ptr<cDBHdr> header)
      : FFileName(fileName), FDBHdr(std::move(header)) {}
  const String& FileName() const { return FFileName; }
  cDBHdr* DBHdr() const { return FDBHdr.get(); }

 private:
  String FFileName;  // normalized
  std::unique_ptr<cDBHdr> FDBHdr;
};

class cDBHdrLst : public cList {
 public:
  // The normalized form of a header file name (above).
  static String NormalizeName(const String& headerFileName);

  // The cached header of that file, else the file loaded and cached. A
  // missing file raises Exception "Datei %s nicht gefunden !" (the
  // normalized name); a file that does not read raises as cDBHdr does.
  cDBHdr* GetHeader(const String& headerFileName);
  cDBHdr* FindHeader(const String& headerFileName) { return GetHeader(headerFileName); }
  // The header of a catalogue entry: <data folder>\NEWDBHDR\<entry path>
  // (the current name server's data folder), through GetHeader.
  cDBHdr* Find(const cPathes& entry);
  // The normalized name of a catalogue entry's header file (not loaded).
  static String GetHeaderName(const cPathes& entry);
  // Removes that header (a normalized name) from the cache; nothing when it
  // is not cached.
  void EraseDBHdr(const String& normalizedName);

 private:
  // The index of a cached header, -1 when none.
  int32_t IndexOfName(const String& normalizedName) const;

  std::mutex FMutex;
};
