// The header table: the catalogue "NEWDBHDR\CATALOG.INI" of the data folder,
// the cache of loaded headers, and the lookups of a data file's header.
#include <gtest/gtest.h>

#include <string>

#include "core/base/Exception.h"
#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/headers/cQELHdr.h"
#include "dataset/names/cNameServer.h"
#include "tests/dataset/support/dataset_installation.h"

namespace {

// The UTF-8 form lets messages with non-ASCII letters, such as the "für" below, be compared with
// std::string literals.
std::string U8(const String& s) { return UnicodeToUtf8(s); }

// A header of one field (its name says which file it is).
std::string HeaderText(const std::string& field) {
  // The header's one field gets the given name, so FirstField tells which header file a lookup
  // loaded.
  return "XRDBHDR01.09\r\nP\r\n0\r\nM\r\n0\r\n0\r\n0\r\n0\r\n0\r\nc\r\nc\r\nc\r\nH\r\nV\r\nK\r\nC\r\n" + field +
         ",0,4,0,,0,0,1,,\r\n@@@\r\n";
}

// The catalogue of the tests: two groups; file and folder names on disk in
// other cases than the catalogue and the layer use.
const char kCatalog[] =
    "; header catalogue\r\n"
    "[Path-List]\r\n"
    "ADRESSEN=ADR,Adressen\r\n"
    "ARTIKEL=ART,Artikel und Preise\r\n"
    "[ADRESSEN]\r\n"
    "KUNDEN=ADR\\KUNDEN.DBH,Kunden\r\n"
    "AB=ADR\\ab.dbh,Arbeitsbereich\r\n"
    "kunden=ADR\\ZWEITER.DBH,never found\r\n"
    "[ARTIKEL]\r\n"
    "ARTIKEL=art\\Artikel.dbh,Artikelstamm\r\n";

// The header folders on disk (spelt as on disk: the layer's upper-case names
// find them without regard to case).
const std::string kNewHdr = "DORNAKE/BLDAT/newdbhdr/";
// The ADR group's folder is spelt in lower case on disk, while the catalogue uses ADR.
const std::string kAdr = kNewHdr + "adr/";

class HeaderTable : public ::testing::Test {
 protected:
  // SetUp writes the catalogue and three header files, in cases that differ from the catalogue:
  // Kunden.dbh, AB.DBH and Art/ARTIKEL.DBH. ZWEITER.DBH and ab.dbh are named in the catalogue, but
  // ZWEITER.DBH is never written.
  void SetUp() override {
    inst_.Write(kNewHdr + "catalog.ini", kCatalog);
    inst_.Write(kAdr + "Kunden.dbh", HeaderText("KUNDE"));
    inst_.Write(kAdr + "AB.DBH", HeaderText("AB"));
    inst_.Write(kNewHdr + "Art/ARTIKEL.DBH", HeaderText("ARTIKEL"));
  }
  // Gives the name of field 0 of a loaded header.
  static String FirstField(cDBHdr* h) { return h->GetField(0)->FieldName; }

