// The fixture of the dataset tests on real engine files: a test installation
// (main ini naming the lock file "C:\DATEN\LOCK.DAT", records locked between
// programs), the real engine of the build tree loaded by path into the
// module's entry table (its message boxes silenced), the catalogue and
// header files of the test tables (support/table_files.h), and the table
// ARTIKEL created empty as "C:\DATEN\ARTIKEL.DAT".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "dataset/engine/TQELDatabase.h"
#include "dataset/engine/VORXTYP.h"
#include "dataset/engine/VornixEntries.h"
#include "dataset/engine/qelvornixs.h"
#include "dataset/table/TQELTable.h"
#include "tests/dataset/support/dataset_installation.h"
#include "tests/dataset/support/table_files.h"
#include "tests/dataset/support/vornix_files.h"

namespace qeltest {

inline const char16_t* kArtikel = u"C:\\DATEN\\ARTIKEL";
inline const char16_t* kArtikelFile = u"C:\\DATEN\\ARTIKEL.DAT";

class QELTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.MainIni("[Network]\r\nLockFile=C:\\DATEN\\LOCK.DAT\r\nMultiApp=1\r\n");
    std::filesystem::create_directories(inst_.OnC("DATEN"));
    ASSERT_TRUE(vorx::LoadEngineLibrary(vornixtest::RealEngineFile()));
    vorx::IdxVorxSetDoMsgBoxLogSilent(1);
    WriteCatalogue({"ARTIKEL", "AUTOINC", "PACKED", "AB"});
    for (const TestTable& table : {ArtikelTable(), AutoIncTable(), PackedTable()}) WriteHeaderFile(table);
    CreateRecordFile(ArtikelTable(), kArtikelFile);
  }
  void TearDown() override {
    tables_.clear();
    // The module's end, then a module as at its start for the next test of
    // the process.
    FinalizeQELVornixs();
    RestartQELVornixs();
  }

  // A closed table on ARTIKEL with that buffer count (freed by the fixture).
  TQELTable& Table(int32_t buffers = 1, const String& name = kArtikel) {
    tables_.push_back(std::make_unique<TQELTable>());
    TQELTable& table = *tables_.back();
    table.SetTableName(name);
    table.SetBufferCount(buffers);
    return table;
  }

  // Writes ARTIKEL records directly through the engine (a file of its own).
  void WriteRows(const std::vector<std::vector<uint8_t>>& rows, const String& file = kArtikelFile) {
    const int32_t task = QELDefaultDatabase()->hVornixs();
    const int32_t handle = vorx::IdxOpenStr(task, file);
    ASSERT_GT(handle, 0);
    for (std::vector<uint8_t> row : rows) ASSERT_EQ(vorx::IdxWrite(task, handle, row.data()), 0);
    vorx::IdxClose(task, handle);
  }
  // NR 1..count, NAME "Name<nr>", GRUPPE "G<nr % 3>".
  void WriteNumbered(int32_t count) {
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t i = 1; i <= count; ++i)
      rows.push_back(ArtikelRecord(i, "Name" + std::to_string(i), "G" + std::to_string(i % 3), i * 1.5, i));
    WriteRows(rows);
  }
  // The stored record of a key 1 ("" when missing), and the record count.
  std::vector<uint8_t> Stored(int32_t nr, const String& file = kArtikelFile) {
    const int32_t task = QELDefaultDatabase()->hVornixs();
    const int32_t handle = vorx::IdxOpenStr(task, file);
    std::vector<uint8_t> record = ArtikelRecord(nr, "", "");
    record.resize(512, 0);
    const bool found = vorx::IdxRead(task, handle, record.data()) == 0;
    vorx::IdxClose(task, handle);
    if (!found) return {};
    record.resize(48);
    return record;
  }
  int32_t StoredCount(const String& file = kArtikelFile) {
    const int32_t task = QELDefaultDatabase()->hVornixs();
    const int32_t handle = vorx::IdxOpenStr(task, file);
    const int32_t count = vorx::IdxGetRecCount(task, handle);
    vorx::IdxClose(task, handle);
    return count;
  }
  // The NR values of the records as the dataset walks them from the first.
  static std::vector<int32_t> Walk(TQELDataSet& ds) {
    std::vector<int32_t> numbers;
    ds.First();
    while (!ds.Eof()) {
      numbers.push_back(ds.FieldByName(u"NR")->AsInteger());
      ds.Next();
    }
    return numbers;
  }
  static int32_t Nr(TQELDataSet& ds) { return ds.FieldByName(u"NR")->AsInteger(); }

  DatasetInstallation inst_;
  std::vector<std::unique_ptr<TQELTable>> tables_;
};

}  // namespace qeltest
