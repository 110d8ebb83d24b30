// The fixture of the tests that run patch scripts on engine files the real
// engine creates (loaded by path from the build tree's program folder), in
// a temporary installation (support/patch_installation.h): files on C:,
// scripts in C:\PROG, runs in this process or in the helper
// patch_run_killed, which is killed at a chosen step.
//
// Header only: the helpers link the support files without GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lists/cPStringList.h"
#include "patcher/run/cQELExistingFiles.h"
#include "patcher/records/DBMSClass.h"
#include "patcher/run/cQELPatch.h"
#include "patcher/replacement/PatchFileMove.h"
#include "patcher/replacement/cPatchTempFiles.h"
#include "tests/patcher/support/patch_engine.h"
#include "tests/patcher/support/patch_installation.h"
#include "tests/patcher/support/patch_test_support.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace patchtest {

// Switches a move fault on for its life.
class ScopedMoveFault {
 public:
  explicit ScopedMoveFault(PatchMoveFault fault) { SetPatchMoveFault(std::move(fault)); }
  ~ScopedMoveFault() { SetPatchMoveFault(nullptr); }
};

// Creates an engine file of `records` 20-byte records (or longer ones)
// with five-digit keys ("00000", "00001", ...) at 0 and "abcdef" at 10 (the
// file a shifting item works on). A failed write ends the function: wrap
// the call in ASSERT_NO_FATAL_FAILURE to end the test there.
inline void MakeBigFile(const std::string& name, int records, int32_t recLen = 20) {
  ASSERT_EQ(PatchEngine::CreateFile(name, recLen, "0,5,1", 5), 0);
  DBMSClass file;
  ASSERT_TRUE(file.Open(U16(name)));
  for (int i = 0; i < records; ++i) {
    char key[16];  // room for any number (the compiler warns of a cut otherwise)
    std::snprintf(key, sizeof key, "%05d", i);
    file.FillRecord(' ');
    file.PutText(key, 0, 5);
    file.PutText("abcdef", 10, 6);
    ASSERT_TRUE(file.Write());
  }
  EXPECT_TRUE(file.Close());
}

class PatchRunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.ok()) << engine_.error();
    std::filesystem::create_directories(inst_.OnC("OFF"));
    std::filesystem::create_directories(inst_.OnC("LOCK"));
  }
  void TearDown() override { cPatchTempFiles::getInstance()->eraseAllFiles(); }

  // An engine file of 20-byte records on C: ("OFF/ADRESS.DAT"): key 1 the
  // bytes 0..3, the text of each record at 10..13.
  void MakeFile(const std::string& relative, const std::vector<std::string>& keys, int32_t fileNo = 7) {
    const std::string name = inst_.OnC(relative);
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    ASSERT_EQ(PatchEngine::MakeKeyFile(name, keys, fileNo), "");
  }

  struct FileState {
    std::vector<std::string> records;  // "key:text" in key order
    int32_t recLen = 0;
    int32_t fileNo = 0;
    bool opened = false;
  };
  FileState State(const std::string& relative) {
    FileState state;
    DBMSClass file;
    if (!file.Open(U16(inst_.OnC(relative)))) {
      file.TakeLastError();
      return state;
    }
    state.opened = true;
    state.recLen = file.GetRecLength();
    state.fileNo = file.GetFileNo();
    bool ok = file.ReadFirst();
    while (ok) {
      state.records.push_back(file.GetText(0, 4) + ":" + file.GetText(10, 4));
      ok = file.ReadNext();
    }
    file.TakeLastError();
    file.Close();
    return state;
  }

  // The bytes pos .. pos+len-1 of every record, in key order.
  std::vector<std::string> Texts(const std::string& relative, int32_t pos, int32_t len) {
    std::vector<std::string> texts;
    DBMSClass file;
    if (!file.Open(U16(inst_.OnC(relative)))) {
      file.TakeLastError();
      return texts;
    }
    for (bool ok = file.ReadFirst(); ok; ok = file.ReadNext()) texts.push_back(file.GetText(pos, len));
    file.TakeLastError();
    file.Close();
    return texts;
  }

  // How the records of OFF/BIG.DAT (made by MakeBigFile) look after a shifting
  // item: counts of "aabcdef" (changed once) and of anything else.
  struct Shifted {
    int once = 0;
    int other = 0;
  };
  Shifted CountShifted() {
    Shifted counts;
    for (const std::string& text : Texts("OFF/BIG.DAT", 10, 7)) (text == "aabcdef" ? counts.once : counts.other)++;
    return counts;
  }

  // Writes the script to C:\PROG\<name> and answers its native path.
  std::string Script(const std::string& text, const std::string& name = "TEST.INI") {
    inst_.Write("PROG/" + name, text);
    return inst_.OnC("PROG/" + name);
  }
  void Run(const std::string& script, bool onlyExisting = false) {
    cQELPatch patch(U16(script));
    const cPStringList& existing = cQELExistingFiles::getInstance()->getFileNames(patch, false);
    patch.doPatch(onlyExisting, existing);
  }

  std::vector<std::string> Folder(const std::string& relative) { return qeltest::FolderNames(inst_.OnC(relative)); }
  std::string PatchInfo() { return qeltest::ReadFileBytes(inst_.OnC("PROG/PATCHINF.INI")); }

  // Runs the script in a process of its own (helpers/patch_run_killed.cpp)
  // that is killed at the step given ("<k>" or "move:<k>" after move k,
  // "note:<k>" when note write k is staged, "record:<k>" after record k);
  // answers what RunQuiet answers (-1 for a killed run).
  int RunKilled(const std::string& script, int killAfter) { return RunKilled(script, std::to_string(killAfter)); }
  int RunKilled(const std::string& script, const std::string& step) {
    return qeltest::RunQuiet(
        {std::string(QEL_TEST_HELPER_DIR) + "/patch_run_killed", inst_.OnC("LOCK"), script, step});
  }

  PatchInstallation inst_;
  qeltest::TempDir lock_;
  PatchEngine engine_{lock_.path()};
  BoxRecorder boxes_;
};

}  // namespace patchtest
