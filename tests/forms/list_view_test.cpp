// The list view: tabbed text, sorting by column kind, the layout text and
// the resolution, virtual check boxes, drag and drop through the viewport,
// the data server, owner data and the item cursor; the check box with its
// ini key; a PNG of a sorted view with check boxes.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/base/StringList.h"
#include "forms/TCtrlDtaServer.h"
#include "forms/TQELCheckBox.h"
#include "forms/TQELListView.h"
#include "platform/qt/form.h"
#include "platform/qt/window_message.h"
#include "tests/forms/support/forms_test_support.h"
#include "tests/testsupport/temp_dir.h"

using formstest::U8;
using platform::qt::TComponent;
using platform::qt::TForm;

namespace {

// "caption|sub1|sub2" of each item, in list order.
std::vector<std::string> Rows(const TQELListView& view) {
  // Joins each item's caption and sub-items with "|". An item with no sub-items gives its caption
  // alone, and an empty caption with no sub-items gives "", which is how the empty tabbed line
  // shows up among the expected rows.
  std::vector<std::string> rows;
  for (int i = 0; i < view.ItemCount(); ++i) {
    const TQELListItem* item = view.Item(i);
    std::string row = U8(item->Caption);
    for (const String& sub : item->SubItems) row += "|" + U8(sub);
    rows.push_back(row);
  }
  return rows;
}

// The captions in list order.
std::vector<std::string> Captions(const TQELListView& view) {
  // Leaves out the sub-items, so the tests that check only the order after a sort or a drop
  // compare captions alone.
  std::vector<std::string> captions;
  for (int i = 0; i < view.ItemCount(); ++i) captions.push_back(U8(view.Item(i)->Caption));
  return captions;
}

// Adds the lines through AddTabbedText in vector order, so before any sort the list order is the
// order written in the test.
void Fill(TQELListView& view, const std::vector<String>& lines) {
  for (const String& line : lines) view.AddTabbedText(line);
}

// A view with three columns on a shown window.
struct ViewWindow {
  // The three column widths, 120, 80 and 100, are the ones the divider test expects back as {90,
  // 80, 100} once only column 0 has been dragged. Columns 0, 1 and 2 are the ones the sort art
  // "A;N;D" refers to.
  ViewWindow() : view(new TQELListView(nullptr, &window)) {
    window.resize(400, 300);
    view->setGeometry(0, 0, 400, 300);
    view->AddColumn(u"Name", 120);
    view->AddColumn(u"Zahl", 80);
    view->AddColumn(u"Datum", 100);
  }
  QWidget window;
  TQELListView* view;
};

// Sends a drag of the data over the viewport's point and drops it there.
bool DropAt(TQELListView* view, QMimeData* data, const QPoint& at) {
  // Each event goes straight to the viewport with sendEvent, so the events are handled at once
  // without a real drag loop or mouse. All three carry the same mime data and move action, and the
  // result is taken from the drop event alone.
  QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &enter);
  QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  // Unlike the enter and move events, the drop event is built from a QPointF.
  QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &drop);
  return drop.isAccepted();
}

// Takes the centre of the row's column-0 rectangle, in viewport coordinates, which is the space
// DropAt works in.
QPoint CentreOf(TQELListView* view, int row) { return view->visualRect(view->Model()->index(row, 0)).center(); }

}  // namespace

// ---------------------------------------------------------------- tabbed text

