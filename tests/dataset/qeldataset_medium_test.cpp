// Tables on other media and with packed or numbered records: the open
// callback for a linked file (catalogue plus local part) with the -24
// retry, disk tables that never call it, record compression round trips,
// and auto-increment numbering.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/framework/NativeBuffer.h"
#include "tests/dataset/support/qel_table_fixture.h"

namespace {

using namespace qeltest;

const char16_t* kLocal = u"C:\\DATEN\\LOKAL\\ARTIKEL.DAT";

// Restores the module's settings at its end.
struct SettingsScope {
  TQELDBSettings saved = QELDBSettings();
  ~SettingsScope() { QELDBSettings() = saved; }
};

class QELMedium : public QELTableTest {
 protected:
  // The callback of a linked file: the catalogue ARTIKEL with the local part
  // kLocal, created when the engine asks for it (reopen).
  void InstallCallback() {
    QELDBSettings().OpenMediumFunction = [this](TQELDataSet*, TOpenMediumOperation op, int32_t task, int32_t& ident,
                                                const String& name) -> int32_t {
      calls.push_back(op);
      switch (op) {
        case omOpen:
          ident = vorx::IdxLinkedOpenStr(task, name, kLocal);
          return ident > 0 ? 0 : ident;
        case omClose: return 0;
        case omReopen:
          if (!reopenWorks) return -1;
          if (!std::filesystem::exists(NativePath(kLocal))) CreateRecordFile(ArtikelTable(), kLocal);
          return vorx::IdxOpenLinkFile(task, ident, UnicodeToAnsi(kLocal).c_str());
      }
      return -1;
    };
  }
  std::vector<TOpenMediumOperation> calls;
  bool reopenWorks = true;
  SettingsScope settings_;
};

TEST_F(QELMedium, AWriteOnALinkedFileIsRetriedOnceAfterTheLocalPartIsReopened) {
  WriteNumbered(2);
  InstallCallback();
  TQELTable& t = Table();
  t.SetOpenMedium(TAOMCD);
  t.Open();
  EXPECT_EQ(calls, (std::vector<TOpenMediumOperation>{omOpen}));
  EXPECT_EQ(t.QELTable()->GetIsLokalFileOpen(), 0);
  t.Append();
  t.FieldByName(u"NR")->SetAsInteger(7);
  t.Post();  // -24, reopen, written
  EXPECT_EQ(calls, (std::vector<TOpenMediumOperation>{omOpen, omReopen}));
  EXPECT_EQ(t.QELTable()->GetIsLokalFileOpen(), 1);
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2, 7}));
  EXPECT_TRUE(Stored(7, kArtikelFile).empty());  // the catalogue keeps its records
  EXPECT_FALSE(Stored(7, kLocal).empty());
  t.Close();
  EXPECT_EQ(calls.back(), omClose);
}

TEST_F(QELMedium, AReopenThatFailsLeavesMinus24) {
  InstallCallback();
  reopenWorks = false;
  TQELTable& t = Table();
  t.SetOpenMedium(TAOMCD);
  t.Open();
  t.Append();
  t.FieldByName(u"NR")->SetAsInteger(7);
  try {
    t.Post();
    FAIL() << "posted";
  } catch (const TQELDataSetException& e) {
    EXPECT_EQ(e.ErrCode(), -24);
    EXPECT_EQ(e.Message(), u"DBFehler : -24 bei InternalPost [C:\\DATEN\\ARTIKEL.DAT]");
  }
  EXPECT_EQ(std::count(calls.begin(), calls.end(), omReopen), 1);
  t.Cancel();
}

TEST_F(QELMedium, DiskTablesNeverCallTheCallback) {
  InstallCallback();
  TQELTable& t = Table();
  t.Open();
  t.AppendRecord({Variant{int32_t{3}}});
  EXPECT_EQ(t.RecordCount(), 1);  // the second handle, opened directly too
  t.Close();
  EXPECT_TRUE(calls.empty());
  // Ignoring the callback opens other media directly as well.
  QELDBSettings().IgnoreOpenMediumFunction = true;
  t.SetOpenMedium(TAOMCD);
  t.Open();
  EXPECT_EQ(Nr(t), 3);
  t.Close();
  EXPECT_TRUE(calls.empty());
}

