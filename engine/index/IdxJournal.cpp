#include "engine/index/IdxJournal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <utility>

#include "engine/base/EngineText.h"
#include "engine/index/IdxFormat.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/keys/KeyHelpers.h"
#include "platform/checksum.h"

namespace idxjournal {

namespace {

constexpr char kMagic[8] = {'Q', 'E', 'L', 'I', 'D', 'X', 'J', '1'};
constexpr int32_t kHeadCrcOffset = 60;
// The longest run of data bytes an entry may hold, whatever the record
// length says.
constexpr int32_t kMaxDataEntry = 1 << 20;

using Head = std::array<uint8_t, kHeadSize>;
using EntryHead = std::array<uint8_t, kEntryHeadSize>;

Head MakeHead(uint32_t body_length, uint32_t count, uint32_t body_crc, int32_t index_size, int32_t data_size) {
  Head h{};
  std::memcpy(h.data(), kMagic, sizeof kMagic);
  PutInt32LE(h.data() + 8, static_cast<int32_t>(body_length));
  PutInt32LE(h.data() + 12, static_cast<int32_t>(count));
  PutInt32LE(h.data() + 16, static_cast<int32_t>(body_crc));
  PutInt32LE(h.data() + 20, index_size);
  PutInt32LE(h.data() + 24, data_size);
  PutInt32LE(h.data() + kHeadCrcOffset, static_cast<int32_t>(platform::Crc32(0, h.data(), kHeadCrcOffset)));
  return h;
}

EntryHead MakeEntryHead(const Entry& e) {
  EntryHead h{};
  h[0] = e.kind;
  PutInt32LE(h.data() + 4, e.position);
  PutInt32LE(h.data() + 8, e.length);
  return h;
}

uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(GetInt32LE(p)); }

// The size of a new file of the header's layout: the header page, the first
// duplicate page (two or more keys) and one root per key.
int32_t NewFileSize(const idx::IdxHeader& h) {
  return idx::kPageSize * (1 + (h.max_keys >= 2 ? 1 : 0) + h.max_keys);
}

// Whether the header is that of a new file: every root, the duplicate page
// and the lists where a new file has them.
bool FreshLayout(const idx::IdxHeader& h, AnsiString* why) {
  AnsiString reason;
  if (!ValidateHeader(h, NewFileSize(h), &reason)) {
    *why = "neuer Kopf ungueltig: " + reason;
    return false;
  }
  int32_t at = idx::kPageSize * (h.max_keys >= 2 ? 2 : 1);
  for (int k = 0; k < h.max_keys; ++k, at += idx::kPageSize)
    if (h.keys[static_cast<size_t>(k)].root != at) {
      *why = "neuer Kopf: Wurzel " + std::to_string(k + 1);
      return false;
    }
  if (h.dup_page != (h.max_keys >= 2 ? idx::kPageSize : 0) || h.del_count != 0 || h.del_list_head != 0 ||
      h.free_head != 0) {
    *why = "neuer Kopf: Listen";
    return false;
  }
  return true;
}

}  // namespace

AnsiString JournalName(const AnsiString& index_name) { return engine_text::ChangeExt(index_name, "JNL"); }

// ---- writing ----

bool Writer::Begin(const std::string& native, const std::string& index_native, int32_t index_size,
                   int32_t data_size, const std::vector<Entry>& entries) {
  if (!FFile.IsOpen() || FPath != native) {
    FFile.Close();
    FPath = native;
    if (!FFile.OpenForWriting(native, index_native)) return false;
  }
  std::vector<EntryHead> heads;
  heads.reserve(entries.size());
  uint32_t crc = 0, length = 0;
  for (const Entry& e : entries) {
    heads.push_back(MakeEntryHead(e));
    crc = platform::Crc32(crc, heads.back().data(), kEntryHeadSize);
    crc = platform::Crc32(crc, e.bytes, static_cast<size_t>(e.length));
    length += kEntryHeadSize + static_cast<uint32_t>(e.length);
  }
  const Head head = MakeHead(length, static_cast<uint32_t>(entries.size()), crc, index_size, data_size);
  std::vector<platform::SideFile::Bytes> blocks;
  blocks.reserve(1 + 2 * entries.size());
  blocks.push_back({head.data(), head.size()});
  for (size_t i = 0; i < entries.size(); ++i) {
    blocks.push_back({heads[i].data(), heads[i].size()});
    blocks.push_back({entries[i].bytes, static_cast<size_t>(entries[i].length)});
  }
  // One write: a kill in it leaves the flag unset, and the journal stale.
  if (!FFile.WriteAt(0, blocks)) return false;
  FBodyLength = length;
  FCount = static_cast<uint32_t>(entries.size());
  FBodyCrc = crc;
  FIndexSize = index_size;
  FDataSize = data_size;
  return true;
}

