// The walk of an index file byte by byte, apart from the engine's own code:
// every breach of the format's invariants (engine/index/IdxFormat.h) is
// named, and every key's entries are listed in key order. The tests use it
// to check what the engine wrote, the fuzz targets as an oracle, and the
// command IdxCheck (engine/check/RecordFileCheck.h) on the files of an
// installation.
//
// What it checks:
// - the header: magic, key count, descriptors (n and 2n), list heads, flag;
// - each key's tree: every leaf at one depth, every page but the root filled
//   with n..2n entries, values strictly ascending in order, children valid
//   pages, no page used twice;
// - duplicate chains: slot links (first slot names the last, the others
//   their previous), counts 1..10 with only the last slot short, positions
//   ascending and above the entry's own, no slot in two chains, free slots
//   all zero;
// - the chain of duplicate pages (previous links, sequence numbers), the
//   deleted-position list pages and the free chain: acyclic and disjoint
//   from the trees;
// - no page lost: every page belongs to exactly one of them.
// The texts are German, as the system's other texts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace idxcheck {

struct IndexReport {
  std::vector<std::string> errors;
  // Per key (index k - 1): (normalised value, record position) in key order.
  std::vector<std::vector<std::pair<std::string, int32_t>>> records;
  int32_t pages = 0;          // pages of the file (header included)
  int32_t free_pages = 0;     // pages on the free chain
  int32_t dup_pages = 0;      // duplicate pages
  int32_t deleted_in_header = 0;
  std::vector<int32_t> deleted_in_lists;
  std::vector<int32_t> roots;
  bool ok() const { return errors.empty(); }
  std::string Summary() const;
};

// The file at the native path (a regular file only, engine/check/RegularFile.h).
IndexReport CheckIndexFile(const std::string& path);
// The bytes of an index file.
IndexReport CheckIndexBytes(std::string bytes);

}  // namespace idxcheck
