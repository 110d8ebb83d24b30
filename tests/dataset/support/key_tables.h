// The tables of the key search, range, bulk delete and blob tests.
//
// SUCHE (record length 48, file number 4720):
//   field   pos len  stored form       key
//   NR        0   6  TAFUInt           1 "NUMMER" (A)
//   NAME      6  20  TAFStr            2 "NAME"   (G, duplicates)
//   WERT     26   2  TAFBinNormWord    3 "WERT"   (N: low byte first)
//   GRUPPE   28   4  TAFStr            4 "GTP"    (A over GRUPPE, TEIL, POS)
//   TEIL     32   4  TAFStr
//   POS      36   6  TAFUInt
//   FREI     42   6  TAFStr
// MASTER (record length 16, 4721): GRUPPE 0..3, TEIL 4..7 (key 1 over both),
// TEXT 8..15.
// BLOBBIN (record length 126, 4722), BLOBTXT (326, 4723) and BLOBVAR (126,
// 4724, variable-length records): bytes 0..3 the prefix of a variable-length
// record (0..1 its stored length), OWNER 4..9 and LAUFNR 10..13 (TAFUInt,
// key 1 over both), USED 14..19, VERS 20..25 (TAFUInt), DATA 26.. (BLOBBIN
// and BLOBVAR: 100 bytes TAFBinData; BLOBTXT: 300 bytes of text, a memo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/dataset/support/table_files.h"

namespace qeltest {

TestTable SucheTable();
TestTable MasterTable();
TestTable BlobBinTable();
TestTable BlobTxtTable();
TestTable BlobVarTable();

// A SUCHE record.
std::vector<uint8_t> SucheRecord(int32_t nr, const std::string& name, uint16_t wert, const std::string& gruppe = "",
                                  const std::string& teil = "", int32_t pos = 0);
// A MASTER record.
std::vector<uint8_t> MasterRecord(const std::string& gruppe, const std::string& teil, const std::string& text);

// The stream of version `version` in the blob sharing tests (the test and
// its peers make the same bytes): 250, 400 or 550 bytes by version % 3 (3, 4
// or 6 parts of BLOBBIN), a byte sequence of its own for each version.
std::string BlobVersionBytes(int32_t version);
// A BLOBBIN part record as stored: OWNER, LAUFNR, USED and VERS as digits,
// DATA the bytes (zero-padded).
std::vector<uint8_t> BlobBinPart(int32_t owner, int32_t laufNr, int32_t used, int32_t version,
                                 const std::string& bytes);

}  // namespace qeltest
