// The framework's data sources and links over the in-memory dataset: what a
// link hears, a link that wants more buffers and its window, disabled
// controls, the master link, circular links, and the application's
// exception handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/framework/ApplicationException.h"
#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TDataSource.h"
#include "tests/dataset/support/memory_dataset.h"
#include "tests/testsupport/message_box_recorder.h"

namespace {

using qeltest::MemoryDataSet;

std::vector<TFieldDef> Defs() { return {{u"NR", ftInteger, 0, false}, {u"NAME", ftString, 10, false}}; }

void Fill(MemoryDataSet& ds, int count) {
  for (int i = 1; i <= count; ++i) ds.AddRow({i, String(u"N")});
}

class RecordingLink : public TDataLink {
 public:
  std::vector<std::string> heard;

 protected:
  void ActiveChanged() override { heard.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { heard.push_back("changed"); }
  void DataSetScrolled(int32_t Distance) override { heard.push_back("scrolled " + std::to_string(Distance)); }
  void RecordChanged(TField* Field) override {
    heard.push_back(Field != nullptr ? "record " + std::string(Field->FieldName().begin(), Field->FieldName().end())
                                     : "record");
  }
  void EditingChanged() override { heard.push_back(Editing() ? "editing" : "not editing"); }
  void UpdateData() override { heard.push_back("update"); }
  void CheckBrowseMode() override { heard.push_back("check"); }
};

TEST(DataLinks, WhatALinkHears) {
  MemoryDataSet ds(Defs());
  Fill(ds, 3);
  TDataSource source(&ds);
  RecordingLink link;
  link.SetDataSource(&source);
  EXPECT_FALSE(link.Active());
  ds.Open();
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.heard, (std::vector<std::string>{"active"}));
  link.heard.clear();
  ds.Next();
  EXPECT_EQ(link.heard, (std::vector<std::string>{"check", "scrolled 1"}));
  link.heard.clear();
  ds.Edit();
  ds.FieldByName(u"NAME")->SetAsString(u"x");
  ds.Post();
  EXPECT_EQ(link.heard, (std::vector<std::string>{"check", "editing", "record", "record NAME", "update", "check",
                                                  "not editing", "changed"}));
  link.heard.clear();
  ds.Close();
  EXPECT_EQ(link.heard, (std::vector<std::string>{"inactive"}));
}

TEST(DataLinks, ALinkWantingMoreBuffersSeesAWindow) {
  MemoryDataSet ds(Defs());
  Fill(ds, 10);
  TDataSource source(&ds);
  RecordingLink grid;
  grid.SetDataSource(&source);
  grid.SetBufferCount(4);
  ds.Open();
  EXPECT_EQ(ds.BufferCount(), 4);
  EXPECT_EQ(grid.RecordCount(), 4);
  EXPECT_EQ(grid.ActiveRecord(), 0);
  ds.MoveBy(3);
  EXPECT_EQ(grid.ActiveRecord(), 3);
  grid.heard.clear();
  ds.Next();  // the ring scrolls by one row under the window
  EXPECT_EQ(grid.heard.back(), "scrolled 1");
  EXPECT_EQ(grid.ActiveRecord(), 3);
  // Reading another row of the window through the link.
  grid.SetActiveRecord(0);
  EXPECT_EQ(ds.FieldByName(u"NR")->AsInteger(), 2);
  grid.SetActiveRecord(3);
  EXPECT_EQ(ds.FieldByName(u"NR")->AsInteger(), 5);
  // Without the link the dataset goes back to its own count.
  grid.SetDataSource(nullptr);
  EXPECT_EQ(ds.BufferCount(), 1);
  EXPECT_EQ(ds.FieldByName(u"NR")->AsInteger(), 5);
}

TEST(DataLinks, DisabledControlsHearNothingUntilEnabled) {
  MemoryDataSet ds(Defs());
  Fill(ds, 5);
  ds.Open();
  TDataSource source(&ds);
  int dataChanges = 0;
  source.OnDataChange = [&](TDataSource&, TField*) { ++dataChanges; };
  ds.DisableControls();
  ds.DisableControls();
  ds.Next();
  ds.Next();
  ds.EnableControls();
  EXPECT_EQ(dataChanges, 0);
  ds.EnableControls();
  EXPECT_EQ(dataChanges, 1);
  source.SetEnabled(false);
  EXPECT_EQ(source.State(), dsInactive);
  ds.Next();
  EXPECT_EQ(dataChanges, 1);
}

// A dataset that follows a master source (as keyed datasets do).
class DetailDataSet : public MemoryDataSet {
 public:
  using MemoryDataSet::MemoryDataSet;
  TDataSource* master = nullptr;
  TDataSource* GetDataSource() override { return master; }
};

TEST(DataLinks, MasterLinkFollowsTheMastersRecordAndFields) {
  MemoryDataSet master(Defs());
  Fill(master, 3);
  DetailDataSet detail(Defs());
  Fill(detail, 2);
  TDataSource source(&master);
  TMasterDataLink link(&detail);
  std::vector<int> changes;
  int disables = 0;
  link.OnMasterChange = [&](TMasterDataLink& l) { changes.push_back(l.Fields().at(0)->AsInteger()); };
  link.OnMasterDisable = [&](TMasterDataLink&) { ++disables; };
  link.SetFieldNames(u"NR");
  link.SetDataSource(&source);
  detail.Open();
  master.Open();  // the link becomes active: a change
  master.Next();
  master.Edit();                                        // the record changes: a change
  master.FieldByName(u"NAME")->SetAsString(u"other");  // not a link field: nothing
  master.FieldByName(u"NR")->SetAsInteger(20);          // a link field: a change
  master.Cancel();
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 2, 20, 2}));
  ASSERT_EQ(link.Fields().size(), 1u);
  // An edited detail is posted before the master moves.
  detail.Edit();
  detail.FieldByName(u"NAME")->SetAsString(u"posted");
  master.Next();
  EXPECT_EQ(detail.State(), dsBrowse);
  EXPECT_EQ(std::get<String>(detail.RowValue(0, 1)), u"posted");
  master.Close();
  EXPECT_EQ(disables, 1);
  EXPECT_TRUE(link.Fields().empty());
}