bool Writer::Add(const std::vector<Entry>& entries, int32_t data_size) {
  if (!FFile.IsOpen()) return false;
  uint32_t crc = FBodyCrc, length = FBodyLength;
  if (!entries.empty()) {
    std::vector<EntryHead> heads;
    heads.reserve(entries.size());
    std::vector<platform::SideFile::Bytes> blocks;
    blocks.reserve(2 * entries.size());
    for (const Entry& e : entries) {
      heads.push_back(MakeEntryHead(e));
      crc = platform::Crc32(crc, heads.back().data(), kEntryHeadSize);
      crc = platform::Crc32(crc, e.bytes, static_cast<size_t>(e.length));
      length += kEntryHeadSize + static_cast<uint32_t>(e.length);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      blocks.push_back({heads[i].data(), heads[i].size()});
      blocks.push_back({entries[i].bytes, static_cast<size_t>(entries[i].length)});
    }
    if (!FFile.WriteAt(kHeadSize + static_cast<int64_t>(FBodyLength), blocks)) return false;
  }
  const int32_t new_data_size = FDataSize < 0 ? data_size : FDataSize;
  const Head head = MakeHead(length, FCount + static_cast<uint32_t>(entries.size()), crc, FIndexSize, new_data_size);
  std::vector<platform::SideFile::Bytes> blocks = {{head.data(), head.size()}};
  // Counted only now, once they are whole.
  if (!FFile.WriteAt(0, blocks)) return false;
  FBodyLength = length;
  FCount += static_cast<uint32_t>(entries.size());
  FBodyCrc = crc;
  FDataSize = new_data_size;
  return true;
}

// ---- reading ----

