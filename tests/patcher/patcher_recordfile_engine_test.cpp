// Engine files of the record-file layer on the real engine (loaded by path
// from the build tree's program folder): files created from written
// definitions, keyed reads and writes, the fallback of ReWriteWrite on an
// engine that lacks it, and the end of the task when a pending error's box
// is cancelled.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/records/RecordFileEngine.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using patchtest::BoxRecorder;
using patchtest::PatchEngine;
using qeltest::ReadFileBytes;

std::u16string U(const std::string& utf8) { return Utf8ToUnicode(utf8); }

class PatchEngineFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine_.ok()) << engine_.error(); }

  // A file of 20-byte records, key 1 the first 4 bytes (text), key 2 bytes
  // 4..7 (numeric), holding the keys given.
  std::string MakeFile(const std::string& base, const std::vector<std::string>& keys) {
    const std::string name = dir_.file(base);
    EXPECT_EQ(PatchEngine::CreateFile(name, 20, "0,4,1;4,4,0", 9, 2), 0);
    DBMSClass file;
    EXPECT_TRUE(file.Open(U(name)));
    for (size_t i = 0; i < keys.size(); ++i) {
      file.FillRecord(' ');
      file.PutText(keys[i], 0, 4);
      file.PutInt32(static_cast<int32_t>(i), 4);
      file.PutText("orig", 10, 4);
      EXPECT_TRUE(file.Write()) << file.LastError();
    }
    EXPECT_TRUE(file.Close());
    return name;
  }

  std::vector<std::string> Walk(DBMSClass& file) {
    std::vector<std::string> seen;
    bool ok = file.ReadFirst();
    while (ok) {
      seen.push_back(file.GetText(0, 4) + ":" + file.GetText(10, 4));
      ok = file.ReadNext();
    }
    EXPECT_EQ(file.TakeLastError(), idxResNoRecord);
    return seen;
  }

  qeltest::TempDir dir_;
  PatchEngine engine_{dir_.path()};
};

TEST_F(PatchEngineFile, CreateEngineFileMakesTheFileItsDefinitionDescribes) {
  const struct {
    int32_t kind;
    char letter;
  } kinds[] = {{DBNormal, 'I'}, {DBVarLen, 'V'}, {DBNormalNoBlankKey, 'J'}, {DBVarLenNoBlankKey, 'W'}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.letter);
    const std::string name = dir_.file(std::string("K") + k.letter + ".DAT");
    DBMSClass maker;
    maker.AddKey(0, 10, u"Nummer", 1);
    maker.AddKey(10, 4, u"", 0);
    ASSERT_TRUE(maker.CreateEngineFile(U(name), 200, true, true, 3, k.kind, 7)) << maker.LastError();
    EXPECT_EQ(maker.Keys(), nullptr) << "keys freed";
    EXPECT_FALSE(std::filesystem::exists(dir_.file(std::string("K") + k.letter + ".DEF"))) << "definition deleted";

    DBMSClass file;
    ASSERT_TRUE(file.Open(U(name)));
    EXPECT_EQ(file.GetRecLength(), 200);
    EXPECT_EQ(file.getLenMainKey(), 10);
    EXPECT_EQ(file.MainKeyOffset(), 0);
    EXPECT_EQ(file.GetFileNo(), 7);
    EXPECT_EQ(file.GetFileVers(), 3);
    GetIdxDataRec header{};
    ASSERT_EQ(recordfile::GetHeaderRecord(file.FileIdent(), &header), 0);
    EXPECT_EQ(header.MaxKeys, 2);
    EXPECT_EQ(int32_t{header.KeyData[1].offset}, 10);
    EXPECT_EQ(header.KeyData[1].laenge, 4);
    EXPECT_EQ(header.KeyData[1].art, 0);
    EXPECT_EQ(header.FileType, static_cast<uint8_t>(k.letter));

    // Creating over an open object is refused before anything is written.
    EXPECT_FALSE(file.CreateEngineFile(U(dir_.file("X.DAT")), 10, true, true, 1, 0, 1));
    EXPECT_EQ(file.TakeLastError(), DBMSClass::kErrAlreadyOpen);
    EXPECT_TRUE(file.Close());
  }
  // Kept when asked: definition file and keys.
  DBMSClass maker;
  maker.AddKey(0, 10, u"", 1);
  ASSERT_TRUE(maker.CreateEngineFile(U(dir_.file("KEEP.DAT")), 20, false, false, 1, 0, 1));
  EXPECT_TRUE(std::filesystem::exists(dir_.file("KEEP.DEF")));
  ASSERT_NE(maker.Keys(), nullptr);
  EXPECT_EQ(maker.Keys()->Count(), 1);
}

