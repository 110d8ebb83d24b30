// The shared library libMendra32.so, loaded by path in a second process
// (tarnwick-call, which calls exports by name) the way the family's
// programs load it: its seven exports, the boxes of a missing script and of
// a failing run, the done list of a run that ends by an exception,
// WritePatchInfosExt, and runs on the library's own engine task.
//
// The harness inherits the test's platform root, so the library finds the
// test installation (C:\PROG program folder, C:\OFF offer folder) and the
// engine beside itself in the build tree's program folder. Its boxes (no
// screen) are written to a file the harness is told to append to.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "include/mendra32_exports.h"
#include "patcher/records/DBMSClass.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_installation.h"
#include "tests/patcher/support/patch_run_fixture.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/export_names.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/x_display.h"

namespace fs = std::filesystem;

namespace {

using patchtest::PatchEngine;
using patchtest::U16;

const std::string kLibrary = std::string(QEL_PROGRAM_FOLDER) + "/libMendra32.so";

// Escapes a text for a harness line ("%20" for a blank).
std::string Arg(const std::string& text) {
  std::string out;
  for (char c : text) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

class Mendra32Library : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(inst_.OnC("OFF"));
    fs::create_directories(inst_.OnC("LOCK"));
  }

  // An engine file of 20-byte records in the offer folder: key 1 the bytes
  // 0..3, a text at 10..13. Made by the test's own engine task, which ends
  // before the library runs.
  void MakeFile(const std::string& base, const std::vector<std::string>& keys, int32_t fileNo = 5) {
    PatchEngine engine(inst_.OnC("LOCK"));
    ASSERT_TRUE(engine.ok()) << engine.error();
    ASSERT_EQ(PatchEngine::MakeKeyFile(inst_.OnC("OFF/" + base), keys, fileNo), "");
  }
  std::pair<int32_t, std::vector<std::string>> Contents(const std::string& base) {
    PatchEngine engine(inst_.OnC("LOCK"));
    std::vector<std::string> seen;
    DBMSClass file;
    EXPECT_TRUE(file.Open(U16(inst_.OnC("OFF/" + base))));
    const int32_t recLen = file.GetRecLength();
    for (bool ok = file.ReadFirst(); ok; ok = file.ReadNext()) seen.push_back(file.GetText(0, 4) + ":" + file.GetText(10, 4));
    file.TakeLastError();
    file.Close();
    return {recLen, seen};
  }

  std::string Script(const std::string& name, const std::string& text) {
    inst_.Write("PROG/" + name, text);
    return "C:\\PROG\\" + name;
  }
  std::string Boxes() { return fs::exists(boxes_) ? qeltest::ReadFileBytes(boxes_) : std::string(); }
  std::string PatchInfo() {
    const std::string path = inst_.OnC("PROG/PATCHINF.INI");
    return fs::exists(path) ? qeltest::ReadFileBytes(path) : std::string();
  }

  patchtest::PatchInstallation inst_;
  qeltest::TempDir scratch_;
  std::string boxes_ = scratch_.file("boxes.txt");
};

TEST_F(Mendra32Library, DefinesExactlyItsSevenExports) {
  std::set<std::string> declared;
#define QEL_DECLARED(name) declared.insert(#name);
  QEL_MENDRA32_EXPORTS(QEL_DECLARED)
#undef QEL_DECLARED
  EXPECT_EQ(declared.size(), 7u);
  EXPECT_EQ(qeltest::DefinedDynamicSymbols(kLibrary), declared);
  EXPECT_TRUE(fs::is_regular_file(std::string(QEL_PROGRAM_FOLDER) + "/libVORNIX32.so")) << "the engine beside it";
}

