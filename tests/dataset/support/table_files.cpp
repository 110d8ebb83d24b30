/*
 * Describes the test tables as TestTable values and turns them into files on the installation's
 * drive C:. Header and catalogue texts are built as strings and written through NativePath.
 * CreateRecordFile saves a definition file and then has the default database create the record
 * file. The record builders fill ARTIKEL and DBNRDATA records byte by byte in the stored forms the
 * tables declare. The fixture calls WriteCatalogue, WriteHeaderFile and CreateRecordFile in that
 * order.
 */
#include "tests/dataset/support/table_files.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/text/codec.h"
#include "dataset/deffile/cQELDBDefFile.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/qelvornixs.h"
#include "platform/path.h"
#include "tests/testsupport/temp_dir.h"

namespace qeltest {

TestTable ArtikelTable() {
  TestTable t;
  t.catalogueName = "ARTIKEL";
  t.recLen = 48;
  t.fileNo = 4712;
  // Each key is position, length, kind and name. The three keys lie exactly over the NR, NAME and
  // GRUPPE field lines.
  t.keys = {{0, 6, u'A', "NUMMER"}, {6, 20, u'G', "NAME"}, {26, 4, u'A', "GRUPPE"}};
  t.fieldLines = {"NR,0,6,0,,0,0,4,,",      "NAME,6,20,0,,0,0,1,,", "GRUPPE,26,4,0,,0,0,1,,",
                  "PREIS,30,8,2,,0,0,7,,",  "MENGE,38,4,0,,0,0,5,X,", "FREI,42,6,0,,0,0,1,,"};
  return t;
}

TestTable AutoIncTable() {
  TestTable t;
  t.catalogueName = "AUTOINC";
  t.recLen = 24;
  t.fileNo = 4713;
  t.keys = {{0, 4, u'A', "NUMMER"}};
  // Extended field type 4 (stored 3): auto-increment.
  t.fieldLines = {"NR,0,4,0,,0,0,5,X,,0,,,4", "NAME,4,20,0,,0,0,1,,"};
  return t;
}

TestTable TenantTable(const std::string& nameField) {
  TestTable t;
  t.catalogueName = "DBNRDATA";
  t.recLen = 30;
  t.fileNo = 4720;
  t.keys = {{0, 6, u'A', "NUMMER"}};
  // The second field takes the caller's name, so a table whose name field is not "DBName" keeps
  // the same layout.
  t.fieldLines = {"NR,0,6,0,,0,0,4,,", nameField + ",6,24,0,,0,0,1,,"};
  return t;
}

TestTable PackedTable() {
  TestTable t;
  t.catalogueName = "PACKED";
  t.recLen = 248;
  t.fileNo = 4714;
  t.keys = {{2, 6, u'A', "NUMMER"}};
  t.fieldLines = {"NR,2,6,0,,0,0,4,,", "NAME,8,32,0,,0,0,1,,", "TEXT,40,208,0,,0,0,1,,"};
  // File type 2 with compPos 40 and compLen 208 marks TEXT as the packed area. 40 + 208 = 248, the
  // record length, so the area runs to the record's end.
  t.fileType = 2;
  t.compPos = 40;
  t.compLen = 208;
  return t;
}

std::string HeaderFileText(const TestTable& table) {
  // Only the file type and the packed area's position and length vary per table. Every other line
  // of this block is constant.
  std::string text = "XRDBHDR01.09\r\nP\r\n" + std::to_string(table.fileType) + "\r\nM\r\n" +
                     std::to_string(table.compPos) + "\r\n" + std::to_string(table.compLen) +
                     "\r\n0\r\n0\r\n0\r\nc\r\nc\r\nc\r\nH\r\nV\r\nK\r\nC\r\n";
  for (const std::string& line : table.fieldLines) text += line + "\r\n";
  // "@@@" ends the field lines. The key count follows, then one line per key numbered from 1; for
  // ARTIKEL that is "3", then "1,NUMMER", "2,NAME", "3,GRUPPE".
  text += "@@@\r\n-\r\n-\r\n-\r\n-\r\n" + std::to_string(table.keys.size()) + "\r\n";
  for (size_t i = 0; i < table.keys.size(); ++i) text += std::to_string(i + 1) + "," + table.keys[i].name + "\r\n";
  return text;
}

std::string CatalogueText(const std::vector<std::string>& catalogueNames) {
  std::string text = "[Path-List]\r\nTST=TST,Test\r\n[TST]\r\n";
  // Each name gives a line such as "ARTIKEL=TST\ARTIKEL.DBH,ARTIKEL" in group TST.
  for (const std::string& name : catalogueNames) text += name + "=TST\\" + name + ".DBH," + name + "\r\n";
  return text;
}

std::string NativePath(const String& windowsPath) {
  std::string native;
  // A path that can't be resolved raises std::runtime_error naming it, instead of answering an
  // empty path.
  if (!platform::ResolvePath(UnicodeToUtf8(windowsPath), &native))
    throw std::runtime_error("path not resolved: " + UnicodeToUtf8(windowsPath));
  return native;
}

namespace {

void WriteOnC(const String& windowsPath, const std::string& bytes) {
  const std::filesystem::path path(NativePath(windowsPath));
  // The parent folders are created first, so writing into a fresh installation works.
  std::filesystem::create_directories(path.parent_path());
  WriteFileBytes(path.string(), bytes);
}

}  // namespace

void WriteHeaderFile(const TestTable& table) {
  WriteOnC(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\TST\\" + Utf8ToUnicode(table.catalogueName) + u".DBH",
           HeaderFileText(table));
}

void WriteCatalogue(const std::vector<std::string>& catalogueNames) {
  WriteOnC(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\CATALOG.INI", CatalogueText(catalogueNames));
}

void CreateRecordFile(const TestTable& table, const String& dataFile) {
  std::filesystem::create_directories(std::filesystem::path(NativePath(dataFile)).parent_path());
  // The definition file gets the table's definition file type, file number and record length. Keys
  // are added in vector order, so their key numbers follow that order.
  cQELDBDefFile def(dataFile, static_cast<TQELDefFileTypes>(table.defFileType), 1, table.fileNo, table.recLen);
  for (const TestKey& key : table.keys) def.AddKey(key.pos, key.len, Utf8ToUnicode(key.name), key.kind);
  def.Save();
  const int32_t result = QELDefaultDatabase()->CreateDBMS(dataFile);
  // A nonzero CreateDBMS result is raised with its number in the message.
  if (result != 0) throw std::runtime_error("CreateDBMS answered " + std::to_string(result));
}

std::vector<uint8_t> ArtikelRecord(int32_t nr, const std::string& name, const std::string& gruppe, double preis,
                                   int32_t menge) {
  std::vector<uint8_t> record(48, ' ');
  char digits[32];
  // NR is zero-padded to six digits, so 42 gives "000042". Only the first six characters are
  // copied.
  std::snprintf(digits, sizeof digits, "%06d", nr);
  std::copy(digits, digits + 6, record.begin());
  for (size_t i = 0; i < name.size() && i < 20; ++i) record[6 + i] = static_cast<uint8_t>(name[i]);
  for (size_t i = 0; i < gruppe.size() && i < 4; ++i) record[26 + i] = static_cast<uint8_t>(gruppe[i]);
  // PREIS is a sign character followed by seven digits of cents. 1.5 gives 150 cents and "
  // 0000150"; -2.25 gives "-0000225".
  const long long cents = std::llround(std::fabs(preis) * 100);
  std::snprintf(digits, sizeof digits, "%c%07lld", preis < 0 ? '-' : ' ', cents);
  std::copy(digits, digits + 8, record.begin() + 30);
  const auto value = static_cast<uint32_t>(menge);
  // MENGE goes in big-endian: the shift 24 - 8 * i puts the high byte at 38, so 1 gives the bytes
  // 0, 0, 0, 1.
  for (int i = 0; i < 4; ++i) record[38 + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  return record;
}

std::vector<uint8_t> TenantRecord(int32_t nr, const std::string& name) {
  std::vector<uint8_t> record(30, ' ');
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", nr);
  std::copy(digits, digits + 6, record.begin());
  // Names longer than 24 bytes are cut; shorter ones keep the blank fill.
  for (size_t i = 0; i < name.size() && i < 24; ++i) record[6 + i] = static_cast<uint8_t>(name[i]);
  return record;
}

}  // namespace qeltest