TEST_F(PatchEngineFile, RecordsAreReadWrittenAndDeletedByTheirMainKey) {
  const std::string name = MakeFile("ART.DAT", {"0003", "0001", "0002"});
  DBMSClass file;
  ASSERT_TRUE(file.Open(U(name)));
  EXPECT_EQ(file.GetRecCount(), 3);
  EXPECT_EQ(Walk(file), (std::vector<std::string>{"0001:orig", "0002:orig", "0003:orig"}));

  file.FillRecord(' ');
  file.PutText("0002", 0, 4);
  ASSERT_TRUE(file.Read());
  EXPECT_EQ(file.GetText(10, 4), "orig");
  uint8_t saved[20];
  ASSERT_TRUE(file.GetBytes(0, 20, saved));
  ASSERT_TRUE(file.Delete());
  ASSERT_TRUE(file.PutBytes(saved, 0, 20));
  ASSERT_TRUE(file.StartGroesser(1));
  ASSERT_TRUE(file.ReadNext());
  EXPECT_EQ(file.GetText(0, 4), "0003") << "positioned behind the deleted key";

  file.PutText("0009", 0, 4);
  EXPECT_FALSE(file.Read());
  EXPECT_EQ(file.TakeLastError(), idxResNotFound);

  // Range count: keys from "0001" to "0002" (key 1, 4 bytes).
  EXPECT_EQ(file.GetRecCountInRange(1, 0, "0001", "0003", 4), 2);
  // Filter on key 1: only "0003".
  ASSERT_TRUE(file.SetFilter(1, "0003", "0003", 0, 4, 'A'));
  EXPECT_EQ(Walk(file), (std::vector<std::string>{"0003:orig"}));
  ASSERT_TRUE(file.ClearFilters());
  EXPECT_EQ(Walk(file).size(), 2u);

  ASSERT_TRUE(file.SetNewFileNo(4711));
  EXPECT_EQ(file.GetFileNo(), 4711);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.FileIdent(), 0);
  EXPECT_EQ(file.RecordBuffer(), nullptr);
}

TEST_F(PatchEngineFile, OperationsOnAClosedObjectAndAMissingFile) {
  DBMSClass file;
  EXPECT_FALSE(file.ReadNext());
  EXPECT_EQ(file.TakeLastError(), DBMSClass::kErrNeedsOpen);
  EXPECT_EQ(file.GetFileNo(), -1);
  EXPECT_EQ(file.TakeLastError(), DBMSClass::kErrNeedsOpen);
  EXPECT_FALSE(file.Open(U(dir_.file("FEHLT.DAT"))));
  EXPECT_EQ(file.TakeLastError(), idxResOpenFailed);
  EXPECT_FALSE(file.IsOpen());
  // A name Windows-1252 cannot hold never reaches the engine as another name.
  EXPECT_FALSE(file.Open(U(dir_.file("\xE2\x82\xAC\xE2\x98\x83.DAT"))));
  EXPECT_EQ(file.TakeLastError(), idxResOpenFailed);
}

int32_t LacksReWriteWrite(int32_t, int32_t, void*, int32_t*) { return idxResNoEngine; }

TEST_F(PatchEngineFile, ReWriteWriteWithoutTheEngineFunctionRewritesOrWrites) {
  const std::string name = MakeFile("RWW.DAT", {"0001", "0002"});
  engine_.ReplaceEntry("IdxReWriteWrite", reinterpret_cast<void*>(&LacksReWriteWrite));
  DBMSClass file;
  ASSERT_TRUE(file.Open(U(name)));
  file.FillRecord(' ');
  file.PutText("0002", 0, 4);
  file.PutInt32(1, 4);
  file.PutText("neu2", 10, 4);
  ASSERT_TRUE(file.ReWriteWrite()) << file.LastError();
  file.PutText("0005", 0, 4);
  file.PutInt32(5, 4);
  file.PutText("neu5", 10, 4);
  ASSERT_TRUE(file.ReWriteWrite()) << file.LastError();
  EXPECT_EQ(Walk(file), (std::vector<std::string>{"0001:orig", "0002:neu2", "0005:neu5"}));
}

