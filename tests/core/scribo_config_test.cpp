// The configuration from properties files: one small fixture per row in
// data/scribo/, copied into a temporary folder (so that ${configpath} points
// there) and loaded by a root of a module in that folder.
#include <gtest/gtest.h>

#include <map>

#include "core/logging/cScribo.h"
#include "core/logging/cScriboEMailFilter.h"
#include "core/logging/cScriboFileWriter.h"
#include "core/logging/cScriboProperties.h"
#include "core/text/codec.h"
#include "platform/file.h"
#include "support/scribo_probe.h"
#include "tests/testsupport/temp_dir.h"

using qeltest::BoxRecorder;
using qeltest::ReadFileBytes;
using qeltest::RecordingWriter;
using qeltest::U16;
using qeltest::U8;

namespace {

// Every "TestWriter" of every root records here as "<writer>:<category>:<message>".
std::vector<std::string>& Recorded() {
  // A function-local static holds one record shared by every TestWriter, clones included; SetUp
  // and Take clear it.
  static std::vector<std::string> lines;
  return lines;
}

// A writer kind that only records events, so the fixtures can route categories to it by kind name.
class TestWriter : public cScriboWriter {
 public:
  explicit TestWriter(String Name) : cScriboWriter(std::move(Name), u" - ", ScxLBNone) {}
  // Each record joins writer name, category and message; the time is ignored so results do not
  // depend on the clock.
  void doWrite(const String& Category, cScriboParameter& Event, TDateTime) override {
    Recorded().push_back(U8(Name() + u":" + Category + u":" + Event.getLogMsg()));
  }
  // A clone keeps the current name, so copies record under the same writer name.
  std::unique_ptr<cScriboWriter> doClone() const override { return std::make_unique<TestWriter>(Name()); }
  String KindName() const override { return u"TestWriter"; }
};

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered before each load so that properties naming the kind TestWriter can create it.
    RegisterScriboWriterKind(u"TestWriter", [] { return std::make_unique<TestWriter>(u"TestWriter"); });
    Recorded().clear();
  }

  // A root for the module <temp>/prog, configured from the fixture.
  std::unique_ptr<cScribo> Load(const std::string& fixture) {
    const std::string target = dir_.file("prog.properties");
    // Copying the fixture to prog.properties beside the module makes ${configpath} resolve into
    // the temporary folder.
    qeltest::WriteFileBytes(target, ReadFileBytes(std::string(QEL_TEST_DATA_DIR) + "/scribo/" + fixture));
    // The root for module prog is created first; setting the configuration file afterwards loads
    // it.
    auto root = qeltest::MakeRoot(dir_.path(), "prog");
    root->SetConfigFile(U16(target));
    return root;
  }

  // Take returns and clears the records, so each check sees only the events since the previous
  // one.
  std::vector<std::string> Take() {
    std::vector<std::string> out = Recorded();
    Recorded().clear();
    return out;
  }

  qeltest::TempDir dir_;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(ConfigTest, AdditivityTable) {
  struct Row {
    const char* fixture;
    Lines expected;
  };
  const Row rows[] = {
      {"additivity_off.properties", {"I:qel.install.menu:Start"}},
      {"additivity_on.properties",
       {"I:qel.install.menu:Start", "Q:qel.install.menu:Start", "R:qel.install.menu:Start"}},
      {"additivity_yes.properties", {"I:qel.install.menu:Start"}},  // only "true" turns it on
  };
  for (const Row& r : rows) {
    // Each row gets its own recorder, so a box from one fixture cannot count for another.
    BoxRecorder boxes;
    auto root = Load(r.fixture);
    EXPECT_TRUE(boxes.boxes.empty()) << r.fixture;
    root->GetLogger(u"qel.install.menu")->info(u"Start");
    EXPECT_EQ(Take(), r.expected) << r.fixture;
  }
}

