// Text field files shown in and loaded from a list view and a scroll box,
// through recording fakes of the adapters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/codec.h"
#include "dataset/textfiles/cCSVFile.h"
#include "dataset/textfiles/cTabStopFile.h"

namespace {

std::string U8(const String& s) { return UnicodeToUtf8(s); }

// Stands in for a list view: columns, auto-size flags and items live in plain vectors, log records
// each BeginUpdate and EndUpdate in order, and depth rises and falls with them, so a test can see
// that every update bracket was closed.
class FakeListView : public IListViewAdapter {
 public:
  void BeginUpdate() override { log.push_back("begin"); ++depth; }
  void EndUpdate() override { log.push_back("end"); --depth; }
  int32_t ColumnCount() const override { return static_cast<int32_t>(columns.size()); }
  // at() throws on an index past the columns, so a read beyond what was added fails the test.
  String ColumnCaption(int32_t Idx) const override { return columns.at(Idx); }
  void ClearColumns() override { columns.clear(); }
  void AddColumn(const String& Caption, bool AutoSize) override {
    columns.push_back(Caption);
    autoSized.push_back(AutoSize);
  }
  int32_t ItemCount() const override { return static_cast<int32_t>(items.size()); }
  TListViewItem Item(int32_t Idx) const override { return items.at(Idx); }
  void ClearItems() override { items.clear(); }
  void AddItem(const TListViewItem& Item) override { items.push_back(Item); }

  // Joins an item's caption and its sub-items with '|', so caption "0" with the single sub-item
  // "na" gives "0|na".
  std::string Row(size_t i) const {
    std::string out = U8(items.at(i).Caption);
    for (const String& s : items.at(i).SubItems) out += "|" + U8(s);
    return out;
  }

  std::vector<String> columns;
  std::vector<bool> autoSized;
  std::vector<TListViewItem> items;
  std::vector<std::string> log;
  int depth = 0;
};

// Builds four records whose Nr is i and whose Name is "n" followed by the letter 'a' + i, so
// record 2 reads "2|nc". Record 1 is left current so a test can check that viewing puts it back.
cCSVFile* Sample(cCSVFile& file) {
  file.Fields()->AddFields({u"Nr", u"Name"});
  for (int i = 0; i < 4; ++i) file.AppendRecord({i, u"n" + String(1, static_cast<char16_t>(u'a' + i))});
  file.SetRecNo(1);
  return &file;
}

// The view starts with a stale column and item. Two columns and four items remain afterwards, so
// both were cleared, and the log holds a single begin and end pair.
TEST(TextFieldView, ViewShowsTheRecordsAndRestoresTheCurrentOne) {
  cCSVFile file;
  Sample(file);
  FakeListView view;
  view.columns = {u"old"};
  view.items.push_back({u"old", {}});
  file.View(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"begin", "end"}));
  ASSERT_EQ(view.columns.size(), 2u);
  EXPECT_EQ(U8(view.columns[1]), "Name");
  ASSERT_EQ(view.items.size(), 4u);
  EXPECT_EQ(view.Row(0), "0|na");
  EXPECT_EQ(view.Row(3), "3|nd");
  EXPECT_EQ(file.RecNo(), 1);

  // StartLn 2 with 5 lines reaches the end: cut to the records 2 and 3.
  file.ViewExt(view, 2, 5);
  ASSERT_EQ(view.items.size(), 2u);
  EXPECT_EQ(view.Row(0), "2|nc");
  file.ViewExt(view, -3, 1);  // records 0 and 1
  ASSERT_EQ(view.items.size(), 2u);
  EXPECT_EQ(view.Row(1), "1|nb");

  // Two items are left from the ViewExt call above, so record 3 lands as a third item at index 2.
  // The current record and the update depth come out unchanged.
  file.ShowLineInListViewExt(view, 3);
  EXPECT_EQ(view.Row(2), "3|nd");
  EXPECT_EQ(file.RecNo(), 1);
  EXPECT_EQ(view.depth, 0);
}

// The three captions become the fields and each item becomes a record. The second item has one
// sub-item fewer than there are columns, so its Ort is written empty and the line ends in a tab.
TEST(TextFieldView, LoadTakesColumnsAndItems) {
  FakeListView view;
  view.columns = {u"Nr", u"Name", u"Ort"};
  view.items = {{u"1", {u"Meier", u"Bern"}}, {u"2", {u"Huber"}}};
  cTabStopFile file;
  file.Load(view);
  EXPECT_EQ(file.Fields()->Count(), 3);
  EXPECT_EQ(file.RecordCount(), 2);
  file.SetRecNo(0);  // posts the last record
  EXPECT_EQ(U8(file.Daten()->GetString(0)), "1\tMeier\tBern");
  EXPECT_EQ(U8(file.Daten()->GetString(1)), "2\tHuber\t");
}

