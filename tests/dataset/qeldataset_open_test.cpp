// Opening datasets over real engine files: file names, field definitions
// from header files, layout properties, keys by name, speed locks, and the
// header errors.
#include <gtest/gtest.h>

#include <type_traits>

#include "core/text/codec.h"
#include "dataset/errors/TQELDataSetException.h"
#include "dataset/fields/TQELFld.h"
#include "dataset/framework/FieldClasses.h"
#include "dataset/headers/cDBHdr.h"
#include "dataset/headers/cDBHdrLst.h"
#include "dataset/engine/cOpenDBs.h"
#include "dataset/headers/cQELHdr.h"
#include "tests/dataset/support/qel_table_fixture.h"
#include "tests/testsupport/message_box_recorder.h"

namespace {

using namespace qeltest;

// A dataset is always a table: TQELDataSet has no constructor a program can
// call, and a class derived from it directly cannot be made either.
struct RogueDataSet : TQELDataSet {
  using TQELDataSet::TQELDataSet;
};
static_assert(!std::is_default_constructible_v<TQELDataSet>);
static_assert(!std::is_default_constructible_v<RogueDataSet>);
static_assert(std::is_default_constructible_v<TQELTable>);

using QELOpen = QELTableTest;

template <typename F>
int32_t CodeOf(F f, String* message = nullptr) {
  try {
    f();
  } catch (const TQELDataSetException& e) {
    if (message != nullptr) *message = e.Message();
    return e.ErrCode();
  }
  return 0;
}

TEST_F(QELOpen, AnEmptyTableNameCannotOpen) {
  TQELTable& t = Table();
  t.SetTableName(u"");
  String message;
  EXPECT_EQ(CodeOf([&] { t.Open(); }, &message), -1013);
  EXPECT_EQ(message, u"DBFehler : -1013 bei Eigenschaft TableName muss gesetzt sein !");
  EXPECT_FALSE(t.Active());
}

TEST_F(QELOpen, TableNameAndAbbreviationMakeTheFileName) {
  // STAMM with the abbreviation "ab" in the family folder: STAMMAB.DAT,
  // described by the catalogue's header for "AB".
  TestTable stamm = ArtikelTable();
  stamm.catalogueName = "AB";
  WriteHeaderFile(stamm);
  CreateRecordFile(stamm, u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\STAMMAB.DAT");
  TQELTable& t = Table();
  t.SetTableName(u"stamm.dat");
  t.SetStammKuerzel(u"ab");
  t.SetQELPathTyp(TAPBL);
  EXPECT_EQ(t.TableName(), u"STAMM.DAT");
  EXPECT_EQ(t.StammKuerzel(), u"AB");
  EXPECT_EQ(t.MakeOpenDBName(true), u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\STAMMAB.DAT");
  t.Open();
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(t.QELTable()->DBName(), u"C:\\DORNAKE\\BLDAT\\HEIZUNG\\STAMMAB.DAT");
  // A "." in a folder name is no extension.
  TQELTable& dotted = Table();
  dotted.SetTableName(u"C:\\DATEN.V2\\ARTIKEL");
  EXPECT_EQ(dotted.MakeOpenDBName(false), u"C:\\DATEN.V2\\ARTIKEL.DAT");
}

TEST_F(QELOpen, FieldDefinitionsAndFieldsFromTheHeader) {
  TQELTable& t = Table();
  t.Open();
  ASSERT_EQ(t.FieldDefs().Count(), 6);
  EXPECT_EQ(t.FieldDefs().Item(0).Name, u"NR");
  EXPECT_EQ(t.FieldDefs().Item(0).DataType, ftInteger);
  EXPECT_EQ(t.FieldDefs().Item(1).DataType, ftString);
  EXPECT_EQ(t.FieldDefs().Item(1).Size, 20);
  EXPECT_EQ(t.FieldDefs().Item(3).DataType, ftFloat);
  EXPECT_EQ(t.FieldDefs().Item(4).DataType, ftInteger);
  auto* preis = dynamic_cast<TFloatField*>(t.FieldByName(u"PREIS"));
  ASSERT_NE(preis, nullptr);
  EXPECT_EQ(preis->DisplayFormat(), u"#0.00");
  EXPECT_EQ(preis->EditFormat(), u"#0.00");
  EXPECT_DOUBLE_EQ(preis->MinValue(), -99999.99);
  EXPECT_DOUBLE_EQ(preis->MaxValue(), 99999.99);
  auto* nr = dynamic_cast<TNumericField*>(t.FieldByName(u"NR"));
  EXPECT_DOUBLE_EQ(nr->MaxValue(), 999999);
  EXPECT_EQ(t.KeySize(), 6);
  EXPECT_EQ(t.IndexFieldCount(), 1);
  std::vector<String> keys;
  t.GetIndexNames(keys);
  EXPECT_EQ(keys, (std::vector<String>{u"NUMMER", u"NAME", u"GRUPPE"}));
  ASSERT_EQ(t.IndexDefs().Count(), 3);
  EXPECT_EQ(t.IndexDefs().Item(1).Fields, u"NAME");
  EXPECT_EQ(t.BookmarkSize(), 6 + 20 + 13);
  EXPECT_TRUE(t.IsEmpty());
  // The default fields go with the close; the definitions stay.
  t.Close();
  EXPECT_EQ(t.FieldCount(), 0);
  EXPECT_EQ(t.FieldDefs().Count(), 6);
}

TEST_F(QELOpen, LayoutPropertiesAreRefusedWhileOpen) {
  TQELTable& t = Table();
  t.Open();
  const std::vector<std::function<void()>> setters = {
      [&] { t.SetQELCompress(TACNone); },     [&] { t.SetQELPathTyp(TAPBL); },
      [&] { t.SetTableName(u"X"); },          [&] { t.SetStammKuerzel(u"ab"); },
      [&] { t.SetHdrFile(u"X.DBH"); },        [&] { t.SetDelFldOverhead(true); },
      [&] { t.SetExpandAttrFlds(false); },    [&] { t.SetOpenMedium(TAOMCD); },
      [&] { t.SetReadOnly(true); },           [&] { t.SetDatabase(u"DB"); },
  };
  for (size_t i = 0; i < setters.size(); ++i) {
    SCOPED_TRACE(i);
    String message;
    EXPECT_EQ(CodeOf(setters[i], &message), -1);
    EXPECT_EQ(message, u"DBFehler : -1 bei Property kann nicht gesetzt werden wenn DB offen ist !");
  }
  EXPECT_EQ(t.TableName(), u"C:\\DATEN\\ARTIKEL");
  EXPECT_EQ(t.QELCompress(), TACText);
}

TEST_F(QELOpen, AnUnknownIndexNameRaisesAndKeepsTheStartKey) {
  TQELTable& t = Table();
  t.SetStartKey(2);
  t.SetIndexName(u"GIBTSNICHT");
  String message;
  EXPECT_EQ(CodeOf([&] { t.Open(); }, &message), -1011);
  EXPECT_EQ(message, u"Unbekannter Index : GIBTSNICHT");
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.StartKey(), 2);
  // A known name (any case) selects its key.
  t.SetIndexName(u"gruppe");
  t.Open();
  EXPECT_EQ(t.StartKey(), 3);
  EXPECT_EQ(CodeOf([&] { t.SetIndexName(u"NIX"); }), -1011);
  EXPECT_EQ(t.StartKey(), 3);
  t.SetIndexName(u"");
  EXPECT_EQ(t.StartKey(), 1);
}

TEST_F(QELOpen, AnInvalidStartKeyCannotOpen) {
  TQELTable& t = Table();
  t.SetStartKey(4);
  String message;
  EXPECT_EQ(CodeOf([&] { t.Open(); }, &message), -1);
  EXPECT_NE(message.find(u"InternalOpen->AktKey is not valid"), String::npos);
}

TEST_F(QELOpen, SpeedLocksLeaveNoBurstModeAfterTheOpen) {
  WriteNumbered(12);
  ScopedMessageBoxRecorder boxes;
  TQELTable& t = Table(5);
  t.SetUseExklSpeedLocks(true);
  t.Open();
  EXPECT_EQ(t.ExklLocks(), 0);
  EXPECT_EQ(Walk(t).size(), 12u);
  t.Last();
  t.Refresh();
  EXPECT_EQ(t.ExklLocks(), 0);
  // A speed lock held by the program counts on, and the last release ends it.
  EXPECT_TRUE(t.SpeedLockExklusiv(false));
  EXPECT_TRUE(t.SpeedLockExklusiv(true));
  EXPECT_EQ(t.ExklLocks(), 2);
  t.SpeedUnlockExklusiv(true);
  t.SpeedUnlockExklusiv(true);
  EXPECT_EQ(t.ExklLocks(), 0);
  EXPECT_EQ(boxes.Count(u"Speedlockproblem"), 0);
  // Without speed locks nothing is counted.
  TQELTable& plain = Table(5);
  plain.Open();
  EXPECT_FALSE(plain.SpeedLockExklusiv(false));
  EXPECT_EQ(plain.ExklLocks(), 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(QELOpen, HeaderErrors) {
  // A header file that exists nowhere: -1032.
  TQELTable& missing = Table();
  missing.SetHdrFile(u"C:\\NIRGENDS\\FEHLT.DBH");
  String message;
  EXPECT_EQ(CodeOf([&] { missing.Open(); }, &message), -1032);
  EXPECT_EQ(message, u"DBFehler : -1032 bei DBHeader-Link for file [C:\\DATEN\\ARTIKEL.DAT] not found");
  // A data file the catalogue does not know: the header table's -1012.
  CreateRecordFile(ArtikelTable(), u"C:\\DATEN\\UNBEKANNT.DAT");
  EXPECT_EQ(CodeOf([&] { Table(1, u"C:\\DATEN\\UNBEKANNT").Open(); }), -1012);
  // A header without data: -1031.
  inst_.Write("DATEN/LEER.DBH", "x");
  cQELHdr::getInstance()->DBHdr().Add(
      new cDBLstFld(cDBHdrLst::NormalizeName(u"C:\\DATEN\\LEER.DBH"), std::make_unique<cDBHdr>()));
  TQELTable& empty = Table();
  empty.SetHdrFile(u"C:\\DATEN\\LEER.DBH");
  EXPECT_EQ(CodeOf([&] { empty.Open(); }, &message), -1031);
  EXPECT_EQ(message, u"DBFehler : -1031 bei DBHeader for file [C:\\DATEN\\ARTIKEL.DAT] not found or to old");
  // The header file named by its file name alone is found in the header folder.
  TQELTable& byName = Table();
  byName.SetHdrFile(u"TST\\ARTIKEL.DBH");
  byName.Open();
  EXPECT_EQ(byName.FieldCount(), 6);
}

// Header values that no field of their kind can use fail the open with the
// header's damage error, -1005, before anything is made of them.
TEST_F(QELOpen, HeaderValuesOutsideTheFieldKindFailTheOpen) {
  struct Case {
    const char* name;
    const char* what;
    std::string line;  // replaces FREI (42, 6 bytes)
    std::string message;
  } const cases[] = {
      {"DECI", "two billion decimals", "FREI,42,6,2000000000,,0,0,7,,", "TQELFld.Create [FREI]"},
      {"DECJ", "12 decimals in 8 characters", "FREI,40,8,12,,0,0,7,,", "TQELFld.Create [FREI]"},
      {"WIDE", "a wide field of a billion characters per byte", "FREI,42,6,0,,0,0,12,,,,,,,,,0,,,1000000000,",
       "TQELFld.Create [FREI]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTable table = ArtikelTable();
    table.catalogueName = c.name;
    table.fieldLines.back() = c.line;
    std::string text = HeaderFileText(table);
    text.replace(0, 12, "XRDBHDR01.15");
    inst_.Write(std::string("DORNAKE/BLDAT/NEWDBHDR/TST/") + c.name + ".DBH", text);
    TQELTable& t = Table();
    t.SetHdrFile(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\TST\\" + AsciiToUnicode(c.name) + u".DBH");
    String message;
    EXPECT_EQ(CodeOf([&] { t.Open(); }, &message), -1005);
    EXPECT_EQ(message, u"DBFehler : -1005 bei " + AsciiToUnicode(c.message));
    EXPECT_FALSE(t.Active());
  }
}

// An open costs time and memory in proportion to the header: a header of
// 100,000 field lines is refused by the layout's limit of 65535 fields (it
// took minutes before), and one at the limit opens.
TEST_F(QELOpen, AHeaderOfAHundredThousandFieldLinesIsRefused) {
  TestTable many = ArtikelTable();
  many.catalogueName = "MANY";
  for (int i = 0; i < 100000; ++i) many.fieldLines.push_back("X" + std::to_string(i) + ",42,1,0,,0,0,1,,");
  WriteHeaderFile(many);
  TQELTable& t = Table();
  t.SetHdrFile(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\TST\\MANY.DBH");
  String message;
  EXPECT_EQ(CodeOf([&] { t.Open(); }, &message), -1005);
  EXPECT_EQ(message, u"DBFehler : -1005 bei TQELFlds.DefineFields: more than 65535 fields [X65529]");
  EXPECT_FALSE(t.Active());

  TestTable atLimit = ArtikelTable();
  atLimit.catalogueName = "LIMIT";
  for (int i = 0; i < 65535 - 6; ++i) atLimit.fieldLines.push_back("X" + std::to_string(i) + ",42,1,0,,0,0,1,,");
  WriteHeaderFile(atLimit);
  TQELTable& u = Table();
  u.SetHdrFile(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\TST\\LIMIT.DBH");
  u.Open();
  EXPECT_EQ(u.FieldCount(), 65535);
  EXPECT_EQ(u.FieldByName(u"x65528")->FieldNo(), 65535) << "bound by name without regard to case";
}

TEST_F(QELOpen, FieldsBeyondTheRecordAreDroppedWithTheEvent) {
  TestTable longer = ArtikelTable();
  longer.catalogueName = "LANG";
  longer.fieldLines.push_back("HINTEN,46,10,0,,0,0,1,,");  // 46 + 10 > 48
  WriteHeaderFile(longer);
  TQELTable& t = Table();
  t.SetHdrFile(u"C:\\DORNAKE\\BLDAT\\NEWDBHDR\\TST\\LANG.DBH");
  int fired = 0;
  t.OnDelFldOverhead = [&](TQELDataSet&) { ++fired; };
  t.SetDelFldOverhead(true);
  t.Open();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(t.FindField(u"HINTEN"), nullptr);
  EXPECT_EQ(t.FieldCount(), 6);
  // Without the switch the field stays.
  t.Close();
  t.SetDelFldOverhead(false);
  t.Open();
  EXPECT_EQ(fired, 1);
  ASSERT_NE(t.FindField(u"HINTEN"), nullptr);
}

TEST_F(QELOpen, DataFilesOpenThroughTheirTablesDatabaseList) {
  TQELTable& t = Table();
  t.Open();
  EXPECT_EQ(QELOpenDBs()->Count(), 1);
  t.Close();
  EXPECT_EQ(QELOpenDBs()->Count(), 0);
  t.Open();
  // The module's end closes every open dataset.
  QELDefaultDatabase()->SetConnected(false);
  EXPECT_FALSE(t.Active());
}

}  // namespace
