// The mail filter's timing, limits and failures, with a fake clock and a
// fake transport.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboEMailFilter.h"
#include "support/scribo_probe.h"
#include "tests/testsupport/temp_dir.h"

using qeltest::BoxRecorder;
using qeltest::MapConfig;
using qeltest::RecordingWriter;
using qeltest::U8;

namespace {

// One successful call of the fake transport, with the settings and body it was given.
struct SentMail {
  cScriboMailSettings settings;
  String body;
};

// The transport installed in SetUp counts attempts, can be made to fail or to log during a send,
// and records each success in sent_; Configure builds a fresh configuration for each test.
class MailFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = qeltest::MakeRoot(dir_.path(), "menu");
    clock_.Attach(*root_);
    for (const char16_t* name : {u"W1", u"W2", u"W3"}) root_->AddWriter(std::make_unique<RecordingWriter>(name));
    // Every filter the configuration clones from the prototype sends here.
    auto* prototype = static_cast<cScriboEMailFilter*>(root_->FilterPrototype(u"MailFilter"));
    // The lambda holds this, so it must not outlive the fixture; TearDown frees the root first for
    // that reason.
    prototype->SetTransport([this](cScribo* root, const cScriboMailSettings& settings, const String& body) {
      ++attempts_;
      if (on_send_) on_send_(root);
      // The filter is expected to show this message in its error box, which the back-off test
      // counts.
      if (fail_) throw std::runtime_error("connection refused");
      sent_.push_back({settings, body});
    });
  }

  // The root goes first: its filters may still send into sent_.
  void TearDown() override { root_.reset(); }

  // tsaClear drops every writer but the built-in ones and every category, and frees the old
  // filter, which sends its pending lines; so W1 to W3 and the two non-additive categories are set
  // up again before the configuration is applied.
  void Configure(std::initializer_list<std::pair<std::u16string, std::u16string>> extra) {
    MapConfig config(extra);
    root_->tsaClear();
    for (const char16_t* name : {u"W1", u"W2", u"W3"}) root_->AddWriter(std::make_unique<RecordingWriter>(name));
    root_->tusDefineCategory(u"root", u"W3", ScxLDebug, false);
    root_->tusDefineCategory(u"qel", u"W1", ScxLDebug, false);
    root_->tusApplyConfiguration(config);
    filter_ = static_cast<cScriboEMailFilter*>(root_->Filters().Find(u"M"));
    ASSERT_NE(filter_, nullptr);
  }

  // Moves the clock in steps of 100 ms, polling the timers as log calls do.
  void Run(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 100) {
      clock_.Advance(100);
      root_->ProcessTimers();
    }
  }

  // at() throws on a mail that was never sent, so a wrong count fails the test instead of reading
  // past the end.
  std::vector<std::string> BodyLines(size_t mail) {
    std::vector<std::string> out;
    for (const String& line : SplitLines(sent_.at(mail).body)) out.push_back(U8(line));
    return out;
  }

  qeltest::TempDir dir_;
  qeltest::FakeClock clock_;
  std::unique_ptr<cScribo> root_;
  cScriboEMailFilter* filter_ = nullptr;
  std::vector<SentMail> sent_;
  // Counts failed and successful calls alike, while sent_ holds only successes.
  int attempts_ = 0;
  bool fail_ = false;
  // Runs inside the transport, before the outcome, to log while the filter is sending.
  std::function<void(cScribo*)> on_send_;
};

}  // namespace