TEST_F(ConfigTest, MissingRootCategoryIsReported) {
  BoxRecorder boxes;
  auto root = Load("no_root.properties");
  // The missing root is reported once, yet qel.x still reaches the writer Q configured for qel.
  EXPECT_EQ(boxes.Count(u"root-categorie not defined"), 1);
  root->GetLogger(u"qel.x")->info(u"a");
  root->GetLogger(u"menu")->info(u"goes to the system category, below its threshold");
  EXPECT_EQ(Take(), (Lines{"Q:qel.x:a"}));
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(ConfigTest, BlanksAroundLevelAndWriterAreTrimmed) {
  BoxRecorder boxes;
  auto root = Load("blanks.properties");
  EXPECT_TRUE(boxes.boxes.empty());
  root->GetLogger(u"qel")->debug(u"d");
  root->GetLogger(u"menu")->debug(u"below info");
  root->GetLogger(u"menu")->info(u"i");
  root->GetLogger(u"other")->fatal(u"none lets nothing through");  // "Debug" is no level name
  EXPECT_EQ(Take(), (Lines{"W1:qel:d", "W2:menu:i"}));
  // The level read with blanks around it is trimmed to debug, and the root level is debug too.
  EXPECT_EQ(root->FindCategory(u"qel")->Level(), ScxLDebug);
  EXPECT_EQ(root->FindCategory(u"other")->Level(), ScxLNone);
  EXPECT_EQ(root->Level(), ScxLDebug);
}

TEST_F(ConfigTest, UnknownKindsAreReportedOnceEach) {
  BoxRecorder boxes;
  auto root = Load("unknown_kind.properties");
  // Each unknown writer kind, undefined appender and unknown filter kind yields exactly one box,
  // three in all.
  EXPECT_EQ(boxes.Count(u"Unknown writer TextWriter"), 1);
  EXPECT_EQ(boxes.Count(u"undefined appender X for categorie qel"), 1);
  EXPECT_EQ(boxes.Count(u"Unknown filter SmsFilter"), 1);
  EXPECT_EQ(boxes.boxes.size(), 3u);
  // The category stays, without a writer: its events go nowhere, and the
  // walk stops there.
  ASSERT_NE(root->FindCategory(u"qel"), nullptr);
  EXPECT_EQ(root->FindCategory(u"qel")->Writer(), nullptr);
  root->GetLogger(u"qel")->info(u"lost");
  root->GetLogger(u"upper")->info(u"u");  // "Category.upper" is no category key
  EXPECT_EQ(Take(), (Lines{"W:upper:u"}));
  // The key names no category, so 'upper' has none and its event went to the root writer W.
  EXPECT_EQ(root->FindCategory(u"upper"), nullptr);
}

TEST_F(ConfigTest, BuiltInWritersAreUsedByName) {
  auto root = Load("builtin.properties");
  root->GetLogger(u"menu")->info(u"into prog.SCRIBO");
  // The built-in FileWriter writes to prog.SCRIBO beside the module, as [category] - level -
  // message ending in CR LF.
  const std::string log = ReadFileBytes(dir_.file("prog.SCRIBO"));
  EXPECT_NE(log.find("[menu] - info - into prog.SCRIBO\r\n"), std::string::npos);
  platform::FileAttributes a;
  // The file elsewhere.log is not created by the event.
  EXPECT_FALSE(platform::GetFileAttributes(dir_.file("elsewhere.log"), &a));
  EXPECT_EQ(root->FindWriter(u"FileWriter")->KindName(), u"FileWriter");
}

TEST_F(ConfigTest, FileWriterWithVariablesFormatAndSystemCategory) {
  BoxRecorder boxes;
  auto root = Load("file_writer.properties");
  EXPECT_TRUE(boxes.boxes.empty());
  auto* writer = static_cast<cScriboFileWriter*>(root->FindWriter(u"F1"));
  ASSERT_NE(writer, nullptr);
  // The backslash from the fixture stays as written while the variable expands to the temporary
  // folder.
  EXPECT_EQ(writer->FileName(), U16(dir_.path() + "/logs\\prog.log"));
  EXPECT_EQ(writer->Size(), 4096);
  EXPECT_EQ(writer->Archivs(), 2);
  root->SetClock([] { return 45352.34375; }, nullptr);  // 08:15
  root->GetLogger(u"qel")->info(u"Start");
  // A fatal event for ScriboSystem is written to the file like any other and raises no box.
  root->tsaFatal(u"ScriboSystem", u"headless");
  // Both lines follow the configured format: time, level, then message.
  EXPECT_EQ(ReadFileBytes(dir_.file("logs/prog.log")), "08:15 info: Start\r\n08:15 fatal: headless\r\n");
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(root->ConfigFile(), U16(dir_.file("prog.properties")));
}

TEST_F(ConfigTest, SameFileIsNotLoadedAgain) {
  auto root = Load("blanks.properties");
  const std::string target = dir_.file("prog.properties");
  // A category added by hand would vanish if the file were read again.
  root->tusDefineCategory(u"extra", u"W1", ScxLDebug, false);
  root->SetConfigFile(U16(target));  // the same name: nothing happens
  EXPECT_NE(root->FindCategory(u"extra"), nullptr);
}

TEST_F(ConfigTest, MissingFileIsReportedNotRaised) {
  BoxRecorder boxes;
  auto root = qeltest::MakeRoot(dir_.path(), "prog");
  // A missing file yields one box naming it, and no exception.
  root->SetConfigFile(U16(dir_.file("missing.properties")));
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.Count(u"missing.properties"), 1);
}