TEST_F(QELMedium, OpenResultsOfTheCallback) {
  TQELTable& t = Table();
  t.SetOpenMedium(TAOMCDDisk);
  try {
    t.Open();
    FAIL() << "opened";
  } catch (const TQELNoOpenFunc& e) {
    EXPECT_EQ(e.Message(), u"DBFehler : -1026 bei OpenFunction not set !");
  }
  for (const auto& [answer, code] : std::vector<std::pair<int32_t, int32_t>>{{-23, -1029}, {-3, -3}, {-77, -1}}) {
    QELDBSettings().OpenMediumFunction = [answer = answer](TQELDataSet*, TOpenMediumOperation, int32_t, int32_t&,
                                                           const String&) { return answer; };
    try {
      t.Open();
      FAIL() << "opened";
    } catch (const TQELDataSetException& e) {
      EXPECT_EQ(e.ErrCode(), code) << answer;
    }
  }
}

TEST_F(QELMedium, PackedRecordsRoundTrip) {
  CreateRecordFile(PackedTable(), u"C:\\DATEN\\PACKED.DAT");
  TQELTable& t = Table(5, u"C:\\DATEN\\PACKED");
  t.Open();
  EXPECT_TRUE(t.IsCompressed());
  const String text = u"Ein langer Text, der sich wiederholt. Ein langer Text, der sich wiederholt. Ende";
  for (int32_t nr = 1; nr <= 3; ++nr) {
    t.Append();
    t.FieldByName(u"NR")->SetAsInteger(nr);
    t.FieldByName(u"NAME")->SetAsString(u"Name" + Utf8ToUnicode(std::to_string(nr)));
    t.FieldByName(u"TEXT")->SetAsString(text);
    t.Post();
  }
  t.Close();
  t.Open();
  t.Next();
  EXPECT_EQ(Nr(t), 2);
  EXPECT_EQ(t.FieldByName(u"NAME")->AsString(), u"Name2");
  EXPECT_EQ(t.FieldByName(u"TEXT")->AsString(), text);
  // An edit keeps it packed and readable.
  t.Edit();
  t.FieldByName(u"TEXT")->SetAsString(u"kurz");
  t.Post();
  t.First();
  t.Next();
  EXPECT_EQ(t.FieldByName(u"TEXT")->AsString(), u"kurz");
  // On disk the area is packed: the stored length is below the record length.
  const int32_t task = QELDefaultDatabase()->hVornixs();
  const int32_t handle = vorx::IdxOpenStr(task, u"C:\\DATEN\\PACKED.DAT");
  std::vector<uint8_t> raw(512, 0);
  const std::string key = "000001";
  std::copy(key.begin(), key.end(), raw.begin() + 2);
  ASSERT_EQ(vorx::IdxRead(task, handle, raw.data()), 0);
  vorx::IdxClose(task, handle);
  EXPECT_LT(ReadNative<uint16_t>(raw.data()), 248);
}

TEST_F(QELMedium, AutoIncrementFieldsAreNumberedWhenSwitchedOn) {
  CreateRecordFile(AutoIncTable(), u"C:\\DATEN\\AUTOINC.DAT");
  TQELTable& t = Table(1, u"C:\\DATEN\\AUTOINC");
  t.Open();
  EXPECT_EQ(t.FieldByName(u"NR")->DataType(), ftAutoInc);
  QELDBSettings().UseAutoIncFields = true;
  for (const char16_t* name : {u"eins", u"zwei", u"drei"}) {
    t.Append();
    t.FieldByName(u"NAME")->SetAsString(name);
    t.Post();
  }
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2, 3}));
  t.Last();
  EXPECT_EQ(t.FieldByName(u"NAME")->AsString(), u"drei");
  // Switched off, the record keeps the value it was given.
  QELDBSettings().UseAutoIncFields = false;
  t.Append();
  t.FieldByName(u"NR")->SetAsInteger(10);
  t.Post();
  EXPECT_EQ(Nr(t), 10);
  // A rewrite with a new key keeps its number as given.
  QELDBSettings().UseAutoIncFields = true;
  t.Edit();
  t.FieldByName(u"NR")->SetAsInteger(20);
  t.Post();
  EXPECT_EQ(Walk(t), (std::vector<int32_t>{1, 2, 3, 20}));
}

}  // namespace
