// The framework's states and events over the in-memory dataset: what each
// operation does in each state (a table), the order of the events, the
// error handlers of Edit, Post and Delete, and temporary states.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dataset/framework/EDatabaseError.h"
#include "dataset/framework/TDataSource.h"
#include "tests/dataset/support/memory_dataset.h"

namespace {

using qeltest::MemoryDataSet;

// NR holds the record id and NAME a short text; RowValue column 0 is NR and column 1 is NAME, in
// this order.
std::vector<TFieldDef> Defs() { return {{u"NR", ftInteger, 0, false}, {u"NAME", ftString, 10, false}}; }

// Five rows with the ids 1..5 and the names "N1".."N5"; i stays below 10, so u'0' + i is always a
// single digit.
void Fill(MemoryDataSet& ds) {
  for (int i = 1; i <= 5; ++i) ds.AddRow({i, String(u"N") + static_cast<char16_t>(u'0' + i)});
}

// ---- Operation by state ----

enum class Start { Inactive, Browse, EditClean, EditDirty, InsertClean, InsertDirty };
// Both Name tables below are indexed by these enumerators' values, so a new enumerator needs its
// name at the same position in the matching table, or Name reads past the array.
enum class Op { Edit, Insert, Append, Post, Cancel, Delete, Next, Refresh, CheckBrowseMode };

// Gives the text for SCOPED_TRACE, so a failing table row shows its start state and operation.
const char* Name(Start s) {
  const char* names[] = {"Inactive", "Browse", "EditClean", "EditDirty", "InsertClean", "InsertDirty"};
  return names[static_cast<int>(s)];
}
const char* Name(Op o) {
  const char* names[] = {"Edit", "Insert", "Append", "Post", "Cancel", "Delete", "Next", "Refresh", "CheckBrowseMode"};
  return names[static_cast<int>(o)];
}

// Expected result of one table row. The state is compared only when the operation did not raise,
// while the row count and editKept are checked in every case, so a raising operation must also
// leave the records untouched.
struct Outcome {
  bool raises;              // an EDatabaseError
  TDataSetState state;      // the state afterwards (when it does not raise)
  int rows;                 // records afterwards (5 before)
  bool editKept;            // record 3's NAME is "X" afterwards (an edit was posted)
};

struct Case {
  Start start;
  Op op;
  Outcome outcome;
};

// Record 3 is the active record in every start state (an insert goes before
// it). EditDirty set record 3's NAME to "X"; InsertDirty set the new
// record's NR to 9.
const Case kCases[] = {
    // From a closed dataset every change and move raises; Cancel does nothing.
    {Start::Inactive, Op::Edit, {true, dsInactive, 5, false}},
    {Start::Inactive, Op::Insert, {true, dsInactive, 5, false}},
    {Start::Inactive, Op::Post, {true, dsInactive, 5, false}},
    {Start::Inactive, Op::Cancel, {false, dsInactive, 5, false}},
    {Start::Inactive, Op::Delete, {true, dsInactive, 5, false}},
    {Start::Inactive, Op::Next, {true, dsInactive, 5, false}},
    // Browsing.
    {Start::Browse, Op::Edit, {false, dsEdit, 5, false}},
    {Start::Browse, Op::Insert, {false, dsInsert, 5, false}},
    {Start::Browse, Op::Append, {false, dsInsert, 5, false}},
    {Start::Browse, Op::Post, {true, dsBrowse, 5, false}},
    {Start::Browse, Op::Cancel, {false, dsBrowse, 5, false}},
    {Start::Browse, Op::Delete, {false, dsBrowse, 4, false}},
    {Start::Browse, Op::Next, {false, dsBrowse, 5, false}},
    {Start::Browse, Op::Refresh, {false, dsBrowse, 5, false}},
    // Editing: leaving posts a modified record and cancels an unmodified
    // one; Delete deletes the record being edited.
    {Start::EditClean, Op::Edit, {false, dsEdit, 5, false}},
    {Start::EditClean, Op::Insert, {false, dsInsert, 5, false}},
    {Start::EditClean, Op::Post, {false, dsBrowse, 5, false}},
    {Start::EditClean, Op::Cancel, {false, dsBrowse, 5, false}},
    {Start::EditClean, Op::Delete, {false, dsBrowse, 4, false}},
    {Start::EditClean, Op::Next, {false, dsBrowse, 5, false}},
    {Start::EditClean, Op::CheckBrowseMode, {false, dsBrowse, 5, false}},
    {Start::EditDirty, Op::Edit, {false, dsEdit, 5, false}},
    {Start::EditDirty, Op::Insert, {false, dsInsert, 5, true}},
    {Start::EditDirty, Op::Append, {false, dsInsert, 5, true}},
    {Start::EditDirty, Op::Post, {false, dsBrowse, 5, true}},
    {Start::EditDirty, Op::Cancel, {false, dsBrowse, 5, false}},
    {Start::EditDirty, Op::Delete, {false, dsBrowse, 4, false}},
    {Start::EditDirty, Op::Next, {false, dsBrowse, 5, true}},
    {Start::EditDirty, Op::Refresh, {false, dsBrowse, 5, true}},
    {Start::EditDirty, Op::CheckBrowseMode, {false, dsBrowse, 5, true}},
    // Inserting: Post writes even an unmodified new record, Delete cancels.
    {Start::InsertClean, Op::Edit, {false, dsInsert, 5, false}},
    {Start::InsertClean, Op::Insert, {false, dsInsert, 5, false}},
    {Start::InsertClean, Op::Post, {false, dsBrowse, 6, false}},
    {Start::InsertClean, Op::Cancel, {false, dsBrowse, 5, false}},
    {Start::InsertClean, Op::Delete, {false, dsBrowse, 5, false}},
    {Start::InsertClean, Op::Next, {false, dsBrowse, 5, false}},
    {Start::InsertDirty, Op::Insert, {false, dsInsert, 6, false}},
    {Start::InsertDirty, Op::Post, {false, dsBrowse, 6, false}},
    {Start::InsertDirty, Op::Cancel, {false, dsBrowse, 5, false}},
    {Start::InsertDirty, Op::Delete, {false, dsBrowse, 5, false}},
    {Start::InsertDirty, Op::Next, {false, dsBrowse, 6, false}},
    {Start::InsertDirty, Op::CheckBrowseMode, {false, dsBrowse, 6, false}},
};

// Every start state except Inactive opens the dataset and moves from record 1 by two, so record 3
// is active. The dirty states then change one field after entering edit or insert mode, which is
// what makes leaving them post rather than cancel.
void Prepare(MemoryDataSet& ds, Start start) {
  if (start == Start::Inactive) return;
  ds.Open();
  ds.MoveBy(2);
  switch (start) {
    case Start::EditClean: ds.Edit(); break;
    case Start::EditDirty:
      ds.Edit();
      ds.FieldByName(u"NAME")->SetAsString(u"X");
      break;
    case Start::InsertClean: ds.Insert(); break;
    case Start::InsertDirty:
      ds.Insert();
      ds.FieldByName(u"NR")->SetAsInteger(9);
      break;
    default: break;
  }
}

// Runs exactly one call; an exception leaves it unchanged for the caller, which catches only
// EDatabaseError.
void RunOp(MemoryDataSet& ds, Op op) {
  switch (op) {
    case Op::Edit: ds.Edit(); break;
    case Op::Insert: ds.Insert(); break;
    case Op::Append: ds.Append(); break;
    case Op::Post: ds.Post(); break;
    case Op::Cancel: ds.Cancel(); break;
    case Op::Delete: ds.Delete(); break;
    case Op::Next: ds.Next(); break;
    case Op::Refresh: ds.Refresh(); break;
    case Op::CheckBrowseMode: ds.CheckBrowseMode(); break;
  }
}

// Each row gets a fresh dataset so no row sees the effects of another. Any exception other than
// EDatabaseError escapes the try and fails the whole test.
TEST(DataSetStates, OperationByState) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(Name(c.start)) + " " + Name(c.op));
    MemoryDataSet ds(Defs());
    Fill(ds);
    Prepare(ds, c.start);
    bool raised = false;
    try {
      RunOp(ds, c.op);
    } catch (const EDatabaseError&) {
      raised = true;
    }
    EXPECT_EQ(raised, c.outcome.raises);
    // After a raise the table still holds a state, but it is not compared.
    if (!raised) {
      EXPECT_EQ(ds.State(), c.outcome.state);
    }
    // For example, EditClean Delete expects 4 rows, and InsertDirty Next expects 6 because the
    // move posts the new record with NR 9.
    EXPECT_EQ(ds.RowCount(), c.outcome.rows);
    // Record 3 (id 3) holds "X" only when the edit was posted.
    for (int r = 0; r < ds.RowCount(); ++r)
      if (ds.RowId(r) == 3) {
        // The check runs only if record 3 still exists: in the Delete rows from an edit state,
        // record 3 is the one deleted, so editKept is never compared there. A posted insert adds
        // id 9, which this loop skips.
        EXPECT_EQ(std::get<String>(ds.RowValue(r, 1)) == u"X", c.outcome.editKept);
      }
  }
}

