// Test helpers of the logging tests: a writer that records its lines, a
// recorder of message boxes, a fake clock, and a root with all of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/logging/cScribo.h"
#include "platform/ui_hooks.h"
#include "tests/testsupport/message_box_recorder.h"

namespace qeltest {

// Records every finished line (category, level and line text).
class RecordingWriter : public cScriboWriter {
 public:
  struct Line {
    String category;
    TScriboLevel level;
    String text;
  };
  explicit RecordingWriter(String Name, std::shared_ptr<std::vector<Line>> Sink = nullptr)
      : cScriboWriter(std::move(Name), u" - ", ScxLBBreak),
        sink(Sink != nullptr ? Sink : std::make_shared<std::vector<Line>>()) {}

  void doWrite(const String& Category, cScriboParameter& Event, TDateTime Time) override {
    current_category = Category;
    current_level = Event.Level();
    cScriboWriter::doWrite(Category, Event, Time);
  }
  void InternWrite(const String& Text) override { sink->push_back({current_category, current_level, Text}); }
  std::unique_ptr<cScriboWriter> doClone() const override {
    auto copy = std::make_unique<RecordingWriter>(Name(), sink);
    CopySettingsTo(*copy);
    return copy;
  }
  String KindName() const override { return u"RecordingWriter"; }

  std::shared_ptr<std::vector<Line>> sink;

 private:
  String current_category;
  TScriboLevel current_level = ScxLInfo;
};

// Records message boxes (and answers OK) while it lives.
using BoxRecorder = ScopedMessageBoxRecorder;

// A clock the test moves by hand.
struct FakeClock {
  uint64_t ticks = 5000000;
  TDateTime now = 45352.34375;  // 2024-03-01 08:15:00
  void Advance(uint64_t ms) {
    ticks += ms;
    now += static_cast<double>(ms) / 86400000.0;
  }
  void Attach(cScribo& root) {
    root.SetClock([this] { return now; }, [this] { return ticks; });
  }
};

// A configuration given as key/value pairs (kept in the order given, which
// the test writes sorted); no variables.
class MapConfig : public cScriboConfigSource {
 public:
  MapConfig(std::initializer_list<std::pair<std::u16string, std::u16string>> pairs) : pairs_(pairs) {}
  std::vector<String> SortedKeys() const override;
  cScriboSubProperties SubProperties(const String& Prefix) const override;

 private:
  std::vector<std::pair<std::u16string, std::u16string>> pairs_;
};

// A root for a module at folder/name (no file needs to exist).
std::unique_ptr<cScribo> MakeRoot(const std::string& folder, const std::string& name = "prog");

// Texts for assertions.
std::string U8(const std::u16string& text);
std::u16string U16(const std::string& text);

}  // namespace qeltest