TEST_F(MailFilterTest, ThreeEventsWithinTwoSecondsGiveOneMailAfterTheQuietInterval) {
  Configure({{u"filter.M", u"MailFilter"},
             {u"filter.M.level", u"error"},
             {u"filter.M.mailreceiver", u"admin@example.org"},
             {u"filter.M.mailsender", u"menu@example.org"},
             {u"filter.M.mailserver", u"mail.example.org"}});
  cScriboLogger* log = root_->GetLogger(u"qel.install");
  log->error(u"first");
  Run(800);
  log->error(u"second");
  log->info(u"below the threshold");
  // The third event comes at 1900 ms, past the next second, hence its later stamp.
  Run(1100);
  log->fatal(u"third");
  // Ticks every 1000 ms from the last event; a tick sends once more than
  // 5000 ms have passed: at 6000 ms after the last event.
  Run(5900);
  EXPECT_TRUE(sent_.empty());
  Run(100);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(BodyLines(0), (std::vector<std::string>{"01.03.2024 08:15:00 qel.install - error - first",
                                                     "01.03.2024 08:15:00 qel.install - error - second",
                                                     "01.03.2024 08:15:01 qel.install - fatal - third"}));
  EXPECT_EQ(sent_[0].settings.Receiver, u"admin@example.org");
  EXPECT_EQ(sent_[0].settings.Subject, u"menu");  // the program's file name by default
  EXPECT_TRUE(filter_->Lines().empty());
  // A send with nothing left stops the timer, so the 20000 ms below bring no second mail.
  EXPECT_FALSE(filter_->TimerEnabled());
  Run(20000);
  EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(MailFilterTest, RepeatsAreCollectedOnce) {
  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.level", u"debug"}});
  // One event reaching three writers is one line.
  root_->tusDefineCategory(u"qel", u"W1", ScxLDebug, true);
  root_->tusDefineCategory(u"qel.x", u"W2", ScxLDebug, true);
  cScriboLogger* log = root_->GetLogger(u"qel.x");
  log->warn(u"A");
  EXPECT_EQ(filter_->Lines().size(), 1u);
  log->warn(u"A");  // an exact repeat
  EXPECT_EQ(filter_->Lines().size(), 1u);
  log->warn(u"B");
  // Only a repeat of the line just before is dropped: A after B counts again, giving A, B, A and
  // the error A, four lines.
  log->warn(u"A");
  log->error(u"A");  // another level is another event
  EXPECT_EQ(filter_->Lines().size(), 4u);
  // An empty message gets fixed placeholder text.
  log->warn(u"");
  EXPECT_EQ(U8(filter_->Lines().back()), "01.03.2024 08:15:00 qel.x - warn - kein Logjournaltext");
  log->info(u"zwei\r\nZeilen");
  EXPECT_EQ(filter_->Lines().size(), 7u);
  EXPECT_EQ(U8(filter_->Lines()[6]), "01.03.2024 08:15:00 qel.x - info - Zeilen");
}

TEST_F(MailFilterTest, WithoutLevelNothingIsAccepted) {
  Configure({{u"filter.M", u"MailFilter"}});
  root_->GetLogger(u"qel")->fatal(u"x");
  EXPECT_TRUE(filter_->Lines().empty());
  EXPECT_EQ(filter_->Level(), ScxLNone);
}

TEST_F(MailFilterTest, SettingsAndDefaults) {
  // Values are trimmed and "TRUE " is read as true; an interval of 0 falls back to the 5000 ms
  // default.
  Configure({{u"filter.M", u"MailFilter"},
             {u"filter.M.allowplainsmtp", u"TRUE "},
             {u"filter.M.interval", u" 0 "},
             {u"filter.M.level", u" warn "},
             {u"filter.M.mailport", u"587"},
             {u"filter.M.mailserver", u"smtp.example.org"},
             {u"filter.M.mailsubject", u"Fehler im Men\u00FC"}});
  EXPECT_EQ(filter_->tusInterval(), 5000u);
  EXPECT_EQ(filter_->TimerPeriod(), 1000u);  // the default interval keeps the period
  EXPECT_EQ(filter_->Level(), ScxLWarn);
  EXPECT_TRUE(filter_->Settings().AllowPlain);
  EXPECT_EQ(filter_->Settings().Port, 587);
  EXPECT_EQ(filter_->Settings().Subject, u"Fehler im Men\u00FC");
  // The view text shows the level's long name, "warning", not the configured "warn".
  EXPECT_EQ(filter_->doGetViewText(), u"MailFilter\tsmtp.example.org   5000 warning");

  // A new configuration without allowplainsmtp gives a filter with TLS required again.
  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.interval", u"2000"}, {u"filter.M.level", u"info"}});
  EXPECT_FALSE(filter_->Settings().AllowPlain);  // TLS unless the configuration says so
  EXPECT_EQ(filter_->tusInterval(), 2000u);
  EXPECT_EQ(filter_->TimerPeriod(), 2000u);  // a changed interval is the period
  root_->GetLogger(u"qel")->info(u"x");
  Run(4000);  // ticks at 2000 (not more than 2000 passed) and 4000
  EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(MailFilterTest, AFailedSendIsShownOnceKeepsTheLinesAndBacksOff) {
  BoxRecorder boxes;
  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.level", u"error"}});
  fail_ = true;
  root_->GetLogger(u"qel")->error(u"kept");
  // The one attempt comes at 6000 ms; a failed filter stops collecting, so the next event is
  // dropped.
  Run(6000);
  EXPECT_EQ(attempts_, 1);
  EXPECT_FALSE(filter_->DoIt());  // accepts nothing more
  EXPECT_EQ(boxes.Count(u"EMailfilter error"), 1);
  EXPECT_EQ(boxes.Count(u"connection refused"), 1);
  root_->GetLogger(u"qel")->error(u"not collected");
  ASSERT_EQ(filter_->Lines().size(), 1u);

  // Attempts after 5, 10 and 20 s more; success clears the lines.
  Run(5000);
  // Back-off: 5000 ms after the first failure the second attempt, then 10000 ms, then 20000 ms,
  // each delay twice the one before.
  EXPECT_EQ(attempts_, 2);
  Run(10000);
  EXPECT_EQ(attempts_, 3);
  fail_ = false;
  Run(20000);
  EXPECT_EQ(attempts_, 4);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_NE(sent_[0].body.find(u"kept"), String::npos);
  EXPECT_TRUE(filter_->Lines().empty());
  EXPECT_EQ(boxes.boxes.size(), 2u) << "the failure is shown once, not on every tick";
}

TEST_F(MailFilterTest, RetriesAreBounded) {
  BoxRecorder boxes;
  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.level", u"error"}});
  fail_ = true;
  root_->GetLogger(u"qel")->error(u"x");
  // 200000 ms lets every backed-off attempt happen; the filter then gives up, stops its timer and
  // keeps its line.
  Run(200000);
  EXPECT_EQ(attempts_, static_cast<int>(cScriboEMailFilter::kMaxAttempts));
  EXPECT_TRUE(filter_->GaveUp());
  EXPECT_FALSE(filter_->TimerEnabled());
  EXPECT_EQ(filter_->Lines().size(), 1u);
  // A filter that gave up sends nothing when freed, so the count stays at kMaxAttempts.
  root_->tsaClear();  // freeing the filter tries nothing more
  EXPECT_EQ(attempts_, static_cast<int>(cScriboEMailFilter::kMaxAttempts));
  EXPECT_EQ(boxes.boxes.size(), 2u);
}

TEST_F(MailFilterTest, LineLimitSendsAtOnce) {
  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.level", u"debug"}, {u"filter.M.maxlines", u"3"}});
  cScriboLogger* log = root_->GetLogger(u"qel");
  // Seven events with no quiet time: a, b, c go out when the third line reaches the limit, d, e, f
  // likewise, and g stays.
  for (int i = 0; i < 7; ++i) log->debug(u"busy " + String(1, static_cast<char16_t>(u'a' + i)));
  // Never quiet, yet the lines go out in threes.
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(BodyLines(0).size(), 3u);
  EXPECT_EQ(filter_->Lines().size(), 1u);

  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.level", u"debug"}, {u"filter.M.maxbytes", u"200"}});
  // The count rises from 2 to 3 with the old filter's pending line g.
  EXPECT_EQ(sent_.size(), 3u);  // the old filter sent its last line when it went
  // Lines of about 96 characters: the third passes 200.
  for (int i = 0; i < 5; ++i) log->debug(String(60, static_cast<char16_t>(u'a' + i)));
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(BodyLines(3).size(), 3u);
}

TEST_F(MailFilterTest, EventsDuringItsOwnSendAreIgnored) {
  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.level", u"debug"}});
  // Logs from inside the transport, as the mail client would while the filter sends.
  on_send_ = [](cScribo* root) { root->GetLogger(u"qel.qelsmtp")->error(u"SendMessage (QuickSend)"); };
  root_->GetLogger(u"qel")->error(u"x");
  Run(7000);
  ASSERT_EQ(sent_.size(), 1u);
  // The event from inside the send is not collected, so nothing is left and the timer stops.
  EXPECT_TRUE(filter_->Lines().empty());
  EXPECT_FALSE(filter_->TimerEnabled());
}

TEST_F(MailFilterTest, PendingLinesAreSentWhenTheFilterGoes) {
  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.level", u"debug"}});
  root_->GetLogger(u"qel")->error(u"last words");
  // Freeing the root frees the filter, which sends its pending line at once; sent_ still exists
  // because it outlives root_.
  root_.reset();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_NE(sent_[0].body.find(u"last words"), String::npos);
}

TEST_F(MailFilterTest, ExtraTextGoesInFront) {
  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.level", u"debug"}});
  // The extra text is set on the filter list and put in parentheses before each message.
  root_->Filters().tusSetZusMsg(u"Mandant 3");
  root_->GetLogger(u"qel")->error(u"x");
  ASSERT_EQ(filter_->Lines().size(), 1u);
  EXPECT_EQ(U8(filter_->Lines()[0]), "01.03.2024 08:15:00 qel - error - (Mandant 3) x");
}

TEST_F(MailFilterTest, UnknownFilterKindIsReported) {
  BoxRecorder boxes;
  // An unknown kind is only reported; no filter is made.
  root_->tusApplyConfiguration(MapConfig({{u"category.root", u"debug, W1"}, {u"filter.X", u"SmsFilter"}}));
  EXPECT_EQ(boxes.Count(u"Unknown filter SmsFilter"), 1);
  EXPECT_TRUE(root_->Filters().Empty());
}

namespace {

// Stands for an event loop: it keeps each started timer under an increasing id and fires them only
// when the test calls FireAll.
class TestHost : public cScriboTimerHost {
 public:
  uint64_t StartTimer(uint32_t period_ms, std::function<void()> tick) override {
    ++next;
    timers[next] = {period_ms, std::move(tick)};
    return next;
  }
  void StopTimer(uint64_t id) override { timers.erase(id); }
  void FireAll() {
    // A tick may stop timers; looping over a copy keeps the loop valid, and the count check skips
    // any timer stopped earlier in the same pass.
    auto copy = timers;
    for (auto& [id, t] : copy) {
      if (timers.count(id) != 0) t.second();
    }
  }
  uint64_t next = 0;
  std::map<uint64_t, std::pair<uint32_t, std::function<void()>>> timers;
};

}  // namespace

TEST_F(MailFilterTest, AnEventLoopDrivesTheTimer) {
  TestHost host;
  // Set before Configure so the new filter starts its timer through the host; the old host is
  // restored after the root is freed.
  cScriboTimerHost* previous = SetScriboTimerHost(&host);
  Configure({{u"filter.M", u"MailFilter"}, {u"filter.M.level", u"debug"}});
  root_->GetLogger(u"qel")->error(u"x");
  // Collecting the first line starts one timer with the 1000 ms period.
  ASSERT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(host.timers.begin()->second.first, 1000u);
  Run(7000);  // polling does nothing while the loop has the timer
  EXPECT_TRUE(sent_.empty());
  // Run moved the fake clock 7000 ms, so this one tick from the loop sends.
  host.FireAll();  // the loop's tick
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_TRUE(host.timers.empty());  // nothing left: the timer stopped
  root_.reset();
  SetScriboTimerHost(previous);
}
