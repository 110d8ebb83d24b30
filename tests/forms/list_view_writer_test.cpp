// The logging library's list-view writer: rows of long lines, the number
// of lines kept, the view in owner-data mode, configuration by kind name,
// the view's end, lines logged on another thread.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboProperties.h"
#include "core/text/codec.h"
#include "forms/TQELListView.h"
#include "forms/cScriboListViewWriter.h"
#include "tests/forms/support/forms_test_support.h"
#include "tests/testsupport/temp_dir.h"

using formstest::U8;

namespace {

// A root of its own for a module in the folder, configured from the text.
std::unique_ptr<cScribo> ConfiguredRoot(const qeltest::TempDir& dir, const std::string& properties) {
  // The properties text is written to a file in the folder so that SetConfigFile below reads it;
  // the module and program file both point at "prog" in the same folder.
  const std::string file = dir.file("prog.properties");
  qeltest::WriteFileBytes(file, properties);
  cScriboModuleInfo info;
  info.ModuleFile = Utf8ToUnicode(dir.file("prog"));
  info.ProgramFile = info.ModuleFile;
  auto root = std::make_unique<cScribo>(info);
  // A fixed clock gives every event the same time stamp, so the view's captions can be compared as
  // exact text.
  root->SetClock([] { return 45352.3125; }, [] { return uint64_t{0}; });  // 2024.03.01 07:30:00
  root->SetConfigFile(Utf8ToUnicode(file));
  return root;
}

// Builds a UTF-16 string of length copies of c; the row checks count their cuts in these code
// units.
std::u16string Text(size_t length, char16_t c = u'x') { return std::u16string(length, c); }

// The rows a line of that length gives.
std::deque<String> RowsOf(size_t length) {
  // A writer with no view still keeps its rows, so ShownLines reports how InternWrite split the
  // one line.
  cScriboListViewWriter writer;
  writer.InternWrite(Text(length));
  return writer.ShownLines();
}

}  // namespace

// Up to 259 units stays one row; 260 gives a first row of 259 and a continuation row of a tab,
// "++>" and the rest. Each continuation row holds 256 units, so 3075 = 259 + 11 * 256 fills
// exactly twelve rows; at 3076 the twelfth row keeps 253 units and ends in "..." instead of a
// thirteenth row being added.
TEST(ListViewWriter, LongLinesAreCutIntoContinuationRows) {
  EXPECT_EQ(RowsOf(259).size(), 1u);
  const std::deque<String> two = RowsOf(260);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].size(), 259u);
  EXPECT_EQ(U8(two[1]), "\t++>x");

  const std::deque<String> twelve = RowsOf(3075);
  ASSERT_EQ(twelve.size(), 12u);
  for (size_t i = 1; i < 12; ++i) EXPECT_EQ(twelve[i], u"\t++>" + Text(256)) << i;

  const std::deque<String> cut = RowsOf(3076);
  ASSERT_EQ(cut.size(), 12u);
  EXPECT_EQ(cut[11], u"\t++>" + Text(253) + u"...");

  // A cut never splits a surrogate pair.
  cScriboListViewWriter writer;
  // 258 units plus a two-unit surrogate pair would cross the 259-unit boundary, so the cut moves
  // before the pair and the first row keeps only 258 units.
  writer.InternWrite(Text(258) + u"\U0001F600" + Text(10));
  const std::deque<String> pair = writer.ShownLines();
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0], Text(258));
  EXPECT_EQ(pair[1], u"\t++>\U0001F600" + Text(10));
}

TEST(ListViewWriter, TheViewShowsTheLatestLinesAndSelectsTheLast) {
  TQELListView view;
  view.AddColumn(u"Zeit");
  view.AddColumn(u"Meldung");
  cScriboListViewWriter writer(u"LV");
  writer.SetScribo(nullptr);
  // Attaching puts the view in owner-data mode and sets its OnData event; the event stays set
  // until the writer is detached below.
  writer.SettusListView(&view);
  EXPECT_TRUE(view.OwnerData());
  // 101 events against a limit of 100 lines: the first is dropped, so item 0 holds "Zeile 2" and
  // item 99 holds "Zeile 101".
  for (int i = 1; i <= 101; ++i) {
    cScriboParameter event(ScxLInfo, u"qel.test", u"Zeile " + Utf8ToUnicode(std::to_string(i)));
    writer.doWrite(u"qel.test", event, 45352.3125);
  }
  ASSERT_EQ(view.ItemCount(), 100);
  // The caption joins the time stamp with milliseconds, the category in brackets and the level
  // name; the message is the first sub item.
  EXPECT_EQ(U8(view.Item(0)->Caption), "2024.03.01 07:30:00:000 [qel.test] - info");
  EXPECT_EQ(U8(view.Item(0)->SubItems.at(0)), "Zeile 2");  // the oldest went
  EXPECT_EQ(U8(view.Item(99)->SubItems.at(0)), "Zeile 101");
  EXPECT_TRUE(view.IsSelected(99));
  EXPECT_EQ(view.SelCount(), 1);

  // One event of two lines: two rows.
  cScriboParameter twoLines(ScxLWarn, u"qel.test", u"erste\r\nzweite");
  // The CRLF inside the message splits it into two rows, both counted against the 100 kept lines;
  // the last row is selected again.
  writer.doWrite(u"qel.test", twoLines, 45352.3125);
  EXPECT_EQ(U8(view.Item(98)->SubItems.at(0)), "erste");
  EXPECT_EQ(U8(view.Item(99)->SubItems.at(0)), "zweite");
  EXPECT_TRUE(view.IsSelected(99));

  writer.SettusListView(nullptr);  // detached: the view's data event goes
  EXPECT_FALSE(static_cast<bool>(view.OnData));
  cScriboParameter later(ScxLInfo, u"qel.test", u"ohne Ansicht");
  writer.doWrite(u"qel.test", later, 45352.3125);
  // After detaching, the event is not recorded, so the writer's last shown line is still one from
  // before.
  EXPECT_EQ(writer.ShownLines().back().find(u"ohne Ansicht"), String::npos);
}