// Read-only is set before Open; each change raises, the state stays dsBrowse, and the fields
// report that they cannot be modified.
TEST(DataSetStates, ReadOnlyDatasetRefusesChanges) {
  MemoryDataSet ds(Defs());
  Fill(ds);
  ds.SetReadOnly(true);
  ds.Open();
  EXPECT_THROW(ds.Edit(), EDatabaseError);
  EXPECT_THROW(ds.Insert(), EDatabaseError);
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_FALSE(ds.FieldByName(u"NR")->CanModify());
}

// A field write outside edit and insert mode raises, and the message is exactly the SNotEditing
// text.
TEST(DataSetStates, FieldsRefuseWritesWhileBrowsing) {
  MemoryDataSet ds(Defs());
  Fill(ds);
  ds.Open();
  try {
    ds.FieldByName(u"NR")->SetAsInteger(7);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), SNotEditing);
  }
}

// ---- Events ----

class Events : public ::testing::Test {
 protected:
  // Three buffers, and every event hooked before Open, so the open's own events are recorded too.
  void SetUp() override {
    Fill(ds_);
    ds_.SetBufferCount(3);
    Hook(ds_.BeforeOpen, "BeforeOpen");
    Hook(ds_.AfterOpen, "AfterOpen");
    Hook(ds_.BeforeClose, "BeforeClose");
    Hook(ds_.AfterClose, "AfterClose");
    Hook(ds_.BeforeInsert, "BeforeInsert");
    Hook(ds_.AfterInsert, "AfterInsert");
    Hook(ds_.BeforeEdit, "BeforeEdit");
    Hook(ds_.AfterEdit, "AfterEdit");
    Hook(ds_.BeforePost, "BeforePost");
    Hook(ds_.AfterPost, "AfterPost");
    Hook(ds_.BeforeCancel, "BeforeCancel");
    Hook(ds_.AfterCancel, "AfterCancel");
    Hook(ds_.BeforeDelete, "BeforeDelete");
    Hook(ds_.AfterDelete, "AfterDelete");
    Hook(ds_.BeforeScroll, "BeforeScroll");
    Hook(ds_.AfterScroll, "AfterScroll");
    Hook(ds_.BeforeRefresh, "BeforeRefresh");
    Hook(ds_.AfterRefresh, "AfterRefresh");
    Hook(ds_.OnNewRecord, "OnNewRecord");
  }
  void Hook(TDataSet::TDataSetNotifyEvent& event, const std::string& name) {
    // The "/insert" suffix records the state at the moment each event fires. In the tests below,
    // BeforeInsert carries no suffix and OnNewRecord does, which shows where Insert switches the
    // state.
    event = [this, name](TDataSet& ds) { events_.push_back(name + (ds.State() == dsInsert ? "/insert" : "")); };
  }
  // The events of one step (and the protocol calls that change records).
  std::vector<std::string> Step(const std::function<void()>& step) {
    // Both logs are cleared, so only this step's events and calls count. The journal is filtered
    // to the calls that change records (prefixes Post, Delete, Edit and the exact Cancel and
    // Refresh). These are appended after all events in parentheses, so the order between an event
    // and a protocol call is not checked.
    events_.clear();
    ds_.ClearJournal();
    step();
    std::vector<std::string> all = events_;
    for (const std::string& call : ds_.journal)
      if (call.rfind("Post", 0) == 0 || call.rfind("Delete", 0) == 0 || call.rfind("Edit", 0) == 0 ||
          call == "Cancel" || call == "Refresh")
        all.push_back("(" + call + ")");
    return all;
  }

