// The multi-process stress run of the engine's record files and its
// verification.
//
// Several worker processes (tests/engine/helpers/stress_worker.cpp) work on
// one record file at once through the engine's exported functions, each as a registered task (a user slot, a count
// of active applications, record locks of its own): each
// owns the records whose id modulo the number of workers is its number and
// writes, rewrites, re-keys (IdxChangeKey of key 2) and deletes only those,
// always under the record's lock; and it reads every record by key 1 and
// key 2 and locks others' records for a moment. Every call of the engine is
// timed on the scaled clock: one that lasts a lock time-out is a fault. Each
// worker keeps a log of its own:
//
//   S <incarnation>         the worker started
//   I <id> <version> <op>   before a change (op W write, R rewrite, K key 2
//                           changed to the value of that version, X delete)
//   D <id> <version> <op>   after the change was committed (answered 0)
//   E <text>                a fault the worker saw (wrong content, failure)
//   R <reads> <locks> <busy> at the end: reads, locks of others' records,
//                           locks found held by another
//
// Versions of a record only grow, across the worker's restarts too. After
// the run every committed change must be in the file with its last content
// and nothing else may be; the index checker must pass; counts agree with
// reads; every record can be locked (no lock of a dead worker is left); a
// new registration finds no user slot and no count of a dead worker. In
// the crash form the first `victims` workers are killed with SIGKILL at
// random moments (one at a time) and started again; a change a killed
// worker had begun but not logged as committed may then be there whole or
// not at all. Nobody's change is ever refused: the next transaction after a
// kill puts the killed change back. The others must go on without waiting
// for time-outs.
//
// A file damaged from outside (its modify flag set without a journal of
// that change, as a peer engine that keeps none leaves it) is refused with
// report 107: with `damage`, the harness marks the index so after the
// workers ended, checks that changes are refused, reorganises the file (a
// new record file from the records of the data file, as the family's
// reorganisation does) and checks that.
//
// The record file "STRESS.DAT" (kind I, 64 bytes):
//   0  16  key 1: the id as zero-padded digits (unique)
//  16   8  key 2: a value of (id, key version) shared by many records (the
//          key version is the version, or that of a later key change)
//  24  16  the version as zero-padded digits
//  40   1  the writing worker as a digit
//  41  23  payload letters of (id, version)
#pragma once

#include <cstdint>
#include <functional>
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
  bool crash = false;          // kill workers at random moments
  int victims = 1;             // the workers that may be killed (the first ones)
  int min_kills = 0;           // go on killing until as many kills were done
  bool damage = false;         // mark the index damaged from outside at the end
  // The victims on another workstation: a platform root of their own (made
  // here) whose drive "S:" is the folder, which they name as "S:".
  std::string victim_root;
  uint64_t seed = 1;
  // Bound on the run of the surviving workers in real seconds; 0: eight lock
  // time-outs of the engine on the scaled clock (a hang guard: a busy machine
  // slows the run a lot, to minutes). A worker that waits for a lock time-out is
  // caught by the worker itself (see kStressLockTimeoutMs).
  double max_seconds = 0;
  // Every that many milliseconds (0: never) while the workers run (not with
  // crash), remove_objects is called: it removes the machine-wide objects,
  // as systemd-logind's RemoveIPC or a clean-up removes them from /dev/shm.
  int remove_objects_every_ms = 0;
  std::function<void()> remove_objects;
};

struct StressResult {
  bool ok = false;
  std::vector<std::string> faults;  // what went wrong; empty when ok
  // What happened.
  int64_t committed = 0;       // changes logged as committed
  int64_t reads = 0;           // reads logged by the workers
  int64_t locks = 0;           // locks of others' records taken
  int64_t busy = 0;            // locks found held by another
  int kills = 0;               // times a worker was killed
  int removals = 0;            // times the machine-wide objects were removed
  int in_flight = 0;           // changes begun but not logged as committed (kills)
  int unconfirmed = 0;         // of them, those found in the file
  bool reorganised = false;    // the index damaged from outside was reorganised
  int64_t records = 0;         // records in the file at the end
  double seconds = 0;          // real time of the run
  std::string Summary() const;
};

// Runs the workers on the folder and verifies the files afterwards.
StressResult RunStress(const StressOptions& options);

// ---- shared by the harness and the workers ----

constexpr int kStressRecLen = 64;
constexpr int kStressKey1Length = 16;
constexpr int kStressKey2Offset = 16;
constexpr int kStressKey2Length = 8;
constexpr int32_t kStressFileNo = 4242;
// The shortest lock time-out of the engine (milliseconds of the scaled
// clock): a call of a worker that takes as long waited for a lock that was
// never let go (a lock of a dead worker left behind, or a dead lock), and is
// a fault however the machine is loaded.
constexpr uint64_t kStressLockTimeoutMs = 60000;

std::string StressKey1(int id);
std::string StressKey2(int id, int64_t key_version);
// The record of (id, version) written by the worker, its key 2 that of the
// key version (by default the version).
std::string StressRecord(int id, int64_t version, int worker, int64_t key_version = -1);
// Checks a record read from the file: false with the reason when its parts
// do not belong together; else its id, version and key 2 value.
bool StressParse(const std::string& record, int* id, int64_t* version, std::string* key2, std::string* why);

}  // namespace enginetest
