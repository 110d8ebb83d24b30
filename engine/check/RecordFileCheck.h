// The check of a record file's keys against its records (the command
// IdxCheck, engine/check/program/).
//
// A program killed in a change leaves its journal, and the next program puts
// the change back. A crash of the machine is another case: nothing is forced
// to the disk, so any subset of a change's writes may be there after it - a
// header written with the modify flag cleared but a page of a key lost, or
// a record of the data file lost while the keys name it - and the engine
// cannot tell (no flag, no report). Such a file's keys disagree: a key's
// walk gives a record count other than the data file holds, or leads to a
// record that is not there or holds another value. This check finds that,
// reading both files byte by byte apart from the engine (with the index walk
// of engine/check/IndexWalk.h), and names the key.
//
// The records of the data file (engine/data/DataFile.h has its format):
//   kinds I and J: every slot of the record length, but the positions on
//   the index's lists of deleted positions (header and list pages);
//   kinds V and W: every slot whose used length is not 0.
// Each key's walk must lead to exactly these records, each once, with the
// record's key bytes as its value (normalised as the engine compares them:
// numeric keys reversed, kind G upper-cased); in kinds J and W a secondary
// key of text kind whose bytes are all blanks has no entry.
//
// An index file given without a data file (the record lock file
// "LOCK.DAT", which is an index file of its own) is walked alone.
//
// Run it while no program changes the files (after a restart of the machine,
// before the programs start): it takes no lock, so a change on its way looks
// like a disagreement. A file whose modify flag is set has a change pending
// that the next program puts back from its journal; it is reported as such.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace idxcheck {

// What a key's walk gave, against the records that should have an entry.
struct KeyResult {
  int key = 0;               // 1 ..
  int32_t entries = 0;       // entries the walk gives
  int32_t expected = 0;      // records that have an entry of this key
  int32_t missing = 0;       // records without an entry
  int32_t stray = 0;         // entries that lead to no record (or to one twice)
  int32_t other_value = 0;   // entries whose value is not the record's key
  bool Agrees() const { return missing == 0 && stray == 0 && other_value == 0; }
};

struct RecordFileReport {
  // A file cannot be read (named in errors): missing, or not a regular
  // file (a link, FIFO, device or folder is never read).
  bool unreadable = false;
  // The index or the data file is damaged (or cannot be read).
  std::vector<std::string> errors;
  // The modify flag is set: a change is pending (put back by the next
  // program from its journal).
  bool change_pending = false;
  // The file named is an index file without a data file (the record lock
  // file): walked alone, its keys' entries counted.
  bool index_only = false;
  int32_t records = 0;  // records of the data file
  std::vector<KeyResult> keys;
  bool Whole() const;
};

// Checks the record file of the data file and the index file at the native
// paths.
RecordFileReport CheckRecordFile(const std::string& data_path, const std::string& index_path);

}  // namespace idxcheck