TEST_F(Mendra32Library, AMissingScriptIsShownCaptionedWithItsPath) {
  qeltest::PeerProcess harness(QEL_TARNWICK_CALL, {kLibrary});
  ASSERT_EQ(harness.Ask("boxes " + boxes_), "OK");
  EXPECT_EQ(harness.Ask("DoExtPatch h:77 i32:0 s8:C:\\PROG\\MISSING.INI"), "OK");
  EXPECT_EQ(harness.Ask("WritePatchInfosExt s8:C:\\PROG\\ALSOMISSING.INI"), "OK");
  const std::string boxes = Boxes();
  EXPECT_NE(boxes.find("C:\\PROG\\MISSING.INI: Die Patchdatei wurde nicht gefunden"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("C:\\PROG\\ALSOMISSING.INI: "), std::string::npos) << boxes;
  EXPECT_EQ(boxes.find("Fehler bei"), std::string::npos) << "a missing script is no error: " << boxes;
}

// Where no installation is configured (no data folder, no BLINIT.INI), a
// missing script is still one box naming it: the run ends there, before the
// database would fail to connect with a box of its own.
TEST_F(Mendra32Library, AMissingScriptWithoutInstallationIsOneBox) {
  const qeltest::ScopedPlatformRoot noInstallation;
  const std::string script = scratch_.file("FEHLT.INI");
  {
    qeltest::PeerProcess harness(QEL_TARNWICK_CALL, {kLibrary});
    ASSERT_EQ(harness.Ask("boxes " + boxes_), "OK");
    EXPECT_EQ(harness.Ask("DoExtPatch h:77 i32:0 s8:" + Arg(script)), "OK");
    EXPECT_EQ(harness.Ask("LoadFilesOfPatch h:77 i32:0 s8:" + Arg(script)), "OK");
  }
  const std::string boxes = Boxes();
  const std::string box = "tarnwick-call: " + script + ": Die Patchdatei wurde nicht gefunden:\r\n" + script + "\n";
  EXPECT_EQ(boxes, box + box) << "one box for each call";
}

TEST_F(Mendra32Library, DoPatchingRunsTheScriptBesideTheLibrary) {
  qeltest::PeerProcess harness(QEL_TARNWICK_CALL, {kLibrary});
  ASSERT_EQ(harness.Ask("boxes " + boxes_), "OK");
  EXPECT_EQ(harness.Ask("DoPatching h:0"), "OK");
  EXPECT_EQ(harness.Ask("WritePatchInfos"), "OK");
  const std::string boxes = Boxes();
  const std::string own = std::string(QEL_PROGRAM_FOLDER) + "/Mendra32.INI: ";
  ASSERT_NE(boxes.find(own), std::string::npos) << boxes;
  EXPECT_NE(boxes.find(own, boxes.find(own) + 1), std::string::npos) << "WritePatchInfos reads it too: " << boxes;
  EXPECT_EQ(boxes.find("Fehler bei"), std::string::npos) << boxes;
}

TEST_F(Mendra32Library, AFailingItemEndsTheRunWithTheExportsBox) {
  MakeFile("IN.DAT", {"K001", "K002"});
  MakeFile("OUT.DAT", {});
  // Item 0 copies; item 1's input is missing without the skip flag, which
  // ends the run by an exception.
  const std::string script = Script(
      "TWO.INI",
      "[Patch0]\r\nTestVal=COPY\r\nInpFile=IN.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n"
      "[Patch1]\r\nTestVal=BROKEN\r\nInpFile=GONE.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n");
  {
    qeltest::PeerProcess harness(QEL_TARNWICK_CALL, {kLibrary});
    ASSERT_EQ(harness.Ask("boxes " + boxes_), "OK");
    EXPECT_EQ(harness.Ask("DoExtExtPatch h:0 i32:0 s8:" + script + " u8:0"), "OK");
    // The library is usable afterwards: the handle and the task were put
    // back, a second call runs (and again stops at item 1).
    EXPECT_EQ(harness.Ask("DoExtExtPatch h:0 i32:0 s8:" + script + " u8:0"), "OK");
  }
  const std::string boxes = Boxes();
  const std::string box = ": Fehler bei DoExtPatch (C:\\PROG\\TWO.INI)";
  ASSERT_NE(boxes.find(box), std::string::npos) << boxes;
  EXPECT_NE(boxes.find(box, boxes.find(box) + 1), std::string::npos) << "twice: " << boxes;
  EXPECT_NE(boxes.find("Kann Datei nicht"), std::string::npos) << boxes;
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nCOPY=1\r\n") << "item 0 recorded, item 1 not";
  EXPECT_EQ(Contents("OUT.DAT").second, (std::vector<std::string>{"K001:t001", "K002:t002"}));
}

// A host where no display answers (none named, or one nobody serves): the
// run goes without its progress window and ends normally.
TEST_F(Mendra32Library, WithoutADisplayThatAnswersARunGoesWithoutWindow) {
  MakeFile("IN.DAT", {"K001"});
  const std::string script =
      Script("COPY.INI", "[Patch0]\r\nTestVal=COPY\r\nInpFile=IN.DAT,0,0,0\r\nOutFile=OUT.DAT,0,0,0\r\nAction0=2\r\n");
  const std::string displays[] = {"", qeltest::UnservedDisplay()};
  for (const std::string& display : displays) {
    SCOPED_TRACE("DISPLAY=" + display);
    MakeFile("OUT.DAT", {});
    {
      qeltest::ScopedEnvironment noPlatform("QT_QPA_PLATFORM", nullptr), noWayland("WAYLAND_DISPLAY", nullptr),
          x("DISPLAY", display.empty() ? nullptr : &display);
      qeltest::PeerProcess harness(QEL_TARNWICK_CALL, {kLibrary});
      ASSERT_EQ(harness.Ask("boxes " + boxes_), "OK");
      EXPECT_EQ(harness.Ask("DoExtExtPatch h:0 i32:0 s8:" + script + " u8:0"), "OK");
    }
    EXPECT_EQ(Boxes().find("Fehler"), std::string::npos) << Boxes();
    EXPECT_EQ(Contents("OUT.DAT").second, (std::vector<std::string>{"K001:t001"}));
    std::filesystem::remove(inst_.OnC("PROG/PATCHINF.INI"));
  }
}

TEST_F(Mendra32Library, WritePatchInfosExtRecordsEveryItemWithoutRunningIt) {
  const std::string script = Script(
      "AB.INI", "[Patch0]\r\nTestVal=A\r\nInpFile=NONE.DAT,0,0,0\r\nOutFile=NONE.DAT,0,0,0\r\nAction0=2\r\n"
                "[Patch1]\r\nTestVal=B\r\nInpFile=NONE.DAT,0,0,0\r\nOutFile=NONE.DAT,0,0,0\r\nAction0=2\r\n");
  qeltest::PeerProcess harness(QEL_TARNWICK_CALL, {kLibrary});
  ASSERT_EQ(harness.Ask("boxes " + boxes_), "OK");
  EXPECT_EQ(harness.Ask("WritePatchInfosExt s8:" + script), "OK");
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nA=1\r\nB=1\r\n");
  EXPECT_EQ(Boxes().find("Fehler"), std::string::npos) << Boxes();
  EXPECT_FALSE(fs::exists(inst_.OnC("PROG/CURUSERS.LOK"))) << "no engine task was registered";
}

TEST_F(Mendra32Library, RebuildsAFileOnItsOwnTaskAndASecondRunChangesNothing) {
  MakeFile("ADRESS.DAT", {"K001", "K002", "K003"}, 12);
  const std::string script = Script(
      "REBUILD.INI",
      "[Patch0]\r\nTestVal=LONGER\r\nInpFile=ADRESS.DAT,0,0,0\r\nOutFile=ADRESS.DAT,5,0,0\r\n"
      "Action0=10,0,0,40,0,0,2,1,0,4,1,\r\nAction1=2\r\nAction2=4,1,2,0,20,6,'NEUNEU',\r\n");
  {
    qeltest::PeerProcess harness(QEL_TARNWICK_CALL, {kLibrary});
    ASSERT_EQ(harness.Ask("boxes " + boxes_), "OK");
    EXPECT_EQ(harness.Ask("Mendra32DoScriboModuleConfig"), "OK");
    EXPECT_EQ(harness.Ask("DoExtExtPatch h:0 i32:0 s8:" + Arg(script) + " u8:0"), "OK");
    EXPECT_EQ(harness.Ask("DoExtExtPatch h:0 i32:0 s8:" + Arg(script) + " u8:0"), "OK");
  }
  EXPECT_EQ(Boxes().find("Fehler"), std::string::npos) << Boxes();
  EXPECT_EQ(Boxes().find("Patch failed"), std::string::npos) << Boxes();
  const auto [recLen, records] = Contents("ADRESS.DAT");
  EXPECT_EQ(recLen, 40);
  EXPECT_EQ(records, (std::vector<std::string>{"K001:t001", "K002:t002", "K003:t003"}));
  {
    PatchEngine engine(inst_.OnC("LOCK"));
    DBMSClass file;
    ASSERT_TRUE(file.Open(U16(inst_.OnC("OFF/ADRESS.DAT"))));
    EXPECT_EQ(file.GetFileNo(), 12);
    ASSERT_TRUE(file.ReadFirst());
    EXPECT_EQ(file.GetText(20, 6), "NEUNEU");
    file.Close();
  }
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nLONGER=1\r\n");
  EXPECT_EQ(qeltest::FolderNames(inst_.OnC("OFF")), (std::vector<std::string>{"ADRESS.DAT", "ADRESS.idx"}));
}

// Two programs that start the same in-place item at the same moment apply
// it once: the item runs under its claim, the second run waits for it and
// then finds the item done. The item moves a field one byte to the right
// in each of 20,000 records ("abcdef" at 10 becomes "aabcdef"; twice it
// would be "aaabcde").
TEST_F(Mendra32Library, TwoRunsOfTheSameItemAtOnceApplyItOnce) {
  constexpr int kRecords = 20000;
  {
    PatchEngine engine(inst_.OnC("LOCK"));
    ASSERT_TRUE(engine.ok()) << engine.error();
    ASSERT_NO_FATAL_FAILURE(patchtest::MakeBigFile(inst_.OnC("OFF/BIG.DAT"), kRecords));
  }
  const std::string script = Script(
      "SHIFT.INI",
      "[Patch0]\r\nTestVal=SHIFT\r\nInpFile=BIG.DAT,0,0,0\r\nOutFile=,5,0,0\r\nAction0=2\r\nAction1=4,1,1,10,11,6\r\n");
  {
    qeltest::PeerProcess first(QEL_TARNWICK_CALL, {kLibrary});
    qeltest::PeerProcess second(QEL_TARNWICK_CALL, {kLibrary});
    ASSERT_EQ(first.Ask("boxes " + boxes_), "OK");
    ASSERT_EQ(second.Ask("boxes " + boxes_), "OK");
    const std::string run = "DoExtExtPatch h:0 i32:0 s8:" + script + " u8:0";
    ASSERT_TRUE(first.Send(run));
    ASSERT_TRUE(second.Send(run));
    EXPECT_EQ(first.ReadAnswer(run), "OK");
    EXPECT_EQ(second.ReadAnswer(run), "OK");
  }
  EXPECT_EQ(Boxes().find("Fehler"), std::string::npos) << Boxes();
  EXPECT_EQ(Boxes().find("Patch failed"), std::string::npos) << Boxes();
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nSHIFT=1\r\n");
  PatchEngine engine(inst_.OnC("LOCK"));
  DBMSClass file;
  ASSERT_TRUE(file.Open(U16(inst_.OnC("OFF/BIG.DAT"))));
  int once = 0, records = 0;
  for (bool ok = file.ReadFirst(); ok; ok = file.ReadNext()) {
    ++records;
    once += file.GetText(10, 7) == "aabcdef" ? 1 : 0;
  }
  file.TakeLastError();
  file.Close();
  EXPECT_EQ(records, kRecords);
  EXPECT_EQ(once, kRecords) << "every record moved once";
}

}  // namespace

namespace {

// The patcher's part of `make demo` runs headless and its checks hold.
TEST(Mendra32Demo, PatchesItsInstallationAndChecksIt) {
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir data;
  EXPECT_EQ(qeltest::RunQuiet({QEL_PATCH_DEMO, QEL_PROGRAM_FOLDER, data.path()}), 0);
  EXPECT_TRUE(fs::exists(data.file("OFF/22/ARTIKEL.DAT")));
  EXPECT_TRUE(fs::exists(data.file("PROG/PATCHINF.INI")));
}

}  // namespace
