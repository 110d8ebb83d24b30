// Record files with header files for the dataset tests, their helper
// programs and the dataset benchmark: a definition file created by the
// module's connection (TQELDatabase::CreateDBMS), a ".DBH" header file in
// "NEWDBHDR\TST" of the data folder and the catalogue naming it.
//
// The test table ARTIKEL (record length 48, file number 4712):
//   field   pos len  header format           stored form   key
//   NR        0   6  4                       TAFUInt       1 "NUMMER" (A)
//   NAME      6  20  1                       TAFStr        2 "NAME"   (G)
//   GRUPPE   26   4  1                       TAFStr        3 "GRUPPE" (A)
//   PREIS    30   8  7, 2 decimals           TAFFloat
//   MENGE    38   4  5 binary                TAFBinLong
//   FREI     42   6  1                       TAFStr
// DBNRDATA, the address root table of the tenants (record length 30, file
// number 4720): NR 0..5 (key 1 "NUMMER"), DBName 6..29 (the name field's
// name can be changed, for a table without "DBName").
// AUTOINC (record length 24): NR 0..3 binary auto-increment (TAFBinLong,
// key 1), NAME 4..23.
// PACKED (record length 248, file type 2 = PK-packed area 40..247): NR 2..7
// (key 1), NAME 8..39, TEXT 40..247.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/text.h"

namespace qeltest {

struct TestKey {
  int32_t pos;
  int32_t len;
  char16_t kind;  // 'A', 'G', 'N'
  std::string name;
};

struct TestTable {
  std::string catalogueName;  // the data file's name without folder and extension
  int32_t recLen;
  int32_t fileNo;
  std::vector<TestKey> keys;
  std::vector<std::string> fieldLines;  // header field lines (tag 01.09)
  int32_t fileType = 0;
  int32_t compPos = 0;
  int32_t compLen = 0;
  int32_t defFileType = 0;  // of the definition file: 0 "I", 1 "V" (variable length)
};

TestTable ArtikelTable();
TestTable AutoIncTable();
TestTable PackedTable();
TestTable TenantTable(const std::string& nameField = "DBName");

// The header file text of a table.
std::string HeaderFileText(const TestTable& table);
// The catalogue naming the tables' headers "TST\<name>.DBH" (group TST).
std::string CatalogueText(const std::vector<std::string>& catalogueNames);

// The native path of a Windows path on drive C: of the installation (the
// drive is mapped by the platform root the process runs in).
std::string NativePath(const String& windowsPath);
// Writes the header file of a table into "C:\DORNAKE\BLDAT\NEWDBHDR\TST".
void WriteHeaderFile(const TestTable& table);
// Writes "C:\DORNAKE\BLDAT\NEWDBHDR\CATALOG.INI".
void WriteCatalogue(const std::vector<std::string>& catalogueNames);
// Creates the record file (definition file and CreateDBMS; connects the
// default database on demand). Raises std::runtime_error when it fails.
void CreateRecordFile(const TestTable& table, const String& dataFile);

// An ARTIKEL record: NR as 6 digits, NAME and GRUPPE blank-padded, PREIS
// as its stored text (2 decimals), MENGE big-endian, FREI blanks.
std::vector<uint8_t> ArtikelRecord(int32_t nr, const std::string& name, const std::string& gruppe, double preis = 0,
                                   int32_t menge = 0);

// A DBNRDATA record: NR as 6 digits, the name blank-padded.
std::vector<uint8_t> TenantRecord(int32_t nr, const std::string& name);

}  // namespace qeltest