  MemoryDataSet ds_{Defs()};
  std::vector<std::string> events_;
};

TEST_F(Events, InTheFrameworksOrder) {
  using V = std::vector<std::string>;
  // AfterScroll follows AfterOpen because the dataset has records; the empty case below has none.
  EXPECT_EQ(Step([&] { ds_.Open(); }), (V{"BeforeOpen", "AfterOpen", "AfterScroll"}));
  EXPECT_EQ(Step([&] { ds_.Next(); }), (V{"BeforeScroll", "AfterScroll"}));
  // After one Next, record 2 is active, so the journal shows "Edit 2".
  EXPECT_EQ(Step([&] { ds_.Edit(); }), (V{"BeforeEdit", "AfterEdit", "(Edit 2)"}));
  ds_.FieldByName(u"NAME")->SetAsString(u"ZWEI");
  EXPECT_EQ(Step([&] { ds_.Post(); }), (V{"BeforePost", "AfterPost", "(Post edit 2)"}));
  // BeforeScroll still fires in dsBrowse. The state switches before OnNewRecord, so OnNewRecord,
  // AfterInsert and AfterScroll all see dsInsert.
  EXPECT_EQ(Step([&] { ds_.Insert(); }),
            (V{"BeforeInsert", "BeforeScroll", "OnNewRecord/insert", "AfterInsert/insert", "AfterScroll/insert"}));
  // BeforeCancel and BeforeScroll still see dsInsert; AfterCancel and AfterScroll fire after the
  // return to dsBrowse.
  EXPECT_EQ(Step([&] { ds_.Cancel(); }),
            (V{"BeforeCancel/insert", "BeforeScroll/insert", "AfterCancel", "AfterScroll", "(Cancel)"}));
  EXPECT_EQ(Step([&] { ds_.Append(); }),
            (V{"BeforeInsert", "BeforeScroll", "OnNewRecord/insert", "AfterInsert/insert", "AfterScroll/insert"}));
  ds_.FieldByName(u"NR")->SetAsInteger(6);
  // An insert is journalled as "Post insert" without an id; AfterPost already sees dsBrowse.
  EXPECT_EQ(Step([&] { ds_.Post(); }), (V{"BeforePost/insert", "AfterPost", "(Post insert)"}));
  // The appended record 6 is active and is the one deleted; "Post edit 5" further down shows
  // record 5 is active afterwards.
  EXPECT_EQ(Step([&] { ds_.Delete(); }),
            (V{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll", "(Delete 6)"}));
  EXPECT_EQ(Step([&] { ds_.Refresh(); }), (V{"BeforeRefresh", "AfterRefresh", "(Refresh)"}));
  // A move from a modified record posts it first.
  ds_.Edit();
  ds_.FieldByName(u"NAME")->SetAsString(u"Y");
  // The modified record is posted, with BeforePost and AfterPost, before the scroll events of the
  // move.
  EXPECT_EQ(Step([&] { ds_.Prior(); }), (V{"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll", "(Post edit 5)"}));
  // Closing fires no scroll or cancel events here, because the dataset is in dsBrowse.
  EXPECT_EQ(Step([&] { ds_.Close(); }), (V{"BeforeClose", "AfterClose"}));
}

// Uses its own dataset with no rows instead of the fixture's, so only AfterOpen fires.
TEST_F(Events, AnEmptyDatasetOpensWithoutAfterScroll) {
  MemoryDataSet empty(Defs());
  std::vector<std::string> seen;
  empty.AfterOpen = [&](TDataSet&) { seen.push_back("AfterOpen"); };
  empty.AfterScroll = [&](TDataSet&) { seen.push_back("AfterScroll"); };
  empty.Open();
  EXPECT_EQ(seen, (std::vector<std::string>{"AfterOpen"}));
}

// BeforePost raising aborts the post. The dataset stays in dsEdit with the typed value, so after
// the handler is removed the same edit can be posted to row 0, which is record 1, active since the
// open.
TEST_F(Events, AnExceptionInBeforePostKeepsTheEdit) {
  ds_.Open();
  ds_.Edit();
  ds_.FieldByName(u"NAME")->SetAsString(u"Q");
  ds_.BeforePost = [](TDataSet&) { DatabaseError(u"nicht jetzt"); };
  EXPECT_THROW(ds_.Post(), EDatabaseError);
  EXPECT_EQ(ds_.State(), dsEdit);
  EXPECT_EQ(ds_.FieldByName(u"NAME")->AsString(), u"Q");
  ds_.BeforePost = nullptr;
  ds_.Post();
  EXPECT_EQ(std::get<String>(ds_.RowValue(0, 1)), u"Q");
}

// ---- Error handlers ----

TEST(DataSetErrorHandlers, RetryAbortAndFail) {
  MemoryDataSet ds(Defs());
  Fill(ds);
  ds.Open();

  // Retry: the operation runs again (and succeeds the second time).
  int calls = 0;
  // The handler asks for a retry. With one post set to fail, calls == 1 shows it ran once, and the
  // second attempt wrote the value.
  ds.OnPostError = [&](TDataSet&, const std::exception&, TDataAction& action) {
    ++calls;
    action = daRetry;
  };
  ds.Edit();
  ds.FieldByName(u"NAME")->SetAsString(u"R");
  ds.failPosts = 1;
  ds.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(std::get<String>(ds.RowValue(0, 1)), u"R");

  // Abort: the silent exception, the edit stays.
  ds.OnEditError = [](TDataSet&, const std::exception&, TDataAction& action) { action = daAbort; };
  ds.failEdits = 1;
  EXPECT_THROW(ds.Edit(), EAbort);
  EXPECT_EQ(ds.State(), dsBrowse);

  // Fail (the default): the exception itself.
  ds.failDeletes = 1;
  // No OnDeleteError handler is set, so the EDatabaseError itself arrives, and no row is removed.
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_EQ(ds.RowCount(), 5);
}

// ---- Temporary states ----

TEST(DataSetStates, TemporaryStatesSendNoEvents) {
  MemoryDataSet ds(Defs());
  Fill(ds);
  ds.Open();
  int stateChanges = 0;  // before the source, whose end still reports a change
  // The source is attached after the open, so the open itself is not counted.
  TDataSource source(&ds);
  source.OnStateChange = [&](TDataSource&) { ++stateChanges; };
  {
    // While the scope lives, the state is dsFilter and the controls are disabled; its destructor
    // restores the saved dsBrowse. Neither entering nor leaving counts as a change, while the
    // first real change, Edit, counts once.
    TempStateScope scope(ds, dsFilter);
    EXPECT_EQ(ds.State(), dsFilter);
    EXPECT_EQ(scope.Saved(), dsBrowse);
    EXPECT_TRUE(ds.ControlsDisabled());
  }
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_FALSE(ds.ControlsDisabled());
  EXPECT_EQ(stateChanges, 0);
  ds.Edit();
  EXPECT_EQ(stateChanges, 1);
  EXPECT_EQ(source.State(), dsEdit);
}

}  // namespace
