// The common frame of the loader tests: a platform root of the test's own
// (drive table), a temporary folder for the program, fresh options, and no
// loader, cache registry or progress sink left over from another test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/text/text.h"
#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderOptions.h"
#include "menu/loader/DataLoaderProgress.h"
#include "tests/testsupport/temp_dir.h"

namespace qeltest {

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes fresh options for a program in progDir (native or Windows form)
  // with the "fileSystem" value (null: none); menu.ini is read from there.
  cDataLoaderOptions& UseOptions(const String& progDir, const String* fileSystem = nullptr);
  // The program folder of the test (native) as text, and a file in it.
  String ProgDir() const;
  std::string ProgFile(const std::string& relative) const;
  // Writes a file under the program folder, making its folders.
  void WriteProgFile(const std::string& relative, const std::string& bytes) const;
  // Writes "menu.ini" with a [DataLoader] section of these lines.
  void WriteSettings(const std::vector<std::string>& lines) const;

  ScopedPlatformRoot root_;
  TempDir dir_;
};

// A progress sink that records what it is told.
class RecordingSink : public cDataLoaderProgress {
 public:
  struct Event {
    char kind;  // 's' start, 'p' progress, 'd' done
    String name;
    int64_t value;
  };
  std::vector<Event> events;
  int count(char kind) const;
  // The count of the last progress event (-1 when none).
  int64_t lastProgress() const;

 protected:
  void onStart(const String& name, int64_t size) override { events.push_back({'s', name, size}); }
  void onProgress(int64_t count) override { events.push_back({'p', String(), count}); }
  void onDone() override { events.push_back({'d', String(), 0}); }
};

// Makes the sink current for one scope.
class ScopedSink {
 public:
  explicit ScopedSink(cDataLoaderProgress* sink) : previous_(cDataLoaderProgress::setProgress(sink)) {}
  ~ScopedSink() { cDataLoaderProgress::setProgress(previous_); }

 private:
  cDataLoaderProgress* previous_;
};

}  // namespace qeltest
