// Items that change their input's engine file in place (OutFile=,5,0,0):
// every action kind changes the file exactly as the same item changes an
// output file (records compared byte for byte), actions that select
// records select the same ones, an item that writes no record leaves its
// files byte for byte, and a file another program holds is waited for and
// never changed in place, also when the run is killed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Exception.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/run/InPlaceCopy.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/patcher/support/patch_run_fixture.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/time_scale.h"

namespace fs = std::filesystem;

namespace {

using patchtest::MakeBigFile;
using patchtest::U16;
using patchtest::U8;

// Every file of a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : qeltest::FolderNames(folder)) {
    const fs::path path = fs::path(folder) / name;
    if (fs::is_regular_file(fs::symlink_status(path))) files[name] = qeltest::ReadFileBytes(path.string());
  }
  return files;
}

class InPlaceItem : public patchtest::PatchRunFixture {
 protected:
  // Every record of the file, whole, in key order.
  std::vector<std::string> Records(const std::string& relative) {
    std::vector<std::string> records;
    DBMSClass file;
    if (!file.Open(U16(inst_.OnC(relative)))) {
      file.TakeLastError();
      return records;
    }
    for (bool ok = file.ReadFirst(); ok; ok = file.ReadNext()) {
      const uint8_t* bytes = file.RecordBuffer();
      records.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(file.GetRecLength()));
    }
    file.TakeLastError();
    file.Close();
    return records;
  }

  // A fresh folder OFF with IN.DAT (K001 .. K009, "tNNN" at 10) and the
  // second file of actions 5 and 8, SECOND.DAT (K002, K004).
  void FreshFiles() {
    fs::remove_all(inst_.OnC("OFF"));
    MakeFile("OFF/IN.DAT", {"K001", "K002", "K003", "K004", "K005", "K006", "K007", "K008", "K009"}, 7);
    MakeFile("OFF/SECOND.DAT", {"K002", "K004"}, 8);
  }

  std::string Copy(const std::string& from, const std::string& to) {
    for (const char* ext : {".DAT", ".idx"})
      fs::copy_file(inst_.OnC("OFF/" + from + ext), inst_.OnC("OFF/" + to + ext));
    return to;
  }
};

// A record as the actions of a case leave it (nullopt: deleted).
using Change = std::function<std::optional<std::string>(std::string record)>;

Change Put(size_t pos, const std::string& bytes, const std::string& firstKey = "K000",
           const std::string& lastKey = "K999") {
  return [=](std::string record) -> std::optional<std::string> {
    const std::string key = record.substr(0, 4);
    if (key >= firstKey && key <= lastKey) record.replace(pos, bytes.size(), bytes);
    return record;
  };
}