TEST(ListViewText, TabbedTextFillsCaptionSubItemsAndTheCheckMark) {
  // With check boxes on and the flag true, the first field is taken as the check mark.
  // "1\tText\tA" gives a checked item with caption "Text" and sub-item "A". With the flag false
  // the "1" stays the caption. For "x\tNo number" the first field is still dropped but the item
  // stays unchecked.
  TQELListView view;
  view.AddColumn(u"A");
  view.AddColumn(u"B");
  view.AddColumn(u"C");
  view.SetCheckboxes(true);
  TQELListItem* checked = view.AddTabbedTextExt(u"1\tText\tA", true);
  EXPECT_TRUE(checked->Checked);
  EXPECT_EQ(U8(checked->Caption), "Text");
  TQELListItem* plain = view.AddTabbedTextExt(u"1\tText\tA", false);
  EXPECT_FALSE(plain->Checked);
  EXPECT_EQ(U8(plain->Caption), "1");
  EXPECT_FALSE(view.AddTabbedTextExt(u"x\tNo number", true)->Checked);
  // These lines show the field rules: a trailing TAB adds nothing, two TABs in a row give an empty
  // sub-item, and a line without TABs or an empty line gives a caption only.
  view.AddTabbedText(u"a\tb\tc");
  view.AddTabbedText(u"a\tb\t");  // a trailing TAB adds no sub-item
  view.AddTabbedText(u"a\t\tc");  // an empty field is an empty sub-item
  view.AddTabbedText(u"allein");
  view.AddTabbedText(u"");
  EXPECT_EQ(Rows(view), (std::vector<std::string>{"Text|A", "1|Text|A", "No number", "a|b|c", "a|b", "a||c",
                                                    "allein", ""}));
  // The model gives the same data: row 0 reports Qt::Checked, row 3's column 2 holds "c", and row
  // 4 has no third field, so it yields an empty QString.
  EXPECT_EQ(view.Model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(view.Model()->index(3, 2).data().toString(), QStringLiteral("c"));
  EXPECT_EQ(view.Model()->index(4, 2).data().toString(), QString());

  // SetTabbedText replaces an existing item's whole text, so Rows shows "neu" with no leftover
  // sub-items.
  view.SetTabbedText(view.Item(3), u"neu", false);  // the old caption and sub-items go
  EXPECT_EQ(Rows(view)[3], "neu");
  view.SetCheckboxes(false);
  // With check boxes off, the first field stays the caption even though the flag is true.
  EXPECT_EQ(U8(view.AddTabbedTextExt(u"1\tX", true)->Caption), "1");  // no check boxes shown
}

// ---------------------------------------------------------------- sorting

TEST(ListViewSort, ColumnKindsFromSortArt) {
  // The sort art lists one letter per column, separated by semicolons. A gives alpha, N or n
  // numeric, D or d date, l lower-case alpha, and 1 also numeric. An unknown letter, an empty
  // field or a column beyond the list falls back to alpha.
  EXPECT_EQ(SortArtOfColumn(u"A;N;D", 0), asaAlpha);
  EXPECT_EQ(SortArtOfColumn(u"A;N;D", 1), asaNum);
  EXPECT_EQ(SortArtOfColumn(u"A;n;d", 2), asaDate);
  EXPECT_EQ(SortArtOfColumn(u"1;l;x", 0), asaNum);
  EXPECT_EQ(SortArtOfColumn(u"1;l;x", 1), asaAlphaLowerCase);
  EXPECT_EQ(SortArtOfColumn(u"1;l;x", 2), asaAlpha);
  EXPECT_EQ(SortArtOfColumn(u"N;;D", 1), asaAlpha);
  EXPECT_EQ(SortArtOfColumn(u"N", 4), asaAlpha);

  // Numeric order puts 9 before 10, while text order puts "9" after "10". "2.5" and "2.50" are
  // equal, and a field that is not a number is compared as text, so "x" follows "10".
  EXPECT_EQ(CompareSortTexts(u"9", u"10", asaNum), -1);
  EXPECT_EQ(CompareSortTexts(u"9", u"10", asaAlpha), 1);
  EXPECT_EQ(CompareSortTexts(u"2.5", u"2.50", asaNum), 0);
  EXPECT_EQ(CompareSortTexts(u"x", u"10", asaNum), 1);  // no number: text order
  // A two-digit year 29 sorts after 1999 and 99 before 31.12.1999. An impossible date such as
  // 31.02 is compared as text, so '3' follows '0'.
  EXPECT_EQ(CompareSortTexts(u"1.2.29", u"31.12.1999", asaDate), 1);
  EXPECT_EQ(CompareSortTexts(u"1.2.99", u"31.12.1999", asaDate), -1);
  EXPECT_EQ(CompareSortTexts(u"31.02.2024", u"01.01.2024", asaDate), 1);  // no date: text order
  EXPECT_EQ(CompareSortTexts(u"b", u"A", asaAlpha), 1);
  // The lower-case kind ignores case, so "a" precedes "B" and "Ä" equals "ä".
  EXPECT_EQ(CompareSortTexts(u"b", u"A", asaAlphaLowerCase), 1);
  EXPECT_EQ(CompareSortTexts(u"a", u"B", asaAlphaLowerCase), -1);
  EXPECT_EQ(CompareSortTexts(u"Ä", u"ä", asaAlphaLowerCase), 0);
}

TEST(ListViewSort, ByColumnKindWithTheItemsThatHaveTheTextFirst) {
  // A second SortByColumn on the same column reverses the direction. Item d has no text in columns
  // 1 or 2 and stays last both ways, and b, which has no date, stays just before it in column 2.
  // The dates give 1999, 2000, 2029 for a, e, c.
  TQELListView view;
  view.SortArt = u"A;N;D";
  Fill(view, {u"a\t10\t31.12.1999", u"b\t9", u"c\tx\t1.2.29", u"d", u"e\t2\t15.06.2000"});
  view.SortByColumn(1);
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"e", "b", "a", "c", "d"}));  // 2 9 10 x, then none
  view.SortByColumn(1);
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"c", "a", "b", "e", "d"}));  // still last
  view.SortByColumn(2);
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"a", "e", "c", "b", "d"}));  // 1999, 2000, 2029
  view.SortByColumn(2);
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"c", "e", "a", "b", "d"}));
}