  // Because files land under C:, kNewHdr is C:\DORNAKE\BLDAT\NEWDBHDR, the folder that the
  // expected header names below lie in.
  qeltest::DatasetInstallation inst_;
};

TEST_F(HeaderTable, ReadsTheCatalogueInFileOrder) {
  const cPathList& list = cQELHdr::getInstance()->PathList();
  struct Entry {
    TPathArt art;
    const char16_t *sect, *key, *path, *show;
  };
  // Each Path-List entry is followed by its group's section, not by the next Path-List line. The
  // duplicate key kunden is kept, and keys, paths and texts keep their case.
  const Entry expected[] = {
      {TPathList, u"Path-List", u"ADRESSEN", u"ADR", u"Adressen"},
      {TPathHdr, u"ADRESSEN", u"KUNDEN", u"ADR\\KUNDEN.DBH", u"Kunden"},
      {TPathHdr, u"ADRESSEN", u"AB", u"ADR\\ab.dbh", u"Arbeitsbereich"},
      {TPathHdr, u"ADRESSEN", u"kunden", u"ADR\\ZWEITER.DBH", u"never found"},
      {TPathList, u"Path-List", u"ARTIKEL", u"ART", u"Artikel und Preise"},
      {TPathHdr, u"ARTIKEL", u"ARTIKEL", u"art\\Artikel.dbh", u"Artikelstamm"},
  };
  // Six entries: two groups and four headers.
  ASSERT_EQ(list.Count(), static_cast<int32_t>(std::size(expected)));
  for (int32_t i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(i);
    const cPathes* e = list.GetEntry(i);
    EXPECT_EQ(e->PathArt(), expected[i].art);
    EXPECT_EQ(e->Sect(), expected[i].sect);
    EXPECT_EQ(e->Key(), expected[i].key);
    EXPECT_EQ(e->Path(), expected[i].path);
    EXPECT_EQ(e->ShowTxt(), expected[i].show);
  }
  // FindPath matches keys without regard to case and returns the first match. That is KUNDEN at
  // index 1, not kunden at index 3.
  EXPECT_EQ(list.FindPath(u"Kunden"), list.GetEntry(1));  // the first of two, any case
  // Path-List entries are never found by FindPath.
  EXPECT_EQ(list.FindPath(u"ADRESSEN"), nullptr);           // groups are no data files
}

TEST_F(HeaderTable, FindsADataFilesHeaderThroughTheCatalogue) {
  cQELHdr* table = cQELHdr::getInstance();
  // Only the base name counts: the folder D:\IRGENDWO is ignored, and kunden.dat matches the key
  // KUNDEN. The header ADR\KUNDEN.DBH is found on disk as adr/Kunden.dbh.
  cDBHdr* h = table->GetWholeHeader(u"D:\\IRGENDWO\\kunden.dat");
  EXPECT_EQ(FirstField(h), u"KUNDE");
  // A bare name without an extension finds the same cached object, not a second load.
  EXPECT_EQ(table->GetWholeHeader(u"KUNDEN"), h);  // cached
  EXPECT_EQ(FirstField(table->GetWholeHeader(u"Artikel.DAT")), u"ARTIKEL");
  // The result is the full path under the catalogue folder, upper-cased, whatever the folder of
  // the data file.
  EXPECT_EQ(table->GetHeaderFileName(u"X\\KUNDEN.DAT"), u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\KUNDEN.DBH");
  EXPECT_EQ(table->GetHeaderFileName(u"AB.DAT"), u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\AB.DBH");
  // Two headers are loaded, KUNDEN and ARTIKEL; the GetHeaderFileName calls added none.
  EXPECT_EQ(table->DBHdr().Count(), 2);
}

TEST_F(HeaderTable, TheWorkCodeFallbackIsForGetHeaderFileNameExtOnly) {
  cQELHdr* table = cQELHdr::getInstance();
  // KUNDENAB has no entry of its own, yet resolves to the AB header.
  EXPECT_EQ(table->GetHeaderFileNameExt(u"C:\\X\\KUNDENAB.DAT"), u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\AB.DBH");
  // A name with its own entry resolves to that entry.
  EXPECT_EQ(table->GetHeaderFileNameExt(u"KUNDEN.DAT"), u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\KUNDEN.DBH");
  // Plain GetHeaderFileName has no fallback, so it gives an empty name.
  EXPECT_EQ(table->GetHeaderFileName(u"KUNDENAB.DAT"), u"");
  EXPECT_EQ(table->GetHeaderFileNameExt(u"KUNDENXY.DAT"), u"");
  EXPECT_EQ(table->GetHeaderFileNameExt(u"B.DAT"), u"");
  EXPECT_EQ(table->DBHdr().Count(), 0);  // the name operations load nothing
  try {
    // GetWholeHeader has no fallback either. It throws TQELNoHdrFound with code -1012, and the
    // message holds the full path as given.
    table->GetWholeHeader(u"C:\\X\\KUNDENAB.DAT");
    FAIL() << "no error";
  } catch (const TQELNoHdrFound& e) {
    EXPECT_EQ(e.ErrCode(), -1012);
    EXPECT_EQ(U8(e.Message()),
              "DBFehler : -1012 bei Kein Eintrag für Datei C:\\X\\KUNDENAB.DAT in DB-Header-Tabelle gefunden !");
  }
}

TEST_F(HeaderTable, CachesHeadersUnderTheirUpperCasedNames) {
  cDBHdrLst& cache = cQELHdr::getInstance()->DBHdr();
  // Both x.txt and X.TXT.DBH exist. Loading x.txt reads X.TXT.DBH, because the name gets ".DBH"
  // appended, as NormalizeName shows below.
  inst_.Write("DORNAKE/BLDAT/x.txt", HeaderText("TXT"));
  inst_.Write("DORNAKE/BLDAT/X.TXT.DBH", HeaderText("TXTDBH"));
  // The lower-case name is upper-cased, so both spellings give one cache entry.
  cDBHdr* lower = cache.GetHeader(u"c:\\dornake\\bldat\\newdbhdr\\adr\\ab.dbh");
  EXPECT_EQ(cache.GetHeader(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\AB.DBH"), lower);
  EXPECT_EQ(cache.FindHeader(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\AB"), lower);  // ".DBH" appended
  // The two lookups after the first added no entry.
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_EQ(FirstField(cache.GetHeader(u"C:\\DORNAKE\\BLDAT\\x.txt")), u"TXTDBH");
  EXPECT_EQ(cDBHdrLst::NormalizeName(u"c:\\a\\x.txt"), u"C:\\A\\X.TXT.DBH");
  // A ".dbh" extension in any case is kept and only upper-cased.
  EXPECT_EQ(cDBHdrLst::NormalizeName(u"x.Dbh"), u"X.DBH");
  // The second entry is the X.TXT.DBH header.
  EXPECT_EQ(cache.Count(), 2);
}

TEST_F(HeaderTable, ACachedHeaderIsNotReadAgainUntilErased) {
  cQELHdr* table = cQELHdr::getInstance();
  const String name = u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\AB.DBH";
  // GetWholeHeaderFile takes a header file's path directly, with no catalogue lookup.
  EXPECT_EQ(FirstField(table->GetWholeHeaderFile(name)), u"AB");
  inst_.Write(kAdr + "AB.DBH", HeaderText("NEU"));
  // The cached content is returned even though the file changed on disk.
  EXPECT_EQ(FirstField(table->GetWholeHeaderFile(name)), u"AB");
  // EraseDBHdr drops the entry, so the next call reads the disk again.
  table->DBHdr().EraseDBHdr(name);
  EXPECT_EQ(table->DBHdr().Count(), 0);
  EXPECT_EQ(FirstField(table->GetWholeHeaderFile(name)), u"NEU");

  inst_.Write(kAdr + "AB.DBH", HeaderText("DRITTE"));
  // FreeDBHeader discards the whole table; getInstance then builds a new one, which reads the file
  // again.
  cQELHdr::FreeDBHeader();
  EXPECT_EQ(FirstField(cQELHdr::getInstance()->GetWholeHeaderFile(name)), u"DRITTE");
}

TEST_F(HeaderTable, FailedLoadsLeaveTheCacheAsItWas) {
  cDBHdrLst& cache = cQELHdr::getInstance()->DBHdr();
  cache.GetHeader(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\AB.DBH");
  try {
    // The message names the upper-cased path NONE.DBH, not the spelling passed in.
    cache.GetHeader(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\NONE.dbh");
    FAIL() << "a missing header loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Datei C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\NONE.DBH nicht gefunden !");
  }
  std::string damaged = HeaderText("D");
  // Replacing 0 by -5 in the field line makes the parse throw.
  damaged.replace(damaged.find(",0,4,"), 5, ",-5,4,");
  inst_.Write(kAdr + "DAMAGED.DBH", damaged);
  EXPECT_THROW(cache.GetHeader(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\DAMAGED.DBH"), Exception);
  // Neither failed load left an entry; only AB is cached.
  EXPECT_EQ(cache.Count(), 1);
  inst_.Write(kAdr + "DAMAGED.DBH", HeaderText("REPAIRED"));
  // The damaged header was not cached, so the repaired file loads.
  EXPECT_EQ(FirstField(cache.GetHeader(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\ADR\\DAMAGED.DBH")), u"REPAIRED");
}

TEST_F(HeaderTable, TheCatalogueIsTheCurrentNameServersAndReadOnce) {
  cNameServer other;
  // This name server's data folder is C:\ANDERE, so its catalogue is ANDERE/NEWDBHDR/CATALOG.INI.
  other.SetQELBLDatPath(u"C:\\ANDERE");
  inst_.Write("ANDERE/NEWDBHDR/CATALOG.INI", "[Path-List]\r\nG=X,x\r\n[G]\r\nLIEFER=L.DBH,Lieferanten\r\n");
  inst_.Write("ANDERE/NEWDBHDR/L.DBH", HeaderText("LIEFER"));
  cNameServer::MakeCurrent(&other);
  cQELHdr* table = cQELHdr::getInstance();
  EXPECT_EQ(FirstField(table->GetWholeHeader(u"LIEFER.DAT")), u"LIEFER");
  // KUNDEN belongs to the default catalogue and is unknown here.
  EXPECT_EQ(table->GetHeaderFileName(u"KUNDEN.DAT"), u"");
  inst_.Write("ANDERE/NEWDBHDR/CATALOG.INI", "[Path-List]\r\n");
  // The catalogue is emptied on disk, but the table keeps what it read, so LIEFER still resolves.
  EXPECT_NE(table->GetHeaderFileName(u"LIEFER.DAT"), u"");  // not read again
  // Switching back to the default and freeing the table keep later tests from seeing the ANDERE
  // catalogue.
  cNameServer::MakeCurrent(nullptr);
  cQELHdr::FreeDBHeader();
}

TEST_F(HeaderTable, WithoutACatalogueEveryLookupFails) {
  cNameServer other;
  // C:\LEER holds no catalogue at all.
  other.SetQELBLDatPath(u"C:\\LEER");
  cNameServer::MakeCurrent(&other);
  cQELHdr* table = cQELHdr::getInstance();
  EXPECT_EQ(table->PathList().Count(), 0);
  EXPECT_EQ(table->GetHeaderFileNameExt(u"KUNDENAB.DAT"), u"");
  // A missing catalogue gives the no-header error, not a file error.
  EXPECT_THROW(table->GetWholeHeader(u"KUNDEN.DAT"), TQELNoHdrFound);
  cNameServer::MakeCurrent(nullptr);
  cQELHdr::FreeDBHeader();
}

}  // namespace