// Every action kind (and every kind of field operation), with and without
// the filters and ranges that select records: run in place on IN.DAT, and
// with IN.DAT as input and OUT.DAT as output (OUT.DAT a byte copy of IN.DAT,
// or, for an item that writes every record it keeps, an empty file of the
// same layout). Both runs leave the same records, byte for byte, and those
// are what the actions say.
TEST_F(InPlaceItem, EveryActionKindChangesTheFileAsItChangesAnOutputFile) {
  enum Start { kCopyOfInput, kEmpty };
  const struct {
    const char* what;
    std::string actions;
    Change change;
    Start outputStart = kCopyOfInput;
    const char* outputResult = "OUT.DAT";
  } cases[] = {
      {"1 bit", "Action0=2\r\nAction1=1,80,1\r\n",
       [](std::string r) -> std::optional<std::string> {
         r[10] = static_cast<char>(r[10] | 0x80);
         return r;
       }},
      {"2 copy and a field", "Action0=2\r\nAction1=4,1,2,0,4,4,'COPY'\r\n", Put(4, "COPY")},
      {"3 copy unless deleted", "Action0=3\r\nAction1=4,1,2,0,4,4,'NDEL'\r\n", Put(4, "NDEL")},
      {"4 field move", "Action0=2\r\nAction1=4,1,1,10,15,4\r\n",
       [](std::string r) -> std::optional<std::string> { return r.replace(15, 4, r.substr(10, 4)); }},
      {"4 field move with a filter", "Action0=2\r\nAction1=4,1,3,10,15,4,0,0,4,K003,K005\r\n",
       [](std::string r) -> std::optional<std::string> {
         if (r.substr(0, 4) >= "K003" && r.substr(0, 4) <= "K005") r.replace(15, 4, r.substr(10, 4));
         return r;
       }},
      {"4 converted move", "Action0=2\r\nAction1=4,1,4,11,15,3,1\r\n",
       [](std::string r) -> std::optional<std::string> {
         const int n = std::stoi(r.substr(11, 3));
         r[15] = static_cast<char>(n >> 8);
         r[16] = static_cast<char>(n & 0xFF);
         return r;
       }},
      {"4 bit", "Action0=2\r\nAction1=4,1,5,120,1\r\n",
       [](std::string r) -> std::optional<std::string> {
         r[15] = static_cast<char>(r[15] | 0x80);
         return r;
       }},
      {"4 separated field", "Action0=2\r\nAction1=4,1,6,2,15,4,0,t\r\n",
       [](std::string r) -> std::optional<std::string> { return r.replace(15, 4, r.substr(11, 3) + " "); }},
      {"4 field set with a character", "Action0=2\r\nAction1=4,1,7,0,15,4,'*'\r\n", Put(15, "****")},
      {"4 field set with a filter", "Action0=2\r\nAction1=4,1,8,0,15,4,'FILT',0,0,4,K002,K004\r\n",
       Put(15, "FILT", "K002", "K004")},
      {"4 converted move with a filter", "Action0=2\r\nAction1=4,1,9,11,15,3,4,0,0,4,K007,K009\r\n",
       [](std::string r) -> std::optional<std::string> {
         if (r.substr(0, 4) >= "K007") r.replace(15, 3, r.substr(11, 3));
         return r;
       }},
      {"5 values from a second file", "Action0=2\r\nAction1=5,SECOND.DAT,1,1,0,0,4,1,1,10,15,4,\r\n",
       [](std::string r) -> std::optional<std::string> {
         if (r.substr(0, 4) == "K002" || r.substr(0, 4) == "K004") r.replace(15, 4, r.substr(10, 4));
         return r;
       }},
      {"6 delete", "Action0=6\r\nFilter0=0,0,4,K003,K005\r\nAction1=2\r\n",
       [](std::string r) -> std::optional<std::string> {
         if (r.substr(0, 4) >= "K003" && r.substr(0, 4) <= "K005") return std::nullopt;
         return r;
       },
       kEmpty},
      {"7 characters replaced", "Action0=7,10,1,116,84\r\nAction1=2\r\n", Put(10, "T")},
      {"8 values when the record exists", "Action0=2\r\nAction1=8,SECOND.DAT,1,1,0,0,4,1,1,10,15,4,\r\n",
       [](std::string r) -> std::optional<std::string> {
         if (r.substr(0, 4) == "K002" || r.substr(0, 4) == "K004") r.replace(15, 4, r.substr(10, 4));
         return r;
       }},
      {"9 a version that lets the records run", "Action0=9,5,0\r\nAction1=2\r\nAction2=4,1,2,0,4,4,'VERS'\r\n",
       Put(4, "VERS")},
      {"9 a version that excludes the file", "Action0=9,1,4\r\nAction1=2\r\nAction2=4,1,2,0,4,4,'VERS'\r\n",
       [](std::string r) -> std::optional<std::string> { return r; }},
      {"10 a temporary file replacing the input", "Action0=10,0,0,20,0,0,1,1,0,4,1,\r\nAction1=2\r\n"
       "Action2=4,1,2,0,4,4,'TEMP'\r\n",
       Put(4, "TEMP"), kCopyOfInput, "IN.DAT"},
      {"11 a range of main keys", "Action0=11,0,0,4,K004,K007\r\nAction1=2\r\nAction2=4,1,2,0,15,4,'RNG!',\r\n",
       Put(15, "RNG!", "K004", "K007")},
      {"11 a range from a start key on", "Action0=11,0,0,4,K006,ZZZZ\r\nAction1=2\r\nAction2=4,1,2,0,15,4,'FROM'\r\n",
       Put(15, "FROM", "K006")},
      {"11 a range and a filter", "Action0=11,0,0,4,K002,K008\r\nAction1=2\r\nAction2=4,1,2,0,15,4,'BOTH'\r\n"
       "Filter2=0,0,4,K005,K009\r\n",
       Put(15, "BOTH", "K005", "K008")},
      {"a filter selecting the records copied", "Action0=2\r\nFilter0=1,0,4,K003,K006\r\n"
       "Action1=4,1,2,0,15,4,'SEL!'\r\n",
       [](std::string r) -> std::optional<std::string> {
         const std::string key = r.substr(0, 4);
         if (key < "K003" || key > "K006") r.replace(15, 4, "SEL!");
         return r;
       }},
      {"12 save copies", "Action0=12,0,0\r\nAction1=2\r\nAction2=4,1,2,0,4,4,'SAVE'\r\n", Put(4, "SAVE")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string item = "[Patch0]\r\nTestVal=DoAlways\r\nInpFile=IN.DAT,0,0,0\r\n";
    FreshFiles();
    fs::remove(inst_.OnC("PROG/patchfai.txt"));
    const std::vector<std::string> original = Records("OFF/IN.DAT");
    const std::string originalBytes = qeltest::ReadFileBytes(inst_.OnC("OFF/IN.DAT"));
    ASSERT_EQ(original.size(), 9u);
    std::vector<std::string> expected;
    for (const std::string& record : original)
      if (const std::optional<std::string> changed = c.change(record)) expected.push_back(*changed);

    EXPECT_NO_THROW(Run(Script(item + "OutFile=,5,0,0\r\n" + c.actions)));
    const std::vector<std::string> inPlace = Records("OFF/IN.DAT");
    EXPECT_EQ(inPlace, expected) << "in place";
    std::vector<std::string> left = Folder("OFF");
    std::erase(left, "PATCHSAVE");
    EXPECT_EQ(left, (std::vector<std::string>{"IN.DAT", "IN.idx", "SECOND.DAT", "SECOND.idx"}))
        << "no copy, note or backup left";
    if (fs::exists(inst_.OnC("OFF/PATCHSAVE"))) {
      // The save copy is the file as it was, under its own name.
      const std::map<std::string, std::string> saved = Snapshot(inst_.OnC("OFF/PATCHSAVE"));
      ASSERT_EQ(saved.size(), 3u);
      EXPECT_NE(saved.begin()->first.find("_IN.DAT"), std::string::npos) << saved.begin()->first;
      EXPECT_EQ(saved.begin()->second, originalBytes);
    }
    EXPECT_TRUE(inst_.FailureLines().empty());

    FreshFiles();
    if (c.outputStart == kCopyOfInput)
      Copy("IN", "OUT");
    else
      MakeFile("OFF/OUT.DAT", {}, 7);
    EXPECT_NO_THROW(Run(Script(item + "OutFile=OUT.DAT,0,0,0\r\n" + c.actions)));
    EXPECT_EQ(Records(std::string("OFF/") + c.outputResult), inPlace) << "into an output file";
    EXPECT_TRUE(inst_.FailureLines().empty());
  }
}

// The script of the issue: a range of main keys on an in-place item of an
// absolute path writes "RNG!" into K0000004 .. K0000007 only.
TEST_F(InPlaceItem, ARangeOfMainKeysLimitsAnInPlaceItemToIt) {
  const std::string file = inst_.OnC("MORE/RNG.DAT");
  fs::create_directories(inst_.OnC("MORE"));
  ASSERT_EQ(patchtest::PatchEngine::CreateFile(file, 40, "0,8,1", 4), 0);
  {
    DBMSClass rng;
    ASSERT_TRUE(rng.Open(U16(file)));
    for (int i = 1; i <= 10; ++i) {
      rng.FillRecord(' ');
      const std::string number = std::to_string(i);
      rng.PutText("K" + std::string(7 - number.size(), '0') + number, 0, 8);
      ASSERT_TRUE(rng.Write());
    }
    ASSERT_TRUE(rng.Close());
  }
  Run(Script("[Patch0]\r\nTestVal=RANGE\r\nInpFile=C:\\MORE\\RNG.DAT,4,0,0\r\nOutFile=,5,0,0\r\n"
             "Action0=11,0,0,8,K0000004,K0000007\r\nAction1=2\r\nAction2=4,1,2,0,28,4,'RNG!',\r\n"));
  std::vector<std::string> marks;
  for (const std::string& record : Records("MORE/RNG.DAT")) marks.push_back(record.substr(0, 8) + record.substr(28, 4));
  EXPECT_EQ(marks, (std::vector<std::string>{"K0000001    ", "K0000002    ", "K0000003    ", "K0000004RNG!",
                                             "K0000005RNG!", "K0000006RNG!", "K0000007RNG!", "K0000008    ",
                                             "K0000009    ", "K0000010    "}));
  EXPECT_EQ(Folder("MORE"), (std::vector<std::string>{"RNG.DAT", "RNG.idx"}));
  EXPECT_NE(PatchInfo().find("RANGE=1"), std::string::npos);
}

// An in-place item that writes no record (its field positions lie outside
// the record, so it fails at the first one; it only changes the input; its
// file is excluded; its range holds no record) leaves data file and index
// byte for byte as they were, and nothing beside them. A failed item is
// reported and recorded as done.
TEST_F(InPlaceItem, AnItemThatWritesNoRecordLeavesItsFilesByteForByte) {
  const struct {
    const char* what;
    const char* actions;
    const char* report;  // the start of the failure line's text; "" for none
  } cases[] = {
      {"a move beyond the record", "Action0=2\r\nAction1=4,1,1,30,60,10,\r\n",
       "KUN Feldpositionen stimmen nicht: 30, 60, 10 "},
      {"a field set before the record", "Action0=2\r\nAction1=4,1,2,0,-5,10,'X',\r\n",
       "KUN Feldpositionen stimmen nicht: -5, 10 "},
      {"only the input changed", "Action0=7,10,1,116,84\r\n", ""},
      {"a file its version excludes", "Action0=9,1,4\r\nAction1=2\r\n", ""},
      {"a range without records", "Action0=11,0,0,4,X000,X999\r\nAction1=2\r\nAction2=4,1,2,0,4,4,'RNG!'\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(inst_.OnC("OFF"));
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    fs::remove(inst_.OnC("PROG/patchfai.txt"));
    MakeFile("OFF/KUN.DAT", {"K001", "K002", "K003"}, 7);
    const std::map<std::string, std::string> before = Snapshot(inst_.OnC("OFF"));
    ASSERT_EQ(before.size(), 2u);

    EXPECT_NO_THROW(Run(Script(std::string("[Patch0]\r\nTestVal=KUN\r\nInpFile=KUN.DAT,0,0,0\r\nOutFile=,5,0,0\r\n") +
                               c.actions)));
    EXPECT_EQ(Snapshot(inst_.OnC("OFF")), before) << "KUN.DAT and KUN.idx byte for byte, nothing beside them";
    EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nKUN=1\r\n");
    const std::vector<std::string> lines = inst_.FailureLines();
    if (std::string(c.report).empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind(c.report, 0), 0u) << lines[0];
    }
  }
}

// ---- A file another program holds ---------------------------------------------

// The item that moves the field "abcdef" of BIG.DAT (MakeBigFile) one byte
// to the right: "aabcdef" once, "aaabcde" twice.
const char kShiftBig[] =
    "[Patch0]\r\nTestVal=SHIFT\r\nInpFile=BIG.DAT,0,0,0\r\nOutFile=,5,0,0\r\nAction0=2\r\nAction1=4,1,1,10,11,6\r\n";

class HeldInPlaceItem : public InPlaceItem {
 protected:
  void SetUp() override {
    InPlaceItem::SetUp();
    if (HasFatalFailure()) return;
    Restore();
  }

  // BIG.DAT of kRecords records as first made; no done list, no log.
  void Restore() {
    if (original_.empty()) {
      ASSERT_NO_FATAL_FAILURE(MakeBigFile(inst_.OnC("OFF/BIG.DAT"), kRecords));
      original_ = Snapshot(inst_.OnC("OFF"));
    }
    fs::remove_all(inst_.OnC("OFF"));
    fs::create_directories(inst_.OnC("OFF"));
    for (const auto& [name, bytes] : original_) qeltest::WriteFileBytes(inst_.OnC("OFF/" + name), bytes);
    fs::remove(inst_.OnC("PROG/PATCHINF.INI"));
    fs::remove(inst_.OnC("PROG/patchfai.txt"));
  }

  std::unique_ptr<qeltest::PeerProcess> Holder() {
    return std::make_unique<qeltest::PeerProcess>(std::string(QEL_TEST_HELPER_DIR) + "/patch_engine_holder",
                                                  std::vector<std::string>{inst_.OnC("LOCK")});
  }
  std::string Big() { return inst_.OnC("OFF/BIG.DAT"); }

  // Runs the script in this process; an exception fails the test with its
  // message.
  void RunExpectingNoException(const std::string& script) {
    try {
      Run(script);
    } catch (const Exception& e) {
      ADD_FAILURE() << "exception: " << U8(e.Message());
    }
  }
  void ExpectChangedOnce() {
    SCOPED_TRACE("failure lines: " + testing::PrintToString(inst_.FailureLines()));
    const Shifted counts = CountShifted();
    EXPECT_EQ(counts.once, kRecords);
    EXPECT_EQ(counts.other, 0);
    EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nSHIFT=1\r\n");
    EXPECT_EQ(Folder("OFF"), (std::vector<std::string>{"BIG.DAT", "BIG.idx"}));
  }
  // The run ends with the refusal: the file as it was, the item open.
  void ExpectRefused(const std::function<void()>& run, const std::string& why) {
    try {
      run();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(U8(e.Message()), why);
    }
    EXPECT_EQ(Snapshot(inst_.OnC("OFF")), original_) << "BIG.DAT and BIG.idx as they were, nothing beside them";
    EXPECT_FALSE(fs::exists(inst_.OnC("PROG/PATCHINF.INI")) && PatchInfo().find("SHIFT=1") != std::string::npos)
        << "the item is not recorded";
  }

  static constexpr int kRecords = 200;
  std::map<std::string, std::string> original_;
};

// Held through the engine by another program for longer than the wait, the
// file is not touched: the run waits the engine's dead-lock time-out
// (scaled here), reports the file as in use and ends without recording the
// item; once the program let go, the next run changes every record once.
TEST_F(HeldInPlaceItem, AFileHeldThroughoutIsNotChangedAndTheItemStaysOpen) {
  std::unique_ptr<qeltest::PeerProcess> holder = Holder();
  ASSERT_EQ(holder->Ask("hold " + Big()), "ok");
  const std::string script = Script(kShiftBig);
  {
    qeltest::ScopedTimeScale fast(0.001);
    const uint64_t start = platform::TickCount64();
    ExpectRefused([&] { Run(script); }, "Datei wird von einem anderen Programm benutzt: C:\\OFF\\BIG.DAT");
    EXPECT_GE(platform::TickCount64() - start, cPatchInPlaceCopy::kHeldTimeoutMs) << "waited the whole time-out";
  }
  const std::vector<std::string> lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("SHIFT Datei wird von einem anderen Programm benutzt: C:\\OFF\\BIG.DAT 32 ", 0), 0u)
      << lines[0];

  ASSERT_EQ(holder->Ask("release"), "ok");
  Run(script);
  ExpectChangedOnce();
}