TEST_F(PatchEngineFile, ReWriteWriteOfTheEngineRewritesOrWrites) {
  const std::string name = MakeFile("RW2.DAT", {"0001"});
  DBMSClass file;
  ASSERT_TRUE(file.Open(U(name)));
  file.FillRecord(' ');
  file.PutText("0001", 0, 4);
  file.PutText("neu1", 10, 4);
  ASSERT_TRUE(file.ReWriteWrite());
  file.PutText("0004", 0, 4);
  file.PutInt32(4, 4);
  ASSERT_TRUE(file.ReWriteWrite());
  EXPECT_EQ(Walk(file), (std::vector<std::string>{"0001:neu1", "0004:neu1"}));
}

TEST_F(PatchEngineFile, ReadFirstOnAnEmptyFileShowsNoBox) {
  const std::string name = MakeFile("LEER.DAT", {});
  DBMSClass file;
  ASSERT_TRUE(file.Open(U(name)));
  BoxRecorder boxes;
  EXPECT_FALSE(file.ReadFirst());
  EXPECT_EQ(file.TakeLastError(), idxResNoRecord);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PatchEngineFile, DoneLeavesTheFileOpenWhileAnErrorIsPending) {
  const std::string name = MakeFile("DONE.DAT", {"0001"});
  int32_t ident = 0;
  {
    DBMSClass file;
    ASSERT_TRUE(file.Open(U(name)));
    ident = file.FileIdent();
    EXPECT_FALSE(file.PutBytes("x", 20, 1));
  }  // Done: no box at the end of the object, and no close.
  EXPECT_GT(recordfile::GetRecLength(ident), 0) << "still open in the engine";
  recordfile::Close(ident);
}

// ---- Cancel in the error box ends the task and the process ----------------

// The environment variable that names the test's folder to the child.
constexpr const char* kCancelFolder = "QEL_TEST_CANCEL_FOLDER";
std::string g_marker;
int32_t (*g_quit)(int32_t) = nullptr;

int32_t MarkQuit(int32_t task) {
  if (FILE* f = std::fopen(g_marker.c_str(), "a")) {
    std::fprintf(f, "QuitIdxForProcess %d\n", task);
    std::fclose(f);
  }
  return g_quit(task);
}

// The child: its own engine task in `folder`, a pending error, and the box
// answered with Cancel.
void CancelPendingError(const std::string& folder) {
  PatchEngine engine(folder);
  if (!engine.ok()) std::exit(1);
  g_marker = folder + "/quit.txt";
  g_quit = reinterpret_cast<int32_t (*)(int32_t)>(
      engine.ReplaceEntry("QuitIdxForProcess", reinterpret_cast<void*>(&MarkQuit)));
  if (PatchEngine::CreateFile(folder + "/C.DAT", 20, "0,4,1") != 0) std::exit(2);
  DBMSClass file;
  if (!file.Open(U(folder + "/C.DAT"))) std::exit(3);
  file.PutBytes("abcd", 17, 4);  // 1000, pending
  BoxRecorder boxes(platform::kIdCancel);
  file.ReadNext();
  std::exit(4);  // not reached: Cancel ends the process
}

TEST(PatchEngineCancel, CancelEndsTheTaskAndTheProcessWith666) {
  // The child is this program started anew for this test alone (gtest's
  // "threadsafe" style): a child forked from a process in which earlier
  // tests left threads (the engine's) could wait for ever on a lock one of
  // them held. The child runs the test again and learns the parent's folder
  // from the environment.
  const char* given = std::getenv(kCancelFolder);
  std::optional<qeltest::TempDir> own;
  if (given == nullptr) own.emplace();
  const std::string folder = given != nullptr ? given : own->path();
  const qeltest::ScopedEnvironment tell(kCancelFolder, &folder);
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CancelPendingError(folder), ::testing::ExitedWithCode(666 % 256), "");
  GTEST_FLAG_SET(death_test_style, style);
  EXPECT_EQ(ReadFileBytes(folder + "/quit.txt"), "QuitIdxForProcess " + std::to_string(PatchEngine::kTask) + "\n");
  EXPECT_EQ(ReadFileBytes(folder + "/curusers.lok"), "") << "the task's user slot is gone";
}

}  // namespace
