// Routing of events through categories, the system category and writer
// failures.
#include <gtest/gtest.h>

#include <map>

#include "core/base/Exception.h"
#include "core/logging/cScribo.h"
#include "support/scribo_probe.h"
#include "tests/testsupport/temp_dir.h"

using qeltest::BoxRecorder;
using qeltest::RecordingWriter;

namespace {

// A root with recording writers W1, W2, W3 that share one sink, so the order
// of writes across writers is visible.
class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = qeltest::MakeRoot(dir_.path());
    sink_ = std::make_shared<std::vector<RecordingWriter::Line>>();
    for (const char16_t* name : {u"W1", u"W2", u"W3"}) {
      auto w = std::make_unique<RecordingWriter>(name, sink_);
      w->SetFormatString(String(name) + u":%c:%m");
      root_->AddWriter(std::move(w));
    }
  }

  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const auto& l : *sink_) out.push_back(qeltest::U8(l.text));
    sink_->clear();
    return out;
  }

  qeltest::TempDir dir_;
  std::unique_ptr<cScribo> root_;
  std::shared_ptr<std::vector<RecordingWriter::Line>> sink_;
};

using TextLines = std::vector<std::string>;

}  // namespace

TEST_F(RoutingTest, AdditivityDecidesHowFarAnEventClimbs) {
  root_->tusDefineCategory(u"root", u"W3", ScxLDebug, false);
  root_->tusDefineCategory(u"qel", u"W1", ScxLDebug, true);
  root_->tusDefineCategory(u"qel.install", u"W2", ScxLDebug, false);
  root_->GetLogger(u"qel.install.menu")->info(u"Start");
  EXPECT_EQ(Lines(), (TextLines{"W2:qel.install.menu:Start"}));

  root_->tusDefineCategory(u"qel.install", u"W2", ScxLDebug, true);
  root_->GetLogger(u"qel.install.menu")->info(u"Start");
  EXPECT_EQ(Lines(), (TextLines{"W2:qel.install.menu:Start", "W1:qel.install.menu:Start", "W3:qel.install.menu:Start"}));

  // "qel" not additive: the walk stops there.
  root_->tusDefineCategory(u"qel", u"W1", ScxLDebug, false);
  root_->GetLogger(u"qel.install.menu")->info(u"Start");
  EXPECT_EQ(Lines(), (TextLines{"W2:qel.install.menu:Start", "W1:qel.install.menu:Start"}));

  // A name outside "qel" goes to root alone.
  root_->GetLogger(u"other.thing")->info(u"x");
  EXPECT_EQ(Lines(), (TextLines{"W3:other.thing:x"}));
}

TEST_F(RoutingTest, ThresholdsFilterPerCategoryButTheWalkGoesOn) {
  root_->tusDefineCategory(u"root", u"W3", ScxLDebug, false);
  root_->tusDefineCategory(u"a.b", u"W1", ScxLError, true);
  root_->GetLogger(u"a.b.c.d")->info(u"i");
  root_->GetLogger(u"a.b.c.d")->error(u"e");
  // "a.b.c" and "a" are missing: the walk does not stop at them.
  EXPECT_EQ(Lines(), (TextLines{"W3:a.b.c.d:i", "W1:a.b.c.d:e", "W3:a.b.c.d:e"}));
}

TEST_F(RoutingTest, UnmatchedEventsGoToTheSystemCategory) {
  BoxRecorder boxes;
  root_->tusDefineCategory(u"qel", u"W1", ScxLDebug, false);
  root_->GetLogger(u"menu")->info(u"not shown");  // the system category passes fatal only
  root_->GetLogger(u"menu")->fatal(u"kaputt");
  EXPECT_TRUE(Lines().empty());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, u"Scribo");
  const String& text = boxes.boxes[0].text;
  // The explanation is the message's first line, after the line's head.
  EXPECT_NE(text.find(u"[menu] - fatal\r\nKein Writer definiert. Standardwriter wird verwendet.\r\nkaputt"),
            String::npos)
      << qeltest::U8(text);
  EXPECT_NE(boxes.boxes[0].flags & platform::kMbIconInformation, 0u);

  // An empty name finds "root" when there is one.
  root_->tusDefineCategory(u"root", u"W2", ScxLDebug, false);
  root_->GetLogger(u"")->info(u"leer");
  EXPECT_EQ(Lines(), (TextLines{"W2::leer"}));
}