// A program that lets the file go while the run waits: the item then works
// on its copy as usual.
TEST_F(HeldInPlaceItem, AFileLetGoDuringTheWaitIsChangedOnce) {
  std::unique_ptr<qeltest::PeerProcess> holder = Holder();
  ASSERT_EQ(holder->Ask("hold " + Big()), "ok");
  qeltest::ScopedTimeScale scaled(0.02);  // a wait of 1.2 s
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(holder->Ask("release"), "ok");
  });
  EXPECT_NO_THROW(Run(Script(kShiftBig)));
  release.join();
  ExpectChangedOnce();
  EXPECT_TRUE(inst_.FailureLines().empty());
}

// A program that opens the file while the item works on its copy: the
// copy waits for it before its moves; held on, the copy is dropped and
// the file stays as it was (the item open); held only for a moment, the
// copy replaces the file. A program that takes the file just as the moves
// begin (the first move refused) leaves it as it was too.
TEST_F(HeldInPlaceItem, AFileTakenDuringTheRecordsIsWaitedForBeforeTheMoves) {
  std::unique_ptr<qeltest::PeerProcess> holder = Holder();
  const std::string script = Script(kShiftBig);
  {
    // At record 100 the other program opens BIG.DAT.
    patchtest::RecordRewriteHook at100(engine_, 100);
    {
      SCOPED_TRACE("held on");
      at100.Reset([&] { ASSERT_EQ(holder->Ask("hold " + Big()), "ok"); });
      qeltest::ScopedTimeScale fast(0.001);
      ExpectRefused([&] { Run(script); }, "Datei wird von einem anderen Programm benutzt: C:\\OFF\\BIG.DAT");
      ASSERT_EQ(holder->Ask("release"), "ok");
    }
    {
      SCOPED_TRACE("held for a moment");
      Restore();
      qeltest::ScopedTimeScale scaled(0.02);
      std::thread release;
      at100.Reset([&] {
        ASSERT_EQ(holder->Ask("hold " + Big()), "ok");
        release = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          ASSERT_EQ(holder->Ask("release"), "ok");
        });
      });
      EXPECT_NO_THROW(Run(script));
      if (release.joinable()) release.join();
      ExpectChangedOnce();
      EXPECT_TRUE(inst_.FailureLines().empty());
    }
  }
  {
    SCOPED_TRACE("taken as the moves begin");
    Restore();
    {
      patchtest::ScopedMoveFault take([&](int32_t move) -> uint32_t {
        if (move == 1) {
          EXPECT_EQ(holder->Ask("hold " + Big()), "ok");
        }
        return 0;
      });
      ExpectRefused([&] { Run(script); }, "Datei kann nicht ersetzt werden: C:\\OFF\\BIG.DAT");
    }
    const std::vector<std::string> lines = inst_.FailureLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("SHIFT rename-1 (DAT): C:\\OFF\\BIG.DAT=>C:\\OFF\\1.DAT 32 ", 0), 0u) << lines[0];
    ASSERT_EQ(holder->Ask("release"), "ok");
    Run(script);
    ExpectChangedOnce();
  }
}

