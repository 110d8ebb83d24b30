/*
 * Checks a data file against its index. The index bytes go through the index walk, the live
 * records are rebuilt from the data file (fixed slots less the deleted positions, or variable
 * records), and each key is then compared both ways. From the entries to the records, entries that
 * lead nowhere, lead to a record twice or carry another value are counted; from the records to the
 * entries, the records that need an entry but have none are counted.
 */
#include "engine/check/RecordFileCheck.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/text/case_map.h"
#include "engine/check/FileBytes.h"
#include "engine/check/IndexWalk.h"
#include "engine/check/RegularFile.h"

namespace idxcheck {

namespace {

constexpr size_t kPage = 2048;
// Header offsets (engine/index/IdxFormat.h).
constexpr size_t kRecLen = 13, kMaxKeys = 17, kKeyTable = 18, kFileType = 750, kDelCount = 751,
                 kDelPositions = 753, kModifyFlag = 2041;
// Key kinds.
constexpr uint8_t kNumeric = 0, kAlphaUpper = 2;
constexpr char kIndexMagic[5] = {'\xFE', '\xFD', '\xFC', '\xFA', '\xF8'};

// Where a key's bytes lie in a record and its kind byte, from the key's descriptor.
struct Key {
  int offset = 0;
  int length = 0;
  uint8_t kind = 0;
};

// The records of the data file: position -> (start of its bytes, used length).
using Records = std::map<int32_t, std::pair<size_t, int32_t>>;

// Every rec_len slot from offset 0 is a record unless its position is deleted. For rec_len 100 and
// 350 bytes, the size is reported, and the records are 0, 100 and 200 less the deleted ones.
void FixedRecords(const std::string& data, int32_t rec_len, const std::set<int32_t>& deleted, Records* out,
                  std::vector<std::string>* errors) {
  if (data.size() % static_cast<size_t>(rec_len) != 0)
    errors->push_back("Datendatei: Größe " + std::to_string(data.size()) + " passt nicht zur Satzlänge " +
                      std::to_string(rec_len));
  // A deleted position must start a slot inside the file.
  for (int32_t p : deleted)
    if (p < 0 || p % rec_len != 0 || static_cast<size_t>(p) + static_cast<size_t>(rec_len) > data.size())
      errors->push_back("gelöschte Position " + std::to_string(p) + " außerhalb der Datendatei");
  for (size_t at = 0; at + static_cast<size_t>(rec_len) <= data.size(); at += static_cast<size_t>(rec_len))
    if (deleted.count(static_cast<int32_t>(at)) == 0) (*out)[static_cast<int32_t>(at)] = {at, rec_len};
}

// Each record starts with its used length and capacity (2 bytes each), and the next one starts
// capacity bytes on; used 0 marks a free slot. For used 30 and capacity 40 at 0, the record is {0,
// 30} and the next starts at 40. A bad header ends the scan, since the records after it cannot be
// found.
void VariableRecords(const std::string& data, int32_t rec_len, Records* out, std::vector<std::string>* errors) {
  size_t at = 0;
  while (at < data.size()) {
    const int used = U16(data, at), capacity = U16(data, at + 2);
    if (at + 4 > data.size() || capacity < 4 || at + static_cast<size_t>(capacity) > data.size() ||
        (used != 0 && (used < 4 || used > capacity || used > rec_len))) {
      errors->push_back("Datendatei: Satz bei " + std::to_string(at) + " unlesbar (Länge " + std::to_string(used) +
                        ", Platz " + std::to_string(capacity) + ")");
      return;
    }
    if (used != 0) (*out)[static_cast<int32_t>(at)] = {at, used};
    at += static_cast<size_t>(capacity);
  }
}

// The value a record's key has in the index (as the engine compares it), or
// false when the record holds no entry of the key.
bool KeyValue(const std::string& data, const std::pair<size_t, int32_t>& record, const Key& key, int k,
              bool blank_keys_skipped, std::string* value) {
  // A key lying past the record's used length has no entry.
  if (key.offset + key.length > record.second) return false;
  *value = data.substr(record.first + static_cast<size_t>(key.offset), static_cast<size_t>(key.length));
  const bool text = key.kind != kNumeric;
  // Only keys 2 and up of text kind are skipped when blank, and only when the caller passes
  // blank_keys_skipped.
  if (blank_keys_skipped && k >= 2 && text && value->find_first_not_of(' ') == std::string::npos) return false;
  if (key.kind == kNumeric) std::reverse(value->begin(), value->end());
  if (key.kind == kAlphaUpper) AnsiUpperCaseInPlace(value->data(), value->size());
  return true;
}

}  // namespace

// No errors, no pending change, and every key agrees.
bool RecordFileReport::Whole() const {
  if (!errors.empty() || change_pending) return false;
  return std::all_of(keys.begin(), keys.end(), [](const KeyResult& k) { return k.Agrees(); });
}

RecordFileReport CheckRecordFile(const std::string& data_path, const std::string& index_path) {
  RecordFileReport report;
  std::string index, data;
  const FileRead data_read = ReadRegularFile(data_path, &data);
  if (!data_read.ok) {
    report.errors.push_back("Datendatei nicht lesbar: " + data_path + " (" + data_read.why + ")");
    report.unreadable = true;
    return report;
  }
  const FileRead index_read = ReadRegularFile(index_path, &index);
  // With no index file beside it, a data file that starts with the index magic is taken as an
  // index itself.
  if (index_read.missing && data.compare(0, sizeof kIndexMagic, kIndexMagic, sizeof kIndexMagic) == 0) {
    // An index file of its own (the record lock file).
    report.index_only = true;
    index.swap(data);
  } else if (!index_read.ok) {
    report.errors.push_back("Indexdatei nicht lesbar: " + index_path + " (" + index_read.why + ")");
    report.unreadable = true;
    return report;
  }
  IndexReport walk = CheckIndexBytes(index);
  report.change_pending = index.size() > kModifyFlag && index[kModifyFlag] != 0;
  for (const std::string& e : walk.errors)
    if (!(report.change_pending && e == "Änderungsflag gesetzt")) report.errors.push_back("Index: " + e);
  // walk.records is empty when the walk stopped in the header, so there is nothing to compare.
  if (index.size() < 2 * kPage || walk.records.empty()) return report;
  if (report.index_only) {
    // With no data there is nothing to compare: expected equals entries, so each key agrees, and
    // key 1's entry count stands for the records.
    for (size_t k = 0; k < walk.records.size(); ++k) {
      KeyResult result;
      result.key = static_cast<int>(k + 1);
      result.entries = result.expected = static_cast<int32_t>(walk.records[k].size());
      report.keys.push_back(result);
    }
    report.records = static_cast<int32_t>(walk.records.front().size());
    return report;
  }

  const int32_t rec_len = I32(index, kRecLen);
  const int max_keys = static_cast<uint8_t>(index[kMaxKeys]);
  const char kind = index[kFileType];
  const bool variable = kind == 'V' || kind == 'W';
  if (rec_len <= 0) {
    report.errors.push_back("Satzlänge " + std::to_string(rec_len));
    return report;
  }
  Records records;
  if (variable) {
    VariableRecords(data, rec_len, &records, &report.errors);
  } else {
    std::set<int32_t> deleted(walk.deleted_in_lists.begin(), walk.deleted_in_lists.end());
    // Capped at 320, the header's limit, as in the index walk.
    const int in_header = std::min(U16(index, kDelCount), 320);
    for (int i = 0; i < in_header; ++i) deleted.insert(I32(index, kDelPositions + 4 * static_cast<size_t>(i)));
    FixedRecords(data, rec_len, deleted, &records, &report.errors);
  }
  report.records = static_cast<int32_t>(records.size());

  for (int k = 1; k <= max_keys && static_cast<size_t>(k) <= walk.records.size(); ++k) {
    const size_t d = kKeyTable + 12 * static_cast<size_t>(k - 1);
    // From the descriptor: the key's offset at +0, its length at +2 and its kind at +11.
    const Key key{U16(index, d), static_cast<uint8_t>(index[d + 2]), static_cast<uint8_t>(index[d + 11])};
    KeyResult result;
    result.key = k;
    const auto& entries = walk.records[static_cast<size_t>(k - 1)];
    result.entries = static_cast<int32_t>(entries.size());
    std::set<int32_t> seen;
    std::string value;
    for (const auto& [entry_value, position] : entries) {
      auto it = records.find(position);
      if (it == records.end() || !seen.insert(position).second ||
          !KeyValue(data, it->second, key, k, kind == 'J' || kind == 'W', &value)) {
        ++result.stray;
        continue;
      }
      if (value != entry_value) ++result.other_value;
    }
    // Second pass: every record that should carry this key and has none from the first pass counts
    // as missing.
    for (const auto& [position, record] : records) {
      if (!KeyValue(data, record, key, k, kind == 'J' || kind == 'W', &value)) continue;
      ++result.expected;
      if (seen.count(position) == 0) ++result.missing;
    }
    report.keys.push_back(result);
  }
  return report;
}

}  // namespace idxcheck