TEST_F(RoutingTest, ScriboSystemEventsGoOnlyToTheSystemCategory) {
  BoxRecorder boxes;
  root_->tusDefineCategory(u"root", u"W3", ScxLDebug, false);
  root_->tsaFatal(u"ScriboSystem", u"config broken");
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(boxes.Count(u"config broken"), 1);

  // A configured system category takes them (headless installations).
  root_->tusDefineCategory(u"ScriboSystem", u"W1", ScxLFatal, false);
  root_->tsaFatal(u"ScriboSystem", u"into the file");
  EXPECT_EQ(Lines(), (TextLines{"W1:ScriboSystem:into the file"}));
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(RoutingTest, DefiningACategoryForAMissingWriterIsReported) {
  BoxRecorder boxes;
  root_->tusDefineCategory(u"qel", u"NOPE", ScxLDebug, false);
  EXPECT_EQ(root_->FindCategory(u"qel"), nullptr);
  EXPECT_EQ(boxes.Count(u"Writer NOPE not defined"), 1);
  EXPECT_EQ(root_->Level(), ScxLNone);
  root_->tusDefineCategory(u"qel", u"W1", ScxLWarn, false);
  EXPECT_EQ(root_->Level(), ScxLWarn);
}

namespace {

class FailingWriter : public RecordingWriter {
 public:
  using RecordingWriter::RecordingWriter;
  void InternWrite(const String& Text) override {
    if (fail) throw QEL_Exception(u"disk gone");
    RecordingWriter::InternWrite(Text);
  }
  bool fail = false;
};

}  // namespace

TEST_F(RoutingTest, AFailingWriterTurnsFatalAndIsReportedOnce) {
  BoxRecorder boxes;
  auto failing = std::make_unique<FailingWriter>(u"BAD", sink_);
  failing->SetFormatString(u"BAD:%m");
  FailingWriter* bad = failing.get();
  root_->AddWriter(std::move(failing));
  root_->tusDefineCategory(u"root", u"W3", ScxLDebug, false);
  root_->tusDefineCategory(u"qel", u"BAD", ScxLDebug, true);

  root_->GetLogger(u"qel")->info(u"one");
  bad->fail = true;
  root_->GetLogger(u"qel")->info(u"two");
  bad->fail = false;
  root_->GetLogger(u"qel")->info(u"three");
  // The failing writer writes nothing after its failure; the others go on.
  EXPECT_EQ(Lines(), (TextLines{"BAD:one", "W3:qel:one", "W3:qel:two", "W3:qel:three"}));
  EXPECT_TRUE(bad->HasFatalError());
  EXPECT_EQ(boxes.Count(u"QEL_Exception - disk gone"), 1);

  // A new configuration starts with fresh writers.
  root_->tsaClear();
  EXPECT_EQ(root_->FindWriter(u"BAD"), nullptr);
  EXPECT_NE(root_->FindWriter(u"SystemWriter"), nullptr);
  EXPECT_NE(root_->FindWriter(u"NullWriter"), nullptr);
  EXPECT_NE(root_->FindWriter(u"FileWriter"), nullptr);
  EXPECT_TRUE(root_->Categories().empty());
  EXPECT_EQ(root_->Level(), ScxLFatal);
}

TEST_F(RoutingTest, ClosedRootDropsEventsAndKeepsLoggers) {
  root_->tusDefineCategory(u"root", u"W3", ScxLDebug, false);
  cScriboLogger* log = root_->GetLogger(u"x");
  root_->Close();
  log->fatal(u"after close");
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(root_->GetLogger(u"x"), log);
}
