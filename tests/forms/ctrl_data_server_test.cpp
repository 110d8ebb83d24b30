// The control data server: prefix search, base refusals, selection passed
// to the other controls, events of the server's end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/TCtrlDtaServer.h"
#include "tests/menu/checks/support/log_lines.h"
#include "tests/forms/support/forms_test_support.h"

using platform::qt::TComponent;

namespace {

// One notification as the recording callback stores it: the name given to `record`, the event code
// and its parameter; the defaulted `==` lets a whole vector of them be compared with `EXPECT_EQ`.
struct Event {
  std::string control;
  int32_t event;
  int32_t param;
  bool operator==(const Event&) const = default;
};

}  // namespace

// The search compares each item lower-cased with the text as given, so "ab" first meets "ABc" at 1
// and never reaches "Abd". "AB" matches nothing, and "äb" reaches "ÄBf", so the lower-casing
// covers umlauts too. The empty text is a prefix of every item, which gives 0.
TEST(CtrlDtaServer, IndexOfFindsTheFirstItemBeginningWithTheLowerCaseText) {
  formstest::ListServer server({u"xy", u"ABc", u"Abd", u"abe", u"ÄBf"});
  EXPECT_EQ(server.IndexOf(u"ab"), 1);
  EXPECT_EQ(server.IndexOf(u"AB"), -1);  // items are lower-cased, the text is not
  EXPECT_EQ(server.IndexOf(u"abe"), 3);
  EXPECT_EQ(server.IndexOf(u"äb"), 4);
  EXPECT_EQ(server.IndexOf(u"abcd"), -1);  // longer than every item
  EXPECT_EQ(server.IndexOf(u""), 0);
}

// A plain server holds nothing: no items, no selection (-1) and no objects. Each writing call
// throws `TCtrlDtaSrvExp`, and the two calls carry different messages: saving a whole list reports
// clearing, setting one item reports saving.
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
  // With three items the count event lowers 3 to 2, so only two lines are filled. The item event
  // rewrites only index 1, using the default text it is handed.
  formstest::ListServer server({u"eins", u"zwei", u"drei"});
  server.GetCountEvent = [](TCtrlDtaServer*, int32_t& count) { count -= 1; };
  server.GetItemEvent = [](TCtrlDtaServer*, int32_t index, String& text, const String& def) {
    if (index == 1) text = u"<" + def + u">";
  };
  TStringList lines;
  lines.Add(u"stale");
  // The "stale" line is gone afterwards (count 2), so filling replaces the list instead of
  // appending to it.
  server.FillInStrList(lines);
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Strings(0), u"eins");
  EXPECT_EQ(lines.Strings(1), u"<zwei>");
  // The events are cleared before saving so that they cannot alter what `items_` is compared with.
  server.GetCountEvent = nullptr;
  server.GetItemEvent = nullptr;
  TStringList replacement;
  replacement.Add(u"a");
  replacement.Add(u"b");
  server.SaveStrList(replacement);
  EXPECT_EQ(server.items_, (std::vector<String>{u"a", u"b"}));
}

TEST(CtrlDtaServer, SelChangeTellsEveryOtherControlAndLogsTheIndexAtDebug) {
  // Captures what the logger of that category writes during this test; the one line checked at 101
  // is the `SelChange` record.
  menutest::LogLines log(u"qel.qelctrlserver");
  const std::vector<String>* lines = &log.lines();

  std::vector<Event> events;
  auto server = std::make_unique<formstest::ListServer>(std::vector<String>{u"a", u"b", u"c", u"d"});
  TComponent one;
  TComponent two;
  auto three = std::make_unique<TComponent>();
  // Each call builds a callback that keeps its own copy of the name but shares the one `events`
  // vector by reference.
  auto record = [&](const std::string& name) {
    return [&events, name](TCtrlDtaServer*, int32_t event, int32_t param) { events.push_back({name, event, param}); };
  };
  server->AddActionFunc(&one, record("one"));
  // A second registration for the same control is dropped: the count stays 3, and only "one",
  // never "one again", is heard later.
  server->AddActionFunc(&one, record("one again"));  // registered once
  server->AddActionFunc(&two, record("two"));
  server->AddActionFunc(three.get(), record("three"));
  EXPECT_EQ(server->ControlCount(), 3);

  // The sender is skipped. Every other control gets event 0 with the new index 3 as parameter, in
  // order of registration.
  server->SelChange(&one, 3);
  EXPECT_EQ(server->ItemIndex(), 3);
  EXPECT_EQ(events, (std::vector<Event>{{"two", 0, 3}, {"three", 0, 3}}));
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_NE(lines->front().find(u"debug"), String::npos);
  EXPECT_NE(lines->front().find(u"SelChange (Idx=3)"), String::npos);

  events.clear();
  server->DelActionFunc(&two);
  // Destroying the component removes it from the server without a `DelActionFunc` call, so with
  // "two" removed only "one" is left.
  three.reset();  // a freed control leaves the list by itself
  EXPECT_EQ(server->ControlCount(), 1);
  // A null sender excludes nobody. `kDtaSrvRefill` arrives as event 2 with the parameter passed
  // through.
  server->NotifyControls(nullptr, kDtaSrvRefill, 0);
  EXPECT_EQ(events, (std::vector<Event>{{"one", 2, 0}}));

  events.clear();
  server->AddActionFunc(&two, record("two"));
  // "two" was registered again after "one", so destruction calls them in that order, each with
  // event 1 and parameter 0.
  server.reset();  // the server's end: every control hears event 1
  EXPECT_EQ(events, (std::vector<Event>{{"one", 1, 0}, {"two", 1, 0}}));
}
