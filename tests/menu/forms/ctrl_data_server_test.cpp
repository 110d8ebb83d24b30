// The control data server: prefix search, base refusals, selection passed
// to the other controls, events of the server's end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboWriter.h"
#include "menu/forms/TCtrlDtaServer.h"

using platform::qt::TComponent;

namespace {

// A server over a list of texts.
class ListServer : public TCtrlDtaServer {
 public:
  explicit ListServer(std::vector<String> items) : items_(std::move(items)) {}
  int32_t DataItemCount() const override { return static_cast<int32_t>(items_.size()); }
  // at() throws on an index outside the items, so an over-long count from the server would show up
  // as an exception.
  String DataItem(int32_t Index) const override { return items_.at(static_cast<size_t>(Index)); }
  void SetItemIndex(int32_t Index) override { index_ = Index; }
  int32_t GetItemIndex() const override { return index_; }
  void Clear() override { items_.clear(); }
  void SetItem(int32_t Index, const String& Text) override {
    // Grows the list when the index lies past its end, which lets SaveStrList fill the server
    // after Clear.
    if (Index >= static_cast<int32_t>(items_.size())) items_.resize(static_cast<size_t>(Index) + 1);
    items_[static_cast<size_t>(Index)] = Text;
  }
  std::vector<String> items_;
  int32_t index_ = -1;
};

// Records the lines written to it.
class LineRecorder : public cScriboWriter {
 public:
  explicit LineRecorder(std::shared_ptr<std::vector<String>> sink)
      : cScriboWriter(u"FormsRecorder", u" - ", ScxLBBreak), sink_(std::move(sink)) {}
  void InternWrite(const String& Line) override { sink_->push_back(Line); }
  // The clone shares the sink, so lines written through any copy land in the test's vector.
  std::unique_ptr<cScriboWriter> doClone() const override { return std::make_unique<LineRecorder>(sink_); }
  String KindName() const override { return u"FormsRecorder"; }

 private:
  std::shared_ptr<std::vector<String>> sink_;
};

struct Event {
  std::string control;
  int32_t event;
  int32_t param;
  bool operator==(const Event&) const = default;
};

}  // namespace

TEST(CtrlDtaServer, IndexOfFindsTheFirstItemBeginningWithTheLowerCaseText) {
  ListServer server({u"xy", u"ABc", u"Abd", u"abe", u"ÄBf"});
  EXPECT_EQ(server.IndexOf(u"ab"), 1);
  // Items are lower-cased before the prefix comparison and the text is not, so upper-case text
  // never matches; "ÄBf" becomes "äbf", found by "äb".
  EXPECT_EQ(server.IndexOf(u"AB"), -1);  // items are lower-cased, the text is not
  EXPECT_EQ(server.IndexOf(u"abe"), 3);
  EXPECT_EQ(server.IndexOf(u"äb"), 4);
  EXPECT_EQ(server.IndexOf(u"abcd"), -1);  // longer than every item
  // The empty text is a prefix of every item and gives the first, 0.
  EXPECT_EQ(server.IndexOf(u""), 0);
}

TEST(CtrlDtaServer, TheBaseHasNoDataAndRefusesToChangeIt) {
  TCtrlDtaServer base;
  EXPECT_EQ(base.GetItemCount(), 0);
  EXPECT_EQ(base.ItemIndex(), -1);
  EXPECT_EQ(base.InternGetObject(0), nullptr);
  TStringList lines;
  lines.Add(u"a");
  try {
    base.SaveStrList(lines);
    FAIL() << "no exception";
  } catch (const TCtrlDtaSrvExp& e) {
    // SaveStrList fails at clearing, before any line is saved.
    EXPECT_EQ(e.Message(), u"TCtrlDtaServer->Cannot Clear Data");
  }
  try {
    base.SetItem(0, u"a");
    FAIL() << "no exception";
  } catch (const TCtrlDtaSrvExp& e) {
    EXPECT_EQ(e.Message(), u"TCtrlDtaServer->Cannot Save Data");
    EXPECT_STREQ(e.ClassName(), "TCtrlDtaSrvExp");
  }
}