TEST(ListViewSort, ThreeHeaderClicksSortUpDownUp) {
  // With AutoSort on, clicks on header section 0 alternate the order. After a descending sort
  // LastSortCol reads -1 while LastSortColumn keeps 0.
  ViewWindow w;
  w.view->AutoSort = true;
  Fill(*w.view, {u"b", u"c", u"a"});
  formstest::ShowAndWait(&w.window);
  QHeaderView* header = w.view->header();
  // The click lands 10 pixels into section 0, at half the header's height.
  const QPoint first(header->sectionViewportPosition(0) + 10, header->height() / 2);
  struct Step {
    std::vector<std::string> order;
    int lastSortCol;
    bool ascending;
  };
  const Step steps[] = {{{"a", "b", "c"}, 0, true}, {{"c", "b", "a"}, -1, false}, {{"a", "b", "c"}, 0, true}};
  for (const Step& s : steps) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, first);
    EXPECT_EQ(Captions(*w.view), s.order);
    EXPECT_EQ(w.view->LastSortCol, s.lastSortCol);
    EXPECT_EQ(w.view->LastSortColumn, 0);
    EXPECT_EQ(w.view->LastSortWasSmall2Great, s.ascending);
  }
  // With AutoSort off, the fourth click leaves the ascending order from the third click in place.
  w.view->AutoSort = false;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, first);
  EXPECT_EQ(Captions(*w.view), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ListViewSort, DeletingAllOrTheLastItemResetsTheSortState) {
  // ClearItems resets both sort columns to -1 and the direction to ascending. DeleteItem keeps the
  // state while one item is left and resets it only when the last one goes.
  TQELListView view;
  Fill(view, {u"b", u"a"});
  view.SortByColumn(0);
  ASSERT_EQ(view.LastSortCol, 0);
  view.ClearItems();
  EXPECT_EQ(view.LastSortCol, -1);
  EXPECT_EQ(view.LastSortColumn, -1);
  EXPECT_TRUE(view.LastSortWasSmall2Great);

  Fill(view, {u"b", u"a"});
  view.SortByColumn(0);
  view.DeleteItem(0);
  EXPECT_EQ(view.LastSortCol, 0);  // one left
  view.DeleteItem(0);
  EXPECT_EQ(view.LastSortCol, -1);
  EXPECT_EQ(view.LastSortColumn, -1);
}

// The handler negates the result, so when it is called the order comes out reversed. Column 2
// holds 3, 2, 1, so an ascending sort without the handler gives c, b, a.
TEST(ListViewSort, TheSavedComparisonGetsTheSubItemOrTheColumnIndex) {
  TQELListView view;
  Fill(view, {u"a\t1\t3", u"b\t2\t2", u"c\t3\t1"});
  std::set<intptr_t> seen;
  int calls = 0;
  view.OnCompare = [&](TQELListView*, TQELListItem*, TQELListItem*, intptr_t data, int& result) {
    seen.insert(data);
    ++calls;
    result = -result;  // the saved handler may change the result
  };
  view.SortByColumn(2);  // CallOrgCmpType 0: not called
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"c", "b", "a"}));

  // SetCallOrgCmp(true) picks occSubItemIndex when no type is set. LastSortCol is reset to -1 so
  // that the next sort is ascending again instead of toggling. The data passed is then 1 for
  // column 2 and 0 for column 0.
  view.SetCallOrgCmp(true);
  EXPECT_EQ(view.CallOrgCmpType, occSubItemIndex);
  view.LastSortCol = -1;
  view.SortByColumn(2);
  EXPECT_EQ(seen, (std::set<intptr_t>{1}));
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"a", "b", "c"}));  // reversed by the handler
  seen.clear();
  view.SortByColumn(0);
  EXPECT_EQ(seen, (std::set<intptr_t>{0}));

  // A type that is already set is kept by SetCallOrgCmp(true). With occColumnIndex the data is the
  // column index itself, here 2.
  view.CallOrgCmpType = occColumnIndex;
  view.SetCallOrgCmp(true);  // stays 2
  EXPECT_EQ(view.CallOrgCmpType, occColumnIndex);
  seen.clear();
  view.SortByColumn(2);
  EXPECT_EQ(seen, (std::set<intptr_t>{2}));
  EXPECT_TRUE(static_cast<bool>(view.OnCompare));  // the handler is back after the sort
  view.SetCallOrgCmp(false);
  EXPECT_EQ(view.CallOrgCmpType, occNone);
}

