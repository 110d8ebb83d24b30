// Multi-process stress of the engine's record files: four processes change,
// read, walk and lock the records of one file at once, in local mode (lock table) and network
// mode (byte-range locks), then with two of the writers killed at random
// moments, a hundred times.
// Afterwards every committed change is there with its last content, nothing
// else is, the checker passes and the counts agree (see
// support/stress_harness.h). Kept to a few seconds; `make bench` runs the
// long form (bench/stress_long).
#include <gtest/gtest.h>

#include "tests/engine/support/engine_env.h"
#include "tests/engine/support/stress_harness.h"

using namespace enginetest;

namespace {

StressOptions Options(const EngineEnv& env, bool network, bool crash, uint64_t seed) {
  StressOptions o;
  o.worker_program = Helper("stress_worker");
  o.folder = env.dir().path();
  o.network = network;
  o.crash = crash;
  o.seed = seed;
  o.ids = 1200;
  o.ops_per_worker = 1200;
  return o;
}

class StressTest : public ::testing::TestWithParam<bool> {
 protected:
  EngineEnv env_;
};

class StressElsewhereTest : public ::testing::Test {
 protected:
  EngineEnv env_;
};

TEST_P(StressTest, FourWritersKeepEveryCommittedChange) {
  StressResult r = RunStress(Options(env_, GetParam(), false, 11));
  EXPECT_TRUE(r.ok) << r.Summary();
  EXPECT_GT(r.committed, 1500);
  EXPECT_GT(r.reads, 1000);
  EXPECT_GT(r.locks, 100);
  EXPECT_GT(r.records, 0);
}

// Writers killed in the middle of their changes (inserts, rewrites, key
// changes, deletes): no file ever refuses a change, every change answered 0
// is there, each killed one whole or absent, the index whole. Nobody waits
// for a lock of a dead writer, and none of its record locks is left.
TEST_P(StressTest, AWriterKilledAtRandomLosesNothingOfTheOthers) {
  StressOptions o = Options(env_, GetParam(), true, 23);
  o.victims = 2;
  o.min_kills = 100;
  StressResult r = RunStress(o);
  EXPECT_TRUE(r.ok) << r.Summary();
  EXPECT_GE(r.kills, 100);
  EXPECT_GT(r.committed, 0);
}

// Local mode with the machine-wide objects in /dev/shm, removed every 300 ms
// while the four programs work (RemoveIPC, a clean-up): each program goes
// over to the objects of the names without a change of another getting lost.
// Afterwards every committed change is there, nothing else is, and the
// indexes are whole.
TEST(StressRemovalTest, ObjectsRemovedFromSharedMemoryEvery300MillisecondsLoseNothing) {
  EngineEnv env;
  env.UseFallBackFolder();
  StressOptions o = Options(env, false, false, 37);
  o.ops_per_worker = 8000;
  o.remove_objects_every_ms = 300;
  o.remove_objects = [&] { RemoveMachineObjectsOfFiles(env.dir().path()); };
  StressResult r = RunStress(o);
  EXPECT_TRUE(r.ok) << r.Summary();
  EXPECT_GE(r.removals, 3) << r.Summary();
  EXPECT_GT(r.committed, 1500);
}

// The killed writer on another workstation (a platform root of its own,
// naming the files through a drive letter), in network mode: whoever runs
// the next transaction puts its change back.
TEST_F(StressElsewhereTest, AWriterOnAnotherWorkstationKilledAtRandomLeavesNothingBehind) {
  StressOptions o = Options(env_, true, true, 31);
  o.victim_root = env_.dir().path() + "/workstation2";
  o.min_kills = 100;
  StressResult r = RunStress(o);
  EXPECT_TRUE(r.ok) << r.Summary();
  EXPECT_GE(r.kills, 100);
}

// A file damaged from outside (the flag set, no journal of any change):
// changes are refused with report 107, and the reorganisation of the data
// file's records gives a sound file with every committed change.
TEST_P(StressTest, AFileDamagedFromOutsideIsRefusedAndReorganised) {
  StressOptions o = Options(env_, GetParam(), false, 5);
  o.ops_per_worker = 300;
  o.damage = true;
  StressResult r = RunStress(o);
  EXPECT_TRUE(r.ok) << r.Summary();
  EXPECT_TRUE(r.reorganised);
}

INSTANTIATE_TEST_SUITE_P(Modes, StressTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Network" : "Local"; });

}  // namespace