TEST(ListViewWriter, AConfiguredWriterByKindNameWithMaxLines) {
  qeltest::TempDir dir;
  // Two writers of the same kind with different maxlines show which limits are kept as given; only
  // LV is attached to the root category.
  auto root = ConfiguredRoot(dir,
                             "appender.LV=ListViewWriter\r\n"
                             "appender.LV.maxlines=5\r\n"
                             "appender.Few=ListViewWriter\r\n"
                             "appender.Few.maxlines=11\r\n"
                             "category.root=debug, LV\r\n");
  auto* writer = dynamic_cast<cScriboListViewWriter*>(root->FindWriter(u"LV"));
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->tusAnzLines(), 100);  // 5 is taken as 100
  EXPECT_EQ(dynamic_cast<cScriboListViewWriter*>(root->FindWriter(u"Few"))->tusAnzLines(), 11);
  EXPECT_EQ(writer->Separator(), u"\t");
  EXPECT_EQ(writer->tusLineBreak(), ScxLBBreak);
  // The view text is the kind name and the line limit, joined by the tab separator.
  EXPECT_EQ(U8(writer->doGetViewText()), "ListViewWriter\t100");

  TQELListView view;
  view.AddColumn(u"Kopf");
  view.AddColumn(u"Text");
  writer->SettusListView(&view);
  // The message reaches LV because category.root names it; the view gets one row whose second
  // column is the message.
  root->GetLogger(u"qel.menu")->info(u"Start");
  ASSERT_EQ(view.ItemCount(), 1);
  EXPECT_EQ(view.Model()->index(0, 1).data().toString(), QStringLiteral("Start"));

  cScriboProperties props;
  root->tusGetProperties(props);
  String written;
  // Each property is flattened to a name=value line so the checks can search for whole entries;
  // the stored limit is the adjusted 100, not the 5 read from the file.
  for (int32_t i = 0; i < props.Count(); ++i) written += props.GetItem(i)->GetName() + u"=" + props.GetItem(i)->GetValue() + u"\n";
  EXPECT_NE(written.find(u"appender.LV=ListViewWriter\n"), String::npos) << U8(written);
  EXPECT_NE(written.find(u"appender.LV.maxlines=100\n"), String::npos) << U8(written);

  // The clone carries the line limit but not the view attachment.
  auto clone = writer->tusClone();
  auto* copy = dynamic_cast<cScriboListViewWriter*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->tusAnzLines(), 100);
  EXPECT_EQ(copy->tusListView(), nullptr);  // a clone has no view
}

TEST(ListViewWriter, ADestroyedViewGetsNothing) {
  qeltest::TempDir dir;
  auto root = ConfiguredRoot(dir, "appender.LV=ListViewWriter\r\ncategory.root=debug, LV\r\n");
  auto* writer = dynamic_cast<cScriboListViewWriter*>(root->FindWriter(u"LV"));
  ASSERT_NE(writer, nullptr);
  {
    QWidget window;
    // The view is a child widget of window, so it is freed when window leaves the block.
    auto* view = new TQELListView(nullptr, &window);
    writer->SettusListView(view);
    root->GetLogger(u"qel")->info(u"eins");
    EXPECT_EQ(view->ItemCount(), 1);
  }  // the window frees the view: its free notification detaches the writer
  EXPECT_EQ(writer->tusListView(), nullptr);
  root->GetLogger(u"qel")->info(u"zwei");  // no view: nothing happens
  EXPECT_FALSE(writer->HasFatalError());
  // Only "eins" is kept; the event logged after the view went was not recorded.
  EXPECT_EQ(writer->ShownLines().size(), 1u);
}

TEST(ListViewWriter, LinesLoggedOnAnotherThreadAreShownByTheViewsLoop) {
  TQELListView view;
  view.AddColumn(u"Kopf");
  view.AddColumn(u"Text");
  cScriboListViewWriter writer;
  writer.SettusListView(&view);
  // doWrite runs on a worker thread; the writer records the lines at once but leaves the view
  // untouched until its own thread's loop runs.
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      cScriboParameter event(ScxLInfo, u"qel.worker", u"im Hintergrund");
      writer.doWrite(u"qel.worker", event, 45352.3125);
    }
  });
  worker.join();
  EXPECT_EQ(writer.ShownLines().size(), 3u);
  EXPECT_EQ(view.ItemCount(), 0);  // not touched from the worker
  // QTRY_COMPARE spins the event loop until the queued updates reach the view or the timeout
  // passes.
  QTRY_COMPARE(view.ItemCount(), 3);
  EXPECT_TRUE(view.IsSelected(2));
}

TEST(ListViewWriter, TheKindIsKnownToTheModulesRoot) {
  // The module's shared root knows the writer kind by the name "ListViewWriter", the name a
  // properties file uses for it.
  cScribo* root = cScribo::GetScribo();
  ASSERT_NE(root, nullptr);
  EXPECT_NE(dynamic_cast<cScriboListViewWriter*>(root->WriterPrototype(u"ListViewWriter")), nullptr);
}