// ---------------------------------------------------------------- layout

TEST(ListViewLayout, WidthsAreStoredAt96DpiAndReadBackAtTheCurrentResolution) {
  // Widths are stored scaled to 96 DPI: at 144 pixels per inch, 150 becomes 100 and 60 becomes 40.
  // The 3 after the DPI field is the view style.
  qeltest::TempDir dir;
  const std::string path = dir.file("layout.ini");
  formstest::FileIniSection section(path, u"Fenster");
  {
    TForm form;
    form.SetPixelsPerInch(144);
    TQELListView view(&form);
    view.SetName(u"LvDateien");
    view.AddColumn(u"Name", 150);
    view.AddColumn(u"Größe", 60);
    view.TakeColWidthes();
    EXPECT_EQ(U8(view.GetColWidthText()), "DPI96,3,100,40");
    // The section has no key yet, so SetIniFile leaves the width at 150 instead of overwriting it.
    view.SetIniFile(&section);  // nothing stored yet: the widths stay
    EXPECT_EQ(view.ColumnWidth(0), 150);
  }  // freed: saved
  // Freeing the view wrote its layout under its name as the key.
  EXPECT_NE(qeltest::ReadFileBytes(path).find("LvDateien=DPI96,3,100,40"), std::string::npos);

  TForm form;
  form.SetPixelsPerInch(96);
  TQELListView view(&form);
  view.SetName(u"LvDateien");
  view.AddColumn(u"Name", 10);
  view.AddColumn(u"Größe", 10);
  // At 96 pixels per inch the stored 100 and 40 are applied without scaling.
  view.SetIniFile(&section);
  EXPECT_EQ(view.ColumnWidth(0), 100);
  EXPECT_EQ(view.ColumnWidth(1), 40);

  struct Row {
    const char16_t* text;
    TViewStyle style;
    int width0, width1;
  };
  // The rows apply one after another, so widths carry over. In "DPI96,0,0,77" the 0s keep the
  // report style and the 100, and 77 sets column 1. "1,50" has no DPI field, sets the small-icon
  // style and 50, and keeps 20. In "DPI144,3,x,33" the "x" keeps 50 and the 144 causes no rescale.
  const Row rows[] = {
      {u"DPI96,0,0,77", vsReport, 100, 77},          // style 0 and width 0 change nothing
      {u"DPI96,2,10,20,30,40", vsList, 10, 20},       // numbers beyond the columns are ignored
      {u"1,50", vsSmallIcon, 50, 20},                // without the DPI field
      {u"DPI144,3,x,33", vsReport, 50, 33},          // the DPI field's value is not used
  };
  for (const Row& r : rows) {
    view.SetColWidthText(r.text);
    EXPECT_EQ(view.ViewStyle(), r.style) << U8(r.text);
    EXPECT_EQ(view.ColumnWidth(0), r.width0) << U8(r.text);
    EXPECT_EQ(view.ColumnWidth(1), r.width1) << U8(r.text);
  }
  // The recorded widths follow the last layout text applied, 50 and 33.
  EXPECT_EQ(view.RecordedColWidths(), (std::vector<int>{50, 33}));
  EXPECT_FALSE(view.header()->isHidden());
  // The list style hides the header, and the report style shows it.
  view.SetViewStyle(vsList);
  EXPECT_TRUE(view.header()->isHidden());
}