TEST_F(ConfigTest, LibraryWithoutItsOwnFileUsesTheProgramsFile) {
  qeltest::WriteFileBytes(dir_.file("prog.properties"), "category.root=debug, FileWriter\n");
  cScriboModuleInfo info;
  info.ModuleFile = U16(dir_.file("libmod.so"));
  info.ProgramFile = U16(dir_.file("prog"));
  qeltest::WriteFileBytes(dir_.file("libmod.so"), "");
  qeltest::WriteFileBytes(dir_.file("prog"), "");
  cScribo root(info);
  // The module file differs from the program file, so the root counts as a library.
  EXPECT_TRUE(root.IsDLL());
  root.tsaDoModuleConfig();
  // Without libmod.properties the library falls back to the program's file, and the program name
  // is the path of prog.
  EXPECT_EQ(root.ConfigFile(), U16(dir_.file("prog.properties")));
  EXPECT_EQ(root.tusGetProgName(), U16(dir_.file("prog")));
  root.GetLogger(u"lib")->info(u"from the library");
  const std::string log = ReadFileBytes(dir_.file("prog.SCRIBO"));
  // Configuring the module logs an info line in category qel.modules naming the program file.
  EXPECT_NE(log.find("[qel.modules] - info - Module [" + dir_.file("prog") + " (Datum "), std::string::npos) << log;
  EXPECT_NE(log.find("[lib] - info - from the library"), std::string::npos);

  // With a file of its own, the library keeps it.
  qeltest::WriteFileBytes(dir_.file("libmod.properties"), "category.root=debug, FileWriter\n");
  // A new root looks for the library's own file again; its log then goes to libmod.SCRIBO.
  cScribo own(info);
  own.tsaDoModuleConfig();
  EXPECT_EQ(own.ConfigFile(), U16(dir_.file("libmod.properties")));
  own.GetLogger(u"lib")->info(u"own");
  EXPECT_NE(ReadFileBytes(dir_.file("libmod.SCRIBO")).find("[lib] - info - own"), std::string::npos);
}

TEST_F(ConfigTest, ConfigurationIsWrittenBackInTheFormItIsRead) {
  BoxRecorder boxes;
  auto root = Load("roundtrip.properties");
  ASSERT_TRUE(boxes.boxes.empty());
  cScriboProperties props;
  // tusGetProperties gathers the current writers, categories and filters, which SaveToFile writes
  // with CR LF line ends.
  root->tusGetProperties(props);
  const std::string saved = dir_.file("saved.properties");
  props.SaveToFile(U16(saved));
  const std::string text = ReadFileBytes(saved);
  // Paths go back out with ${progpath} as read, and a separator with blanks is quoted.
  EXPECT_NE(text.find("appender.F1.file=${progpath}logs/prog.log\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("appender.F1.separator=' | '\r\n"), std::string::npos);
  EXPECT_NE(text.find("category.qel=debug, F1\r\ncategory.qel.additivity=true\r\n"), std::string::npos);
  // The subject is written as single bytes, so the umlaut is the one byte 0xFC, not UTF-8.
  EXPECT_NE(text.find("filter.M.mailsubject=Fehler im Men\xFC\r\n"), std::string::npos);
  EXPECT_EQ(text.find("SystemWriter"), std::string::npos) << "built-in writers are not written";

  // A fresh root loaded from the saved file must match the first root; the loop checks both with
  // the same expectations.
  auto again = qeltest::MakeRoot(dir_.path(), "prog");
  again->SetConfigFile(U16(saved));
  EXPECT_TRUE(boxes.boxes.empty());
  for (cScribo* r : {root.get(), again.get()}) {
    auto* w = static_cast<cScriboFileWriter*>(r->FindWriter(u"F1"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FileName(), U16(dir_.file("logs/prog.log")));
    EXPECT_EQ(w->tusFormatString(), u"%d{hh:nn} %l: %m");
    EXPECT_EQ(w->Separator(), u" | ");
    EXPECT_EQ(w->tusLineBreak(), ScxLBReplace);
    EXPECT_EQ(w->Size(), 2048);
    EXPECT_EQ(w->Archivs(), 3);
    EXPECT_TRUE(w->Append());
    ASSERT_NE(r->FindCategory(u"qel"), nullptr);
    EXPECT_TRUE(r->FindCategory(u"qel")->Inherited());
    EXPECT_EQ(r->FindCategory(u"root")->Level(), ScxLWarn);
    EXPECT_FALSE(r->FindCategory(u"root")->Inherited());
    auto* m = static_cast<cScriboEMailFilter*>(r->Filters().Find(u"M"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Level(), ScxLError);
    EXPECT_EQ(m->Settings().Server, u"smtp.example.org");
    EXPECT_EQ(m->Settings().Port, 587);
    EXPECT_EQ(m->Settings().Receiver, u"a@example.org; b@example.org");
    EXPECT_EQ(m->Settings().Subject, u"Fehler im Men\u00FC");
    EXPECT_EQ(m->tusInterval(), 3000u);
    EXPECT_FALSE(m->Settings().AllowPlain);
    EXPECT_EQ(m->Settings().User, u"mailer");
    // The password file name is held resolved to the temporary folder.
    EXPECT_EQ(m->Settings().PasswordFile, U16(dir_.file("mail.pwd")));
  }
}