// An item over the tariff years 21 and 22 whose second file stays held:
// the first year's file was replaced already, so refusing the item (and
// running it again, also on year 21) would change year 21 twice. The item
// fails instead: year 21 changed once, year 22 as it was, the held file
// reported, the item recorded as done; a second run changes nothing.
TEST_F(InPlaceItem, AFileHeldAfterAnEarlierFileWasReplacedFailsTheItemInsteadOfRepeatingIt) {
  MakeFile("OFF/21/ART.DAT", {"K001", "K002"}, 7);
  MakeFile("OFF/22/ART.DAT", {"K001", "K002"}, 7);
  const std::map<std::string, std::string> year22 = Snapshot(inst_.OnC("OFF/22"));
  qeltest::PeerProcess holder(std::string(QEL_TEST_HELPER_DIR) + "/patch_engine_holder", {inst_.OnC("LOCK")});
  ASSERT_EQ(holder.Ask("hold " + inst_.OnC("OFF/22/ART.DAT")), "ok");
  const std::string script = Script(
      "[Patch0]\r\nTestVal=YEARS\r\nInpFile=ART.DAT,1,0,0\r\nOutFile=,5,0,0\r\nAction0=2\r\n"
      "Action1=4,1,1,10,11,4\r\n");
  {
    qeltest::ScopedTimeScale fast(0.001);
    EXPECT_NO_THROW(Run(script));
  }
  EXPECT_EQ(Texts("OFF/21/ART.DAT", 10, 5), (std::vector<std::string>{"tt001", "tt002"}));
  EXPECT_EQ(Snapshot(inst_.OnC("OFF/22")), year22);
  EXPECT_EQ(PatchInfo(), "[DonePatches]\r\nYEARS=1\r\n");
  const std::vector<std::string> lines = inst_.FailureLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("YEARS Datei wird von einem anderen Programm benutzt: C:\\OFF\\22\\ART.DAT 32 ", 0), 0u)
      << lines[0];

  ASSERT_EQ(holder.Ask("release"), "ok");
  Run(script);
  EXPECT_EQ(Texts("OFF/21/ART.DAT", 10, 5), (std::vector<std::string>{"tt001", "tt002"})) << "not changed twice";
}