TEST(ListViewLayout, LinkMessagesAndTheEndOfADividerDrag) {
  // The stored text holds one width, so only column 0 becomes 70, and the others keep 80 and 100.
  formstest::LinkedIniFile ini("[S]\r\nLv=DPI96,3,70\r\n", u"S");
  TIniFileLink& link = ini.link();
  ViewWindow w;
  w.view->SetName(u"Lv");
  w.view->SetIniLink(&link);
  EXPECT_EQ(w.view->ColumnWidth(0), 70);
  formstest::ShowAndWait(&w.window);

  // The user drags a divider: the widths are recorded when the button goes up.
  QWidget* header = w.view->header()->viewport();
  // A width change counts as a user drag only between a press and a release on the header
  // viewport. The widths are recorded at the release.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(header, &press);
  w.view->SetColumnWidth(0, 90);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(header, &release);
  EXPECT_EQ(w.view->RecordedColWidths(), (std::vector<int>{90, 80, 100}));
  w.view->SetColumnWidth(1, 55);  // set by the program: not recorded
  EXPECT_EQ(w.view->RecordedColWidths(), (std::vector<int>{90, 80, 100}));

  // SaveAll writes the recorded widths, so column 1's programmatic 55 is not in the saved text.
  link.SaveAll();  // 2050
  EXPECT_NE(ini.Contents().find("Lv=DPI96,3,90,80,100"), std::string::npos);
  w.view->SetColumnWidth(0, 20);
  // LoadAll reapplies the saved 90 over the programmatic 20.
  link.LoadAll();  // 2049
  EXPECT_EQ(w.view->ColumnWidth(0), 90);
  w.view->header()->hide();
  // Re-sending the view-style message brings back the report style's visible header.
  platform::qt::SendWindowMessage(w.view, platform::qt::kWmViewStyle);  // 2052
  EXPECT_FALSE(w.view->header()->isHidden());
}

// ---------------------------------------------------------------- check boxes

TEST(ListViewCheckBoxes, TheOwnerIsAskedAtEachPaintAndClicksLeftOfTheLabelToggle) {
  ViewWindow w;
  Fill(*w.view, {u"eins", u"zwei", u"drei"});
  std::set<int> checked{1};
  int asked = 0;
  std::vector<int> toggled;
  // The owner answers from the set, which the toggle handler flips, so every paint reflects the
  // toggles so far.
  w.view->QELOnIsChecked = [&](TQELListView*, TQELListItem* item, bool& value) {
    ++asked;
    value = checked.count(item->Index()) != 0;
  };
  w.view->QELOnCheckedIsToggled = [&](TQELListView*, TQELListItem* item) {
    toggled.push_back(item->Index());
    if (!checked.erase(item->Index())) checked.insert(item->Index());
  };
  // Turning the virtual check boxes on creates two 16-pixel state images. Image 1 is drawn for
  // checked rows and image 0 for unchecked ones.
  w.view->SetQELVirtCheckboxes(true);
  ASSERT_NE(w.view->StateImages(), nullptr);
  ASSERT_EQ(w.view->StateImages()->Count(), 2);
  EXPECT_EQ(w.view->StateImages()->Width(), 16);
  formstest::ShowAndWait(&w.window);

  (void)w.view->viewport()->grab();
  const int afterFirst = asked;
  EXPECT_GE(afterFirst, 3);
  (void)w.view->viewport()->grab();
  EXPECT_GT(asked, afterFirst);  // asked again at the next paint
  auto image = [&](int row) {
    return w.view->Model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
  };
  EXPECT_EQ(image(1), w.view->StateImages()->Image(1).toImage());
  EXPECT_EQ(image(0), w.view->StateImages()->Image(0).toImage());
  EXPECT_NE(image(0), image(1));

  // A click on the state image toggles; a click on the label does not.
  const QRect label = w.view->ItemLabelRect(2);
  // Only a click left of the label but not too near the edge toggles: x=8 toggles row 2, while the
  // label and x=2 do not. The assertion ensures that 8 lies left of the label with a margin.
  const int y = label.center().y();
  ASSERT_GT(label.left() - 4, 8);
  QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(8, y));
  QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(label.left() + 5, y));
  QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, y));  // too far left
  EXPECT_EQ(toggled, (std::vector<int>{2}));
  EXPECT_EQ(image(2), w.view->StateImages()->Image(1).toImage());

  // Space on the selected item.
  w.view->setFocus();
  // Space toggles the focused item only when it is also selected.
  w.view->SetItemFocused(0);
  QTest::keyClick(w.view, Qt::Key_Space);  // item 0 is not selected
  EXPECT_EQ(toggled, (std::vector<int>{2}));
  w.view->SetSelected(0, true);
  QTest::keyClick(w.view, Qt::Key_Space);
  EXPECT_EQ(toggled, (std::vector<int>{2, 0}));

  // Off: the images and handler it replaced come back.
  w.view->SetQELVirtCheckboxes(false);
  // Turning the boxes off restores the previous state images, here none, and clears
  // OnGetImageIndex, so clicks no longer toggle.
  EXPECT_EQ(w.view->StateImages(), nullptr);
  EXPECT_FALSE(static_cast<bool>(w.view->OnGetImageIndex));
  QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(8, y));
  EXPECT_EQ(toggled.size(), 2u);
}

