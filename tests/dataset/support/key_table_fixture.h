// The fixture of the key search, range, bulk delete and blob tests: the
// dataset fixture on real engine files (qel_table_fixture.h) with the tables
// of key_tables.h created empty as "C:\DATEN\<name>.DAT".
#pragma once

#include <string>
#include <vector>

#include "dataset/framework/FieldClasses.h"
#include "tests/dataset/support/key_tables.h"
#include "tests/dataset/support/qel_table_fixture.h"

namespace qeltest {

inline const char16_t* kSuche = u"C:\\DATEN\\SUCHE";
inline const char16_t* kSucheFile = u"C:\\DATEN\\SUCHE.DAT";

class KeyTableTest : public QELTableTest {
 protected:
  void SetUp() override {
    QELTableTest::SetUp();
    WriteCatalogue({"ARTIKEL", "AUTOINC", "PACKED", "AB", "SUCHE", "MASTER", "BLOBBIN", "BLOBTXT", "BLOBVAR",
                    "MANY"});
    for (const TestTable& table : {SucheTable(), MasterTable(), BlobBinTable(), BlobTxtTable(), BlobVarTable()}) {
      WriteHeaderFile(table);
      CreateRecordFile(table, u"C:\\DATEN\\" + Utf8ToUnicode(table.catalogueName) + u".DAT");
    }
  }

  // The SUCHE rows of the search tests:
  //   NR NAME    WERT  GRUPPE TEIL POS
  //   1  ALBERS    10  G1     T1   1
  //   2  MEIER    255  G1     T1   2
  //   3  MEIER    256  G1     T2   1
  //   4  MEIER    300  G2     T1   1
  //   5  SCHULZ  1000  G2     T1   2
  //   6  BECKER 65535  G2     T2   1
  //   7  ZANDER     1  G3     T1   1
  void WriteSucheRows() {
    WriteRows({SucheRecord(1, "ALBERS", 10, "G1", "T1", 1), SucheRecord(2, "MEIER", 255, "G1", "T1", 2),
               SucheRecord(3, "MEIER", 256, "G1", "T2", 1), SucheRecord(4, "MEIER", 300, "G2", "T1", 1),
               SucheRecord(5, "SCHULZ", 1000, "G2", "T1", 2), SucheRecord(6, "BECKER", 65535, "G2", "T2", 1),
               SucheRecord(7, "ZANDER", 1, "G3", "T1", 1)},
              kSucheFile);
  }

  // An open SUCHE table on that key.
  TQELTable& Suche(int32_t key = 1, int32_t buffers = 1) {
    TQELTable& t = Table(buffers, kSuche);
    t.SetStartKey(key);
    t.Open();
    return t;
  }

  // The engine's count of the records of key `key` within the bounds (the
  // key bytes of a start and an end record, filled with 0 and 255 bytes).
  static int32_t EngineCountInRange(int32_t key, int32_t keyPos, int32_t keyLen, const std::string& start,
                                    const std::string& end, const String& file = kSucheFile) {
    const int32_t task = QELDefaultDatabase()->hVornixs();
    const int32_t handle = vorx::IdxOpenStr(task, file);
    std::vector<uint8_t> startRecord(512, 0);
    std::copy(start.begin(), start.end(), startRecord.begin() + keyPos);
    std::vector<uint8_t> endKey(static_cast<size_t>(keyLen), 0xFF);
    std::copy(end.begin(), end.end(), endKey.begin());
    const int32_t count = vorx::IdxGetRecCountInRange(task, handle, key, startRecord.data(), endKey.data());
    vorx::IdxClose(task, handle);
    return count;
  }
};

}  // namespace qeltest