TEST(CtrlDtaServer, EventsReplaceTheCountAndTextsAndTheListsRoundTrip) {
  ListServer server({u"eins", u"zwei", u"drei"});
  // The count event lowers 3 to 2, so only two lines are filled; the item event sees the default
  // text and wraps only index 1.
  server.GetCountEvent = [](TCtrlDtaServer*, int32_t& count) { count -= 1; };
  server.GetItemEvent = [](TCtrlDtaServer*, int32_t index, String& text, const String& def) {
    if (index == 1) text = u"<" + def + u">";
  };
  TStringList lines;
  lines.Add(u"stale");
  // The stale line is replaced, not kept.
  server.FillInStrList(lines);
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Strings(0), u"eins");
  EXPECT_EQ(lines.Strings(1), u"<zwei>");
  // With both events removed SaveStrList works on the plain data, and the three items become
  // exactly the two new lines.
  server.GetCountEvent = nullptr;
  server.GetItemEvent = nullptr;
  TStringList replacement;
  replacement.Add(u"a");
  replacement.Add(u"b");
  server.SaveStrList(replacement);
  EXPECT_EQ(server.items_, (std::vector<String>{u"a", u"b"}));
}

TEST(CtrlDtaServer, SelChangeTellsEveryOtherControlAndLogsTheIndexAtDebug) {
  auto lines = std::make_shared<std::vector<String>>();
  cScribo* root = cScribo::GetScribo();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->AddWriter(std::make_unique<LineRecorder>(lines)));
  // The category is set to debug, so SelChange's debug line reaches the recorder.
  root->tusDefineCategory(u"qel.qelctrlserver", u"FormsRecorder", ScxLDebug, false);

  std::vector<Event> events;
  auto server = std::make_unique<ListServer>(std::vector<String>{u"a", u"b", u"c", u"d"});
  TComponent one;
  TComponent two;
  auto three = std::make_unique<TComponent>();
  auto record = [&](const std::string& name) {
    // events is captured by reference and the name by value, so each returned function outlives
    // the call to record.
    return [&events, name](TCtrlDtaServer*, int32_t event, int32_t param) { events.push_back({name, event, param}); };
  };
  server->AddActionFunc(&one, record("one"));
  // A second function for the same control is ignored; the count stays 3.
  server->AddActionFunc(&one, record("one again"));  // registered once
  server->AddActionFunc(&two, record("two"));
  server->AddActionFunc(three.get(), record("three"));
  EXPECT_EQ(server->ControlCount(), 3);

  // The control that changed the selection is not told; the others get event 0 with the new index
  // 3.
  server->SelChange(&one, 3);
  EXPECT_EQ(server->ItemIndex(), 3);
  EXPECT_EQ(events, (std::vector<Event>{{"two", 0, 3}, {"three", 0, 3}}));
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_NE(lines->front().find(u"debug"), String::npos);
  EXPECT_NE(lines->front().find(u"SelChange (Idx=3)"), String::npos);

  events.clear();
  server->DelActionFunc(&two);
  // Removing two by hand and destroying three leave only one.
  three.reset();  // a freed control leaves the list by itself
  EXPECT_EQ(server->ControlCount(), 1);
  // With no sender every remaining control is told; kDtaSrvRefill arrives as event 2.
  server->NotifyControls(nullptr, kDtaSrvRefill, 0);
  EXPECT_EQ(events, (std::vector<Event>{{"one", 2, 0}}));

  events.clear();
  server->AddActionFunc(&two, record("two"));
  // Destroying the server tells each control still registered, here one and two again, with event
  // 1.
  server.reset();  // the server's end: every control hears event 1
  EXPECT_EQ(events, (std::vector<Event>{{"one", 1, 0}, {"two", 1, 0}}));
  root->tsaClear();
}