bool Read(platform::SideFile& file, const Facts& facts, Plan* plan, AnsiString* why) {
  auto refuse = [why](const AnsiString& text) {
    *why = text;
    return false;
  };
  *plan = Plan{};
  const int64_t size = file.Size();
  if (size < kHeadSize) return refuse("Journal zu kurz");
  Head head;
  if (!file.ReadAt(0, head.data(), head.size())) return refuse("Journal nicht lesbar");
  if (std::memcmp(head.data(), kMagic, sizeof kMagic) != 0) return refuse("kein Journal");
  if (U32(head.data() + kHeadCrcOffset) != platform::Crc32(0, head.data(), kHeadCrcOffset))
    return refuse("Pruefsumme des Journalkopfs");
  for (int i = 28; i < kHeadCrcOffset; ++i)
    if (head[static_cast<size_t>(i)] != 0) return refuse("Journalkopf");
  const uint32_t body_length = U32(head.data() + 8);
  const uint32_t count = U32(head.data() + 12);
  const uint32_t body_crc = U32(head.data() + 16);
  plan->index_size = GetInt32LE(head.data() + 20);
  plan->data_size = GetInt32LE(head.data() + 24);

  // The files it would restore bound it. An index size 0 marks the journal
  // of a re-creation.
  const bool rebuild_head = plan->index_size == 0;
  if (!rebuild_head && (plan->index_size < 2 * idx::kPageSize || plan->index_size % idx::kPageSize != 0 ||
                        plan->index_size > facts.index_size))
    return refuse("Indexgroesse " + std::to_string(plan->index_size));
  if (plan->data_size < -1 || (plan->data_size >= 0 && (facts.data_size < 0 || plan->data_size > facts.data_size)))
    return refuse("Datengroesse " + std::to_string(plan->data_size));
  const int64_t data_limit = plan->data_size >= 0 ? plan->data_size : std::max<int32_t>(facts.data_size, 0);
  const int64_t bound = 2 * (kEntryHeadSize + idx::kHeaderCopySize) +
                        static_cast<int64_t>(plan->index_size / idx::kPageSize) * (kEntryHeadSize + idx::kPageSize) +
                        data_limit * (kEntryHeadSize + 1);
  if (static_cast<int64_t>(body_length) > bound || kHeadSize + static_cast<int64_t>(body_length) > size)
    return refuse("Journallaenge " + std::to_string(body_length));
  if (count == 0 || static_cast<int64_t>(count) * kEntryHeadSize > body_length)
    return refuse("Eintraege " + std::to_string(count));

  idx::IdxHeader before;
  std::vector<uint8_t> before_bytes;
  std::set<int32_t> pages;
  std::vector<std::pair<int32_t, int32_t>> ranges;  // data: (position, end)
  uint32_t crc = 0;
  int64_t at = kHeadSize;
  const int64_t end = kHeadSize + static_cast<int64_t>(body_length);
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < count; ++i) {
    EntryHead eh;
    if (at + kEntryHeadSize > end || !file.ReadAt(at, eh.data(), eh.size())) return refuse("Eintrag " + std::to_string(i));
    PlannedEntry e;
    e.kind = eh[0];
    e.position = GetInt32LE(eh.data() + 4);
    e.length = GetInt32LE(eh.data() + 8);
    e.offset = at + kEntryHeadSize;
    const AnsiString which = "Eintrag " + std::to_string(i) + " (Art " + std::to_string(e.kind) + ", Position " +
                             std::to_string(e.position) + ", Laenge " + std::to_string(e.length) + ")";
    if (eh[1] != 0 || eh[2] != 0 || eh[3] != 0 || e.length < 1 || e.offset + e.length > end) return refuse(which);
    if ((i == 0) != (e.kind == kHeader)) return refuse(which + ": der Kopf zuerst, und nur einmal");
    switch (e.kind) {
      case kHeader:
        if (e.position != idx::kHeaderCopyOffset || e.length != idx::kHeaderCopySize) return refuse(which);
        break;
      case kPage:
        if (rebuild_head || e.length != idx::kPageSize || e.position < idx::kPageSize ||
            e.position % idx::kPageSize != 0 || e.position > plan->index_size - idx::kPageSize ||
            !pages.insert(e.position).second)
          return refuse(which);
        break;
      case kData: {
        const int64_t limit = plan->data_size >= 0 ? plan->data_size : facts.data_size;
        if (rebuild_head || facts.data_size < 0 || e.position < 0 ||
            e.length > std::min<int32_t>(std::max<int32_t>(before.rec_len, 4), kMaxDataEntry) ||
            static_cast<int64_t>(e.position) + e.length > limit)
          return refuse(which);
        ranges.emplace_back(e.position, e.position + e.length);
        break;
      }
      case kRebuild:
        if (!rebuild_head || i != 1 || count != 2 || (e.position != 0 && e.position != 1) ||
            e.length != idx::kHeaderCopySize || (e.position == 1 && facts.data_size < 0))
          return refuse(which);
        plan->rebuild = true;
        plan->empties_data = e.position == 1;
        break;
      default:
        return refuse(which);
    }
    // The bytes: read for the checksum, and the headers kept for their checks.
    bytes.resize(static_cast<size_t>(e.length));
    if (!file.ReadAt(e.offset, bytes.data(), bytes.size())) return refuse(which + " nicht lesbar");
    crc = platform::Crc32(crc, eh.data(), eh.size());
    crc = platform::Crc32(crc, bytes.data(), bytes.size());
    if (e.kind == kHeader) {
      before_bytes = bytes;
      before.Load(bytes.data());
      AnsiString reason;
      if (!rebuild_head && !ValidateHeader(before, plan->index_size, &reason))
        return refuse("alter Kopf ungueltig: " + reason);
    } else if (e.kind == kRebuild) {
      idx::IdxHeader fresh;
      fresh.Load(bytes.data());
      AnsiString reason;
      if (!FreshLayout(fresh, &reason)) return refuse(reason);
      plan->new_header = bytes;
    }
    plan->entries.push_back(e);
    at = e.offset + e.length;
  }
  if (at != end) return refuse("Journallaenge passt nicht zu den Eintraegen");
  if (rebuild_head != plan->rebuild) return refuse("Neuanlage ohne neuen Kopf");
  if (crc != body_crc) return refuse("Pruefsumme der Eintraege");
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) return refuse("Datenbereiche ueberlappen");
  // It belongs to the change in progress only while the file's header is
  // still the one it holds (a re-creation may have written its new one).
  const bool same_header = std::memcmp(before_bytes.data(), facts.header, idx::kHeaderCopySize) == 0;
  const bool rebuild_begun = plan->rebuild && std::memcmp(plan->new_header.data(), facts.header, 8) == 0;
  if (!same_header && !rebuild_begun) return refuse("Journal gehoert nicht zum Stand der Datei");
  return true;
}

}  // namespace idxjournal
