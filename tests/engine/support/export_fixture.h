// The surroundings of the tests that call the engine's exports directly
// (the engine's static library): a registered task, record files made from
// definition files through IdxCreate, and the tables freed afterwards.
// Header only: the support sources are linked into the helper programs too,
// which have no GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "include/vornix32.h"
#include "engine/data/DefFile.h"
#include "engine/exports/cHandleList.h"
#include "engine/net/NetworkRecord.h"
#include "engine/tasks/cTaskList.h"
#include "tests/engine/support/datafile_fixture.h"
#include "tests/engine/support/engine_env.h"

namespace enginetest {

class ExportTest : public ::testing::Test {
 protected:
  static constexpr int32_t kTask = 71;
  static constexpr int32_t kOtherTask = 72;
  // Record length of the standard test file.
  static constexpr int32_t kRecLen = 16;

  // Registers kTask with the lock file "LOCK.DAT" of the test folder, on a
  // fresh handle table: one an earlier test of the process left (with its
  // released numbers, which come back first) is not this test's.
  void SetUp() override {
    cHandleList::Free();
    NetworkRecord::Instance().SetInstalled(false);
    ASSERT_EQ(Register(kTask), idxResOk);
  }
  // Ends every task left and frees the handle table and the task list.
  void TearDown() override {
    cHandleList::Free();
    cTaskList::Free();
  }

  std::string Path(const std::string& name) const { return env_.file(name); }
  std::string LockFile() const { return Path("LOCK.DAT"); }
  // Registers another task with the same lock file.
  int32_t Register(int32_t task) { return InitIdxForProcessExt(task, LockFile().c_str(), 0, "TESTER", "PC1", "PROG"); }
  // Writes the definition file and creates the record file through
  // IdxCreate (its result).
  int32_t Create(const std::string& name, const DefFileValues& values, int32_t task = kTask) {
    WriteDefinition(Path(name), values);
    return IdxCreate(task, Path(name).c_str());
  }
  // The standard test file: kind I, kRecLen bytes, key 1 at 0 (4 bytes,
  // text), key 2 at 4 (2 bytes, text), key 3 at 6 (int32, numeric).
  int32_t CreateStandard(const std::string& name, int32_t task = kTask) {
    return Create(name,
                  Definition('I', kRecLen, {{0, 4, kaAlphaNumerisch}, {4, 2, kaAlphaNumerisch}, {6, 4, kaNumerisch}}),
                  task);
  }
  // IdxOpen of a test file (its result).
  int32_t Open(const std::string& name, int32_t task = kTask) { return IdxOpen(task, Path(name).c_str()); }
  // A record of the standard file.
  static std::string Rec(const std::string& key1, const std::string& key2 = "  ", int32_t n = 0,
                         const std::string& text = "") {
    return Record(kRecLen, {{0, key1}, {4, key2}, {6, LE32(n)}, {10, text}});
  }

  EngineEnv env_;
};

}  // namespace enginetest
