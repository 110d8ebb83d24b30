// The patcher replaces an engine file (action 10's four renames) while
// another program holds it closed for the moment (IdxCloseTemp): that
// program's next calls see the new file, and its write is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/codec.h"
#include "patcher/replacement/TempFileReplacement.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/peer_process.h"
#include "tests/testsupport/temp_dir.h"

namespace {

using patchtest::PatchEngine;

// A program of the engine tests (tests/engine/helpers/record_peer.cpp) with
// one task on the folder's lock file.
struct Program {
  explicit Program(const std::string& folder) : peer(std::string(QEL_ENGINE_HELPER_DIR) + "/record_peer") {
    EXPECT_EQ(peer.Ask("silent"), "OK");
    EXPECT_EQ(peer.Ask("register 1 " + folder + "/LOCK.DAT"), "0");
  }
  ~Program() { peer.Ask("quit 1"); }
  void Open(const std::string& file) {
    ident = peer.Ask("open 1 " + file);
    ASSERT_GT(std::stoi(ident), 0) << ident;
  }
  std::string On(const std::string& command, const std::string& args = "") {
    return peer.Ask(command + " 1 " + ident + (args.empty() ? "" : " " + args));
  }
  qeltest::PeerProcess peer;
  std::string ident;
};

TEST(PatchReplacingAClosedFile, AProgramThatClosedTheFileForTheMomentSeesTheNewFileAndLosesNothing) {
  // The engine's objects (also the programs') in an objects folder of the
  // test's own: those of the replaced file go with it, not left in /dev/shm.
  qeltest::ScopedPlatformRoot root;
  qeltest::TempDir dir;
  patchtest::BoxRecorder boxes;
  PatchEngine engine(dir.path());
  ASSERT_TRUE(engine.ok()) << engine.error();
  std::filesystem::create_directory(dir.file("TMP"));
  const std::string original = dir.file("KUNDEN.DAT");
  const std::string temp = dir.file("TMP/KUNDNEU.DAT");
  ASSERT_EQ(PatchEngine::MakeKeyFile(original, {"0001", "0002", "0003"}, 7), "");

  Program a(dir.path());
  a.Open(original);
  ASSERT_EQ(a.On("count"), "3");
  ASSERT_EQ(a.On("read", "0002"), "0");  // the file's pages are in A's cache
  ASSERT_EQ(a.peer.Ask("closetemp 1"), "0");

  ASSERT_EQ(PatchEngine::MakeKeyFile(temp, {"0101", "0102", "0103", "0104", "0105"}, 7), "");
  ASSERT_TRUE(ReplaceByTempFile(u"PATCH", Utf8ToUnicode(original), Utf8ToUnicode(temp), 7, false));
  EXPECT_TRUE(boxes.boxes.empty());

  EXPECT_EQ(a.On("count"), "5") << "the new file's records";
  EXPECT_EQ(a.On("read", "0101"), "0");
  EXPECT_EQ(a.On("read", "0002"), "-5") << "a record of the replaced file";
  EXPECT_EQ(a.On("write", "0106"), "0");
  EXPECT_EQ(a.On("close"), "0");

  Program fresh(dir.path());
  fresh.Open(original);
  EXPECT_EQ(fresh.On("walk", "1"), "6 0101..0106");
  EXPECT_EQ(fresh.On("read", "0106"), "0") << "A's write went into the new file";
  EXPECT_EQ(fresh.On("fileno"), "7");
  EXPECT_EQ(fresh.On("close"), "0");
}

}  // namespace