TEST(DataLinks, CircularLinksAreRefused) {
  DetailDataSet a(Defs());
  DetailDataSet b(Defs());
  TDataSource sourceOfA(&a);
  b.master = &sourceOfA;  // b follows a
  TDataSource sourceOfB(&b);
  // b may follow a's source; a must not follow b's (a ring).
  EXPECT_FALSE(b.IsLinkedTo(&sourceOfA));
  EXPECT_TRUE(a.IsLinkedTo(&sourceOfB));
  // A source cannot take a dataset that follows it.
  TDataSource other;
  b.master = &other;
  try {
    other.SetDataSet(&b);
    FAIL() << "accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), SCircularDataLink);
  }
  b.master = nullptr;
}

TEST(DataLinks, ADatasetGoneBeforeItsSource) {
  TDataSource source;
  RecordingLink link;
  link.SetDataSource(&source);
  {
    MemoryDataSet ds(Defs());
    source.SetDataSet(&ds);
    ds.Open();
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
}

TEST(ApplicationExceptions, DefaultShowsABoxAndAHandlerReplacesIt) {
  qeltest::ScopedMessageBoxRecorder boxes;
  HandleApplicationException(EDatabaseError(u"kaputt"));
  HandleApplicationException(EAbort());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, u"kaputt");

  std::vector<std::string> seen;
  TApplicationExceptionHandler previous =
      SetApplicationExceptionHandler([&](const std::exception& e) { seen.push_back(e.what()); });
  HandleApplicationException(EDatabaseError(u"leise"));
  EXPECT_EQ(seen, (std::vector<std::string>{"leise"}));
  // A handler that raises is not let through.
  SetApplicationExceptionHandler([](const std::exception&) { throw std::runtime_error("again"); });
  EXPECT_NO_THROW(HandleApplicationException(EDatabaseError(u"x")));
  SetApplicationExceptionHandler(previous);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace
