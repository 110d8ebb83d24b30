// Text field files shown in the toolkit's list view and scroll box through
// the Qt adapters, and read back from them.
#include <QLabel>
#include <QScrollArea>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataset/textfiles/cCSVFile.h"
#include "dataset/textfiles/cTabStopFile.h"
#include "forms/TQELEdit.h"
#include "forms/TextFieldViewAdapters.h"
#include "tests/forms/support/forms_test_support.h"

using formstest::U8;

TEST(TextFieldAdapters, AFileIsShownInTheListViewAndLoadedBack) {
  cCSVFile file;
  file.Fields()->AddFields({u"Nr", u"Name", u"Ort"});
  file.AppendRecord({1, u"Meier", u"Bern"});
  file.AppendRecord({2, u"Huber", u"Basel"});
  file.AppendRecord({3, u"Keller", u""});
  file.SetRecNo(0);

  TQELListView view;
  // The stale column and row check that View replaces what the view held, so exactly three columns
  // and three items remain.
  view.AddColumn(u"alt");
  view.AddTabbedText(u"alt");
  TQELListViewAdapter adapter(&view);
  file.View(adapter);
  ASSERT_EQ(view.ColumnCount(), 3);
  EXPECT_EQ(U8(view.ColumnCaption(2)), "Ort");
  ASSERT_EQ(view.ItemCount(), 3);
  // The first field becomes the item's caption and the rest become its sub-items, so column 2 of
  // row 1 holds the third field, Basel.
  EXPECT_EQ(U8(view.Item(1)->Caption), "2");
  EXPECT_EQ(view.Model()->index(1, 2).data().toString(), QStringLiteral("Basel"));
  EXPECT_TRUE(view.updatesEnabled());  // the update bracket is closed

  // Sub-item 1 is the third column; this edit shows that Load reads the view's current texts, not
  // the CSV file's.
  view.Item(2)->SubItems.at(1) = u"Chur";
  cTabStopFile copy;
  copy.Load(adapter);
  EXPECT_EQ(copy.Fields()->Count(), 3);
  EXPECT_EQ(copy.RecordCount(), 3);
  copy.SetRecNo(0);
  EXPECT_EQ(U8(copy.Daten()->GetString(2)), "3\tKeller\tChur");

  // After its view is deleted, the adapter is expected to answer zero items and to accept AddItem.
  auto* gone = new TQELListView;
  TQELListViewAdapter dangling(gone);
  delete gone;
  EXPECT_EQ(dangling.ItemCount(), 0);
  dangling.AddItem({u"x", {}});
}

TEST(TextFieldAdapters, ALineIsEditedInTheScrollBox) {
  cCSVFields fields;
  fields.AddFields({u"Nr", u"Bezeichnung", u"Ort"});
  fields.SetFields({7, u"Schraube", u"Bern"});
  QScrollArea area;
  area.resize(400, 200);
  TQELScrollBoxAdapter box(&area);
  formstest::ShowAndWait(&area);
  // This stale label checks the clearing: three labels and three edits remain, not four.
  box.AddLabel(u"alt", 0, 0);
  fields.ShowLineInScrollBox(box);  // clears the box first
  ASSERT_EQ(box.EditCount(), 3);
  const QList<QLabel*> labels = area.widget()->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(labels[1]->text(), QStringLiteral("Bezeichnung"));
  EXPECT_EQ(labels[1]->pos(), QPoint(8, 32));
  EXPECT_EQ(U8(box.EditText(1)), "Schraube");
  EXPECT_EQ(box.EditTag(2), 2);
  const int widest = labels[1]->width();
  EXPECT_GE(widest, labels[0]->width());
  std::vector<TQELEdit*> edits;
  for (QLineEdit* e : area.widget()->findChildren<QLineEdit*>()) edits.push_back(dynamic_cast<TQELEdit*>(e));
  ASSERT_EQ(edits.size(), 3u);
  // Each edit starts 16 pixels right of the widest label and ends 8 pixels short of the client
  // width.
  EXPECT_EQ(edits[0]->x(), widest + 16);
  EXPECT_EQ(edits[0]->width(), box.ClientWidth() - 8 - (widest + 16));

  edits[2]->SetText(u"Basel");
  fields.TakeLineFromScrollBox(box);
  EXPECT_EQ(U8(fields.AsString(u';')), "7;Schraube;Basel");
  box.ClearControls();
  EXPECT_EQ(box.EditCount(), 0);
  // With no edits left, asking for the tag of index 0 answers -1.
  EXPECT_EQ(box.EditTag(0), -1);
}