// Killed at random moments while another program holds the file (from the
// start, or from a random moment of the run on), and run again once it let
// go: every record is changed exactly once. The held file is never changed
// in place, so a kill finds it whole or not changed at all.
TEST_F(HeldInPlaceItem, RandomKillsWhileTheFileIsHeldEndWithEveryRecordChangedOnce) {
  const std::string script = Script(kShiftBig);
  const std::string helper = std::string(QEL_TEST_HELPER_DIR) + "/patch_run_killed";
  std::unique_ptr<qeltest::PeerProcess> holder = Holder();
  // How long a whole run takes here: the random moments lie within it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunKilled(script, "none"), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  ExpectChangedOnce();

  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  auto upTo = [&](int64_t us) {
    return std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, us)(random));
  };
  for (int kill = 0; kill < 10; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    Restore();
    const bool fromTheStart = kill < 5;
    if (fromTheStart) {
      ASSERT_EQ(holder->Ask("hold " + Big()), "ok");
    }
    platform::ProcessId process = 0;
    ASSERT_TRUE(platform::StartProcess(helper, {inst_.OnC("LOCK"), script, "none"}, "", &process));
    if (!fromTheStart) {
      std::this_thread::sleep_for(upTo(whole.count()));
      holder->Ask("hold " + Big());  // may find the file between two moves
    }
    std::this_thread::sleep_for(upTo(whole.count()));
    platform::TerminateProcess(process);
    uint32_t code = 0;
    EXPECT_TRUE(platform::WaitForProcess(process, platform::kInfinite, &code));
    ASSERT_EQ(holder->Ask("release"), "ok");

    RunExpectingNoException(script);
    ExpectChangedOnce();
  }
}

}  // namespace