// Values are taken by position. GetFieldNames and GetAsList give one entry per field, which Text
// joins with CR LF. fillColumns replaces all three stale columns with the two titles, none
// auto-sized because false was passed.
TEST(TextFieldView, FieldSetListsAndColumns) {
  cCSVFields fields;
  TStringList titles;
  titles.Add(u"Nr");
  titles.Add(u"Name");
  fields.AddFromList(titles);
  fields.SetFields({3, u"Meier"});
  TStringList names, values;
  fields.GetFieldNames(names);
  fields.GetAsList(values);
  EXPECT_EQ(U8(names.Text()), "Nr\r\nName\r\n");
  EXPECT_EQ(U8(values.Text()), "3\r\nMeier\r\n");
  FakeListView view;
  view.columns = {u"stale", u"stale", u"stale"};
  fields.fillColumns(view, false);
  EXPECT_EQ(view.columns, (std::vector<String>{u"Nr", u"Name"}));
  EXPECT_EQ(view.autoSized, (std::vector<bool>{false, false}));
  view.columns.pop_back();
  fields.ShowLineInListView(view);  // the missing column is added, auto-sized
  EXPECT_EQ(view.columns.size(), 2u);
  EXPECT_TRUE(view.autoSized.back());
  EXPECT_EQ(view.Row(0), "3|Meier");
}

// Stands in for a scroll box whose client area is 300 wide and whose labels measure 7 per
// character. AddLabel returns that width, and the layout under test uses it to place the edits.
class FakeScrollBox : public IScrollBoxAdapter {
 public:
  struct Control {
    std::string kind;
    String text;
    int32_t left, top, width, tag;
  };
  void ClearControls() override { controls.clear(); }
  int32_t ClientWidth() const override { return 300; }
  int32_t AddLabel(const String& Caption, int32_t Left, int32_t Top) override {
    const int32_t width = 7 * static_cast<int32_t>(Caption.size());
    controls.push_back({"label", Caption, Left, Top, width, 0});
    return width;
  }
  void AddEdit(const String& Text, int32_t Left, int32_t Top, int32_t Width, int32_t Tag) override {
    controls.push_back({"edit", Text, Left, Top, Width, Tag});
  }
  int32_t EditCount() const override { return static_cast<int32_t>(Edits().size()); }
  String EditText(int32_t Idx) const override { return Edits().at(Idx)->text; }
  int32_t EditTag(int32_t Idx) const override { return Edits().at(Idx)->tag; }
  std::vector<const Control*> Edits() const {
    std::vector<const Control*> edits;
    for (const Control& c : controls)
      if (c.kind == "edit") edits.push_back(&c);
    return edits;
  }
  std::vector<Control> controls;
};

// Three labels and three edits replace the stale label, in rows 24 apart from 8 down. The widest
// label, "Bezeichnung" at 77, puts every edit at 93 and leaves 300 - 8 - 93 = 199 for its width.
// Each edit's tag is its field index, so "Basel" typed into the third edit sets Ort and marks the
// fields changed.
TEST(TextFieldView, ScrollBoxLayoutAndTakingTheLineBack) {
  cCSVFields fields;
  fields.AddFields({u"Nr", u"Bezeichnung", u"Ort"});
  fields.SetFields({7, u"Schraube", u"Bern"});
  FakeScrollBox box;
  box.controls.push_back({"label", u"stale", 0, 0, 0, 0});
  fields.ShowLineInScrollBox(box);
  ASSERT_EQ(box.controls.size(), 6u);
  EXPECT_EQ(box.controls[1].top, 32);  // 8 + 24 * 1
  EXPECT_EQ(box.controls[2].left, 8);
  const int32_t widest = 7 * 11;  // "Bezeichnung"
  for (int i = 0; i < 3; ++i) {
    const FakeScrollBox::Control& edit = box.controls[3 + i];
    EXPECT_EQ(edit.kind, "edit");
    EXPECT_EQ(edit.left, widest + 16);
    EXPECT_EQ(edit.top, 8 + 24 * i);
    EXPECT_EQ(edit.width, 300 - 8 - (widest + 16));
    EXPECT_EQ(edit.tag, i);
  }
  EXPECT_EQ(U8(box.controls[4].text), "Schraube");
  box.controls[5].text = u"Basel";
  fields.SetChanged(false);
  fields.TakeLineFromScrollBox(box);
  EXPECT_EQ(U8(fields.AsString(u';')), "7;Schraube;Basel");
  EXPECT_TRUE(fields.IsChanged());
}

}  // namespace
