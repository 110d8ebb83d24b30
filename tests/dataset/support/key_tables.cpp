/*
 * Describes the test tables and builds their raw records. A TestTable gives the record length,
 * file number, keys as position, length, type letter and name, and fields as comma-separated
 * lines. The record builders write the same positions directly, with numbers as zero-padded digits
 * and text padded with blanks. BlobLayout shares one layout across the blob tables, varying only
 * the name, the file number, the DATA length and its format code.
 */
#include "tests/dataset/support/key_tables.h"

#include <algorithm>
#include <cstdio>

namespace qeltest {

namespace {

void Put(std::vector<uint8_t>& record, size_t pos, size_t len, const std::string& text) {
  // Writes exactly len bytes: longer text is cut and shorter text is padded with blanks, so "G1"
  // in 4 bytes gives "G1  ".
  for (size_t i = 0; i < len; ++i) record[pos + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

std::string Digits(int32_t value, int width) {
  char digits[32];
  // Pads with zeros to the width, so 7 at width 6 gives "000007". A value with more digits is not
  // cut here, and Put then keeps only its first len characters.
  std::snprintf(digits, sizeof digits, "%0*d", width, value);
  return digits;
}

TestTable BlobLayout(const std::string& name, int32_t fileNo, int32_t dataLen, const std::string& dataFormat) {
  TestTable t;
  t.catalogueName = name;
  // Twenty-six bytes of prefix and key fields come before DATA, so a 100-byte DATA makes a
  // 126-byte record and a 300-byte DATA makes 326.
  t.recLen = 26 + dataLen;
  t.fileNo = fileNo;
  t.keys = {{4, 10, u'A', "OWNERLNR"}};
  t.fieldLines = {"OWNER,4,6,0,,0,0,4,,", "LAUFNR,10,4,0,,0,0,4,,", "USED,14,6,0,,0,0,4,,", "VERS,20,6,0,,0,0,4,,",
                  "DATA,26," + std::to_string(dataLen) + ",0,,0,0," + dataFormat + ",,"};
  return t;
}

}  // namespace

TestTable SucheTable() {
  TestTable t;
  t.catalogueName = "SUCHE";
  t.recLen = 48;
  t.fileNo = 4720;
  t.keys = {{0, 6, u'A', "NUMMER"}, {6, 20, u'G', "NAME"}, {26, 2, u'N', "WERT"}, {28, 14, u'A', "GTP"}};
  // WERT: binary format 4 of length 2 with the extended type 5: the word
  // stored low byte first.
  t.fieldLines = {"NR,0,6,0,,0,0,4,,",     "NAME,6,20,0,,0,0,1,,",  "WERT,26,2,0,,0,0,4,X,,0,,,5",
                  "GRUPPE,28,4,0,,0,0,1,,", "TEIL,32,4,0,,0,0,1,,", "POS,36,6,0,,0,0,4,,",
                  "FREI,42,6,0,,0,0,1,,"};
  return t;
}

TestTable MasterTable() {
  TestTable t;
  t.catalogueName = "MASTER";
  t.recLen = 16;
  t.fileNo = 4721;
  t.keys = {{0, 8, u'A', "GT"}};
  t.fieldLines = {"GRUPPE,0,4,0,,0,0,1,,", "TEIL,4,4,0,,0,0,1,,", "TEXT,8,8,0,,0,0,1,,"};
  return t;
}

TestTable BlobBinTable() { return BlobLayout("BLOBBIN", 4722, 100, "9"); }

TestTable BlobTxtTable() { return BlobLayout("BLOBTXT", 4723, 300, "1"); }

TestTable BlobVarTable() {
  TestTable t = BlobLayout("BLOBVAR", 4724, 100, "9");
  t.defFileType = 1;
  return t;
}

std::vector<uint8_t> SucheRecord(int32_t nr, const std::string& name, uint16_t wert, const std::string& gruppe,
                                 const std::string& teil, int32_t pos) {
  std::vector<uint8_t> record(48, ' ');
  Put(record, 0, 6, Digits(nr, 6));
  Put(record, 6, 20, name);
  // WERT is written low byte first, as key 3 expects: 256 gives bytes 00 01 at positions 26 and
  // 27.
  record[26] = static_cast<uint8_t>(wert & 0xFF);
  record[27] = static_cast<uint8_t>(wert >> 8);
  Put(record, 28, 4, gruppe);
  Put(record, 32, 4, teil);
  Put(record, 36, 6, Digits(pos, 6));
  return record;
}

std::vector<uint8_t> MasterRecord(const std::string& gruppe, const std::string& teil, const std::string& text) {
  std::vector<uint8_t> record(16, ' ');
  Put(record, 0, 4, gruppe);
  Put(record, 4, 4, teil);
  Put(record, 8, 8, text);
  return record;
}

std::string BlobVersionBytes(int32_t version) {
  static constexpr size_t kSizes[] = {250, 400, 550};
  // The size is chosen by version % 3, so version 4 gives 400 bytes. The unsigned cast keeps a
  // negative version from indexing below zero.
  std::string bytes(kSizes[static_cast<uint32_t>(version) % 3], '\0');
  // The seed is derived from the version alone, so every caller gets the same bytes for the same
  // version.
  uint32_t x = static_cast<uint32_t>(version) * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

std::vector<uint8_t> BlobBinPart(int32_t owner, int32_t laufNr, int32_t used, int32_t version,
                                 const std::string& bytes) {
  // The record is zero-filled, so prefix bytes 0..3 and any DATA bytes past the given ones stay
  // zero.
  std::vector<uint8_t> record(126, 0);
  Put(record, 4, 6, Digits(owner, 6));
  Put(record, 10, 4, Digits(laufNr, 4));
  Put(record, 14, 6, Digits(used, 6));
  Put(record, 20, 6, Digits(version, 6));
  std::copy(bytes.begin(), bytes.end(), record.begin() + 26);
  return record;
}

}  // namespace qeltest
