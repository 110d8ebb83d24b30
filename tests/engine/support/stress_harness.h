// The multi-process stress run of the engine's files and its verification.
//
// Several worker processes (tests/engine/helpers/stress_worker.cpp) work on
// one set of files at once: each owns the records whose id modulo the number
// of workers is its number and writes, rewrites and deletes only those, and
// reads every record by both keys. Each worker keeps a log of its own:
//
//   I <id> <version> <op>   before a change (op W write, R rewrite, X delete)
//   D <id> <version> <op>   after the change was committed
//   E <text>                a fault the worker saw (wrong content, failure)
//   F <work error>          the engine refused a change because the file is
//                           marked damaged (its repair rule: reorganise)
//
// Versions of a record only grow, across the worker's restarts too. After
// the run every committed change must be in the files with its last content
// and nothing else may be; the index checker must pass; counts agree with
// reads. In the crash form one worker is killed with SIGKILL at random
// moments and started again; a change it had begun but not logged as
// committed may then be there or not, and the others must go on without
// waiting for time-outs.
//
// The record files: "STRESS.IDX" with key 1 (16 bytes, the id as zero-padded
// digits, unique) and key 2 (8 bytes, a value of the version shared by many
// records); a record's position carries its id and the low 12 bits of its
// version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace enginetest {

struct StressOptions {
  std::string worker_program;  // the stress_worker program
  std::string folder;          // an empty folder for the files
  bool network = false;        // byte-range locks (else the lock table)
  int workers = 4;
  int ids = 2000;              // record ids 0 .. ids-1
  int ops_per_worker = 1500;   // operations of each worker that is not killed
  bool crash = false;          // kill worker 0 at random moments
  uint64_t seed = 1;
  // Bound on the run of the surviving workers in real seconds: waiting for a
  // lock time-out of the engine (60 s) would pass it.
  double max_seconds = 40;
};

struct StressResult {
  bool ok = false;
  std::vector<std::string> faults;  // what went wrong; empty when ok
  // What happened.
  int64_t committed = 0;       // changes logged as committed
  int64_t reads = 0;           // reads logged by the workers
  int kills = 0;               // times worker 0 was killed
  int in_flight = 0;           // changes begun but not logged as committed (kills)
  int unconfirmed = 0;         // of them, those found in the files
  bool damaged = false;        // a kill left the file marked damaged
  int64_t records = 0;         // records in the files at the end
  double seconds = 0;          // real time of the run
  std::string Summary() const;
};

// Runs the workers on the folder and verifies the files afterwards.
StressResult RunStress(const StressOptions& options);

// ---- shared by the harness and the workers ----

constexpr int kStressKey1Length = 16;
constexpr int kStressKey2Length = 8;
constexpr int kStressVersionBits = 12;

std::string StressKey1(int id);
std::string StressKey2(int id, int64_t version);
int32_t StressPosition(int id, int64_t version);
int StressIdOfPosition(int32_t position);
int StressVersionBitsOfPosition(int32_t position);

}  // namespace enginetest