TEST(ListViewCheckBoxes, ANewResolutionMakesTheImagesAnew) {
  // The view's own image list is set aside while the boxes are on and comes back when they are
  // turned off.
  TQELListView view;
  platform::qt::TImageList own(nullptr);
  view.SetStateImages(&own);
  view.SetQELVirtCheckboxes(true);
  EXPECT_NE(view.StateImages(), &own);
  {
    platform::qt::ScopedFakeMonitors monitors({{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144, true}});
    // Going from 96 to 144 rebuilds the state images at 16 * 144 / 96 = 24 pixels.
    view.DpiChanged(96, 144);
  }
  EXPECT_EQ(view.StateImages()->Width(), 24);
  EXPECT_EQ(view.StateImages()->Image(0).width(), 24);
  EXPECT_EQ(view.ViewStyle(), vsReport);
  view.SetQELVirtCheckboxes(false);
  EXPECT_EQ(view.StateImages(), &own);
}

// ---------------------------------------------------------------- drag and drop

TEST(ListViewDrag, DroppingSelectedItemsMovesThemInFrontOfTheTarget) {
  // Items 1 and 3 dropped on row 5 move in front of it in their old order, giving 0 2 4 1 3 5 6.
  // OnItemDraged fires for each moved item, and both stay selected at their new rows 3 and 4.
  ViewWindow w;
  Fill(*w.view, {u"0", u"1", u"2", u"3", u"4", u"5", u"6"});
  w.view->SetMultiSelect(true);
  w.view->SetQELAutoDrag(true);
  std::vector<std::string> dragged;
  w.view->OnItemDraged = [&](TQELListView*, TQELListItem* item) { dragged.push_back(U8(item->Caption)); };
  formstest::ShowAndWait(&w.window);
  w.view->SetSelected(1, true);
  w.view->SetSelected(3, true);

  std::unique_ptr<QMimeData> data(w.view->Model()->mimeData(w.view->selectionModel()->selectedIndexes()));
  EXPECT_TRUE(DropAt(w.view, data.get(), CentreOf(w.view, 5)));
  EXPECT_EQ(Captions(*w.view), (std::vector<std::string>{"0", "2", "4", "1", "3", "5", "6"}));
  EXPECT_EQ(dragged, (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(w.view->SelCount(), 2);
  EXPECT_TRUE(w.view->IsSelected(3) && w.view->IsSelected(4));

  // A drop on a selected item does nothing.
  dragged.clear();
  // The target row 4 is itself selected, so the drop is refused and nothing moves.
  data.reset(w.view->Model()->mimeData(w.view->selectionModel()->selectedIndexes()));
  EXPECT_FALSE(DropAt(w.view, data.get(), CentreOf(w.view, 4)));
  EXPECT_EQ(Captions(*w.view), (std::vector<std::string>{"0", "2", "4", "1", "3", "5", "6"}));
  EXPECT_TRUE(dragged.empty());

  // Items after the target move up in front of it.
  w.view->SelectAll(false);
  // Dropping item 6 on row 0 moves it from after the target to the front.
  w.view->SetSelected(6, true);
  data.reset(w.view->Model()->mimeData(w.view->selectionModel()->selectedIndexes()));
  EXPECT_TRUE(DropAt(w.view, data.get(), CentreOf(w.view, 0)));
  EXPECT_EQ(Captions(*w.view), (std::vector<std::string>{"6", "0", "2", "4", "1", "3", "5"}));
}

TEST(ListViewDrag, DataOfAnotherViewOrWithoutAutoDragIsRefused) {
  // Three drops are refused: mime data of another view, plain text, and the view's own data once
  // auto drag is off.
  ViewWindow w;
  Fill(*w.view, {u"a", u"b", u"c"});
  TQELListView other;
  Fill(other, {u"x", u"y", u"z"});
  formstest::ShowAndWait(&w.window);
  w.view->SetQELAutoDrag(true);
  std::unique_ptr<QMimeData> foreign(other.Model()->mimeData({other.Model()->index(0, 0)}));
  EXPECT_FALSE(DropAt(w.view, foreign.get(), CentreOf(w.view, 2)));
  QMimeData text;
  text.setText(QStringLiteral("a"));
  EXPECT_FALSE(DropAt(w.view, &text, CentreOf(w.view, 2)));
  w.view->SetQELAutoDrag(false);
  std::unique_ptr<QMimeData> own(w.view->Model()->mimeData({w.view->Model()->index(0, 0)}));
  EXPECT_FALSE(DropAt(w.view, own.get(), CentreOf(w.view, 2)));
  EXPECT_EQ(Captions(*w.view), (std::vector<std::string>{"a", "b", "c"}));
}

// ---------------------------------------------------------------- data server

TEST(ListViewServer, TheServerFillsSelectsAndHearsTheSelection) {
  // Setting the server fills the rows from its tabbed lines and registers the view as one of its
  // controls. A selection change is reported to the server's index_, which is -1 when nothing is
  // selected.
  auto server = std::make_unique<formstest::ListServer>(std::vector<String>{u"a\t1", u"b\t2", u"c\t3"});
  TQELListView view;
  view.SetDataServer(server.get());
  EXPECT_EQ(Rows(view), (std::vector<std::string>{"a|1", "b|2", "c|3"}));
  EXPECT_EQ(server->ControlCount(), 1);

  view.SetSelected(2, true);
  EXPECT_EQ(server->index_, 2);
  view.SelectAll(false);
  EXPECT_EQ(server->index_, -1);

  TComponent other;  // another control changes the selection
  server->AddActionFunc(&other, [](TCtrlDtaServer*, int32_t, int32_t) {});
  // A selection change from another registered component selects and focuses the row in the view.
  server->SelChange(&other, 1);
  EXPECT_TRUE(view.IsSelected(1));
  EXPECT_TRUE(view.IsFocused(1));

  // A refill notification reloads the items from the server's list.
  server->items_.push_back(u"d\t4");
  server->NotifyControls(nullptr, kDtaSrvRefill, 0);
  EXPECT_EQ(view.ItemCount(), 4);
  // Freeing the server clears the view's pointer to it.
  server.reset();
  EXPECT_EQ(view.DataServer(), nullptr);
}

// ---------------------------------------------------------------- owner data

TEST(ListViewOwnerData, ItemsComeFromOnDataAndTheCursorFollowsThePaint) {
  ViewWindow w;
  // In owner-data mode SetItemCount makes the items, and their text comes from OnData on demand.
  // AddItem is refused with nullptr.
  w.view->SetOwnerData(true);
  std::vector<int> asked;
  w.view->OnData = [&](TQELListView* sender, TQELListItem* item) {
    asked.push_back(item->Index());
    // The single-digit caption is built from u'0' + index, which holds only for indexes 0 to 9.
    sender->SetTabbedText(item, u"Zeile " + String(1, u'0' + item->Index()) + u"\tx", false);
  };
  w.view->SetItemCount(4);
  EXPECT_EQ(w.view->ItemCount(), 4);
  EXPECT_EQ(U8(w.view->Item(2)->Caption), "Zeile 2");
  EXPECT_EQ(w.view->Model()->index(3, 1).data().toString(), QStringLiteral("x"));
  EXPECT_EQ(w.view->AddItem(), nullptr);  // the owner keeps the data

  formstest::ShowAndWait(&w.window);
  // paintItem records the focus and selection of each item it is given, so after a deselect,
  // painting rows 1 and 3 leaves focus 3 and an empty selection.
  TListViewCursor* cursor = w.view->Cursor();
  w.view->SetSelected(1, true);
  w.view->SetItemFocused(1);
  cursor->paintItem(1);
  EXPECT_EQ(cursor->FocusItem(), 1);
  EXPECT_EQ(cursor->SelItems(), (std::vector<int>{1}));
  w.view->SelectAll(false);
  w.view->SetItemFocused(3);
  cursor->paintItem(1);
  cursor->paintItem(3);
  EXPECT_EQ(cursor->FocusItem(), 3);
  EXPECT_TRUE(cursor->SelItems().empty());
  w.view->SetSelected(2, true);
  (void)w.view->viewport()->grab();  // every painted item passes the cursor
  EXPECT_EQ(cursor->SelItems(), (std::vector<int>{2}));
}

// ---------------------------------------------------------------- check box

TEST(CheckBoxIni, TheStateRoundTripsThroughTheIniKey) {
  // The section starts with Sichern=1. Without a key and link LoadFromIniFile returns false, and
  // with both the box loads checked.
  formstest::LinkedIniFile ini("[Optionen]\r\nSichern=1\r\n", u"Optionen");
  {
    TQELCheckBox box;
    EXPECT_FALSE(box.LoadFromIniFile());
    box.SetIniKey(u"Sichern");
    box.SetIniLink(&ini.link());
    EXPECT_TRUE(box.Checked());
    // SaveAll writes the current state as 0. LoadAll then overrides the later SetChecked(true)
    // with the stored 0.
    box.SetChecked(false);
    ini.link().SaveAll();
    EXPECT_NE(ini.Contents().find("Sichern=0"), std::string::npos);
    box.SetChecked(true);
    ini.link().LoadAll();
    EXPECT_FALSE(box.Checked());
    box.SetChecked(true);
  }
  // Freeing the box wrote its last state, checked, as 1.
  EXPECT_NE(ini.Contents().find("Sichern=1"), std::string::npos);
  // This box uses a bare section with a key that is not in the file. Loaded keeps the state set
  // before it.
  TQELCheckBox missing;
  missing.SetIniFile(&ini.section());
  missing.SetIniKey(u"Fehlt");
  missing.SetChecked(true);
  missing.Loaded();  // a missing key keeps the state
  EXPECT_TRUE(missing.Checked());
}

// ---------------------------------------------------------------- picture

TEST(ListViewLook, ASortedViewWithCheckBoxesIsSavedAsPng) {
  // Sorting on the numeric column gives 9, 45, 120, 1000, so Dübel and Scheiben, the checked ones,
  // land in rows 0 and 3, and the unchecked Schrauben in row 2.
  ViewWindow w;
  w.view->SortArt = u"A;N;D";
  Fill(*w.view, {u"Schrauben\t120\t01.03.2024", u"Dübel\t9\t15.11.2023", u"Muttern\t45\t1.2.24",
                 u"Scheiben\t1000\t30.06.2022"});
  std::set<std::u16string> checked{u"Dübel", u"Scheiben"};
  w.view->QELOnIsChecked = [&](TQELListView*, TQELListItem* item, bool& value) {
    value = checked.count(item->Caption) != 0;
  };
  w.view->SetQELVirtCheckboxes(true);
  w.view->SortByColumn(1);
  ASSERT_EQ(Captions(*w.view), (std::vector<std::string>{"Dübel", "Muttern", "Schrauben", "Scheiben"}));
  w.view->SetSelected(1, true);
  formstest::ShowAndWait(&w.window);
  const QImage saved = formstest::SavePicture(&w.window, "list_view_sorted");
  ASSERT_FALSE(saved.isNull());
  // A checked row's state image holds the dark check mark, an unchecked
  // one's only its frame.
  auto dark = [&](int row) {
    // Counts pixels with grey below 96 in a strip the state image's width plus 4 wide at the left
    // of the row. The strip is mapped from the viewport to the window because the picture is of
    // the whole window.
    const QRect r = w.view->visualRect(w.view->Model()->index(row, 0));
    const QPoint origin = w.view->viewport()->mapTo(&w.window, r.topLeft());
    int n = 0;
    for (int y = origin.y(); y < origin.y() + r.height(); ++y) {
      for (int x = origin.x(); x < origin.x() + w.view->StateImages()->Width() + 4; ++x)
        n += qGray(saved.pixel(x, y)) < 96 ? 1 : 0;
    }
    return n;
  };
  // Each checked row needs more than 5 dark pixels beyond the unchecked row 2.
  EXPECT_GT(dark(3), dark(2) + 5);
  EXPECT_GT(dark(0), dark(2) + 5);
}
