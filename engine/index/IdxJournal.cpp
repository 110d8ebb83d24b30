/*
 * Writes and checks a journal beside an index file that holds bytes to put back: whole index
 * pages, ranges of the data file, or a new header for a re-creation. The journal is a head
 * followed by a body of entries. Each entry has its own short head and then its bytes, and the
 * body is chained into one running hash. Writer::Begin writes the head and the first entries in
 * one write. Writer::Add appends more entries and only then rewrites the head with the new length,
 * count and hash. Read checks all of this against the current files, and WrittenByAWriterOf checks
 * who may have written the journal.
 */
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

namespace idxjournal {

namespace {

// Read refuses a file whose first 8 bytes differ from these.
constexpr char kMagic[8] = {'Q', 'E', 'L', 'I', 'D', 'X', 'J', '1'};
// The head's own hash covers bytes 0..55 and is stored at 56. Bytes 48..55 stay zero, and Read
// requires that.
constexpr int32_t kHeadHashOffset = 56;
// The longest run of data bytes an entry may hold, whatever the record
// length says.
constexpr int32_t kMaxDataEntry = 1 << 20;

using Head = std::array<uint8_t, kHeadSize>;
using EntryHead = std::array<uint8_t, kEntryHeadSize>;

// Little-endian, lowest byte first; U64 reads the same layout back.
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t U64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint32_t U32(const uint8_t* p) { return static_cast<uint32_t>(GetInt32LE(p)); }

// Head layout: 8 body length, 12 entry count, 16 body hash, 24 index size, 28 data size, 32 the
// header's 8 counter bytes, 40 header hash, 56 head hash.
Head MakeHead(uint32_t body_length, uint32_t count, uint64_t body_hash, int32_t index_size, int32_t data_size,
              const uint8_t* counter, uint64_t header_hash) {
  Head h{};
  std::memcpy(h.data(), kMagic, sizeof kMagic);
  PutInt32LE(h.data() + 8, static_cast<int32_t>(body_length));
  PutInt32LE(h.data() + 12, static_cast<int32_t>(count));
  PutU64(h.data() + 16, body_hash);
  PutInt32LE(h.data() + 24, index_size);
  PutInt32LE(h.data() + 28, data_size);
  std::memcpy(h.data() + 32, counter, 8);
  PutU64(h.data() + 40, header_hash);
  PutU64(h.data() + kHeadHashOffset, platform::Hash64(h.data(), kHeadHashOffset));
  return h;
}

// Bytes 1..3 stay zero; Read refuses an entry head where they are not.
EntryHead MakeEntryHead(const Entry& e) {
  EntryHead h{};
  h[0] = e.kind;
  PutInt32LE(h.data() + 4, e.position);
  PutInt32LE(h.data() + 8, e.length);
  return h;
}

// Whether the header is that of a new file: every root, the duplicate page
// and the lists where a new file has them.
bool FreshLayout(const idx::IdxHeader& h, AnsiString* why) {
  // Size of a new file: the header page, a duplicate page when there are two or more keys, and one
  // root page per key. With 3 keys this is 2048 × (1 + 1 + 3) = 10240.
  const int32_t size = idx::kPageSize * (1 + (h.max_keys >= 2 ? 1 : 0) + h.max_keys);
  AnsiString reason;
  if (!ValidateHeader(h, size, &reason)) {
    *why = "neuer Kopf ungueltig: " + reason;
    return false;
  }
  // Roots follow the header and the duplicate page one page apart. With 3 keys they sit at 4096,
  // 6144 and 8192.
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

uint32_t Writer::Stage(const std::vector<Entry>& entries, platform::Hash64Stream& body) {
  // Hashes each entry's head and then its bytes, the same order Read uses. It appends to FBlocks
  // without clearing, so callers prepare FBlocks first. The blocks point into the caller's
  // entries, which must outlive the write. The return value is the length of these entries alone.
  std::vector<EntryHead>& heads = FHeads;
  heads.clear();
  heads.reserve(entries.size());  // no reallocation below: the blocks point into it
  uint32_t length = 0;
  for (const Entry& e : entries) {
    heads.push_back(MakeEntryHead(e));
    body.Add(heads.back().data(), kEntryHeadSize);
    body.Add(e.bytes, static_cast<size_t>(e.length));
    length += kEntryHeadSize + static_cast<uint32_t>(e.length);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    FBlocks.push_back({heads[i].data(), heads[i].size()});
    FBlocks.push_back({entries[i].bytes, static_cast<size_t>(entries[i].length)});
  }
  return length;
}

bool Writer::Write(int64_t at, const std::vector<Entry>& entries, platform::Hash64Stream& body, uint32_t* length) {
  // Nothing is written and length is left as it was.
  if (entries.empty()) return true;
  FBlocks.clear();
  *length += Stage(entries, body);
  return FFile.WriteAt(at, FBlocks);
}

bool Writer::Begin(const std::string& native, const platform::FileRights& index, const uint8_t* header,
                   int32_t index_size, int32_t data_size, const std::vector<Entry>& entries) {
  // When OpenAt fails for this path, the file is closed and opened anew for writing with the index
  // file's rights.
  if (!OpenAt(native)) {
    FFile.Close();
    FPath = native;
    if (!FFile.OpenForWriting(native, index)) return false;
  }
  // The first 8 bytes of the copy are the generation counter; Read compares them with the file's
  // header.
  std::memcpy(FCounter, header, 8);
  // The hash of the whole copy; Read uses it to decide whether the journal still belongs to the
  // file.
  FHeaderHash = platform::Hash64(header, idx::kHeaderCopySize);
  platform::Hash64Stream& body = FBody;
  body.Reset();
  FCount = 0;
  // Stays set if any write below fails, so Add refuses until a Begin succeeds.
  FBroken = true;  // until the write is done
  FBlocks.clear();
  // A placeholder, because the head needs the body hash, which is known only after Stage. Putting
  // it first lets head and body go out in one WriteAt.
  FBlocks.push_back({nullptr, 0});  // the head, once the body's hash is known
  const uint32_t length = Stage(entries, body);
  const Head head =
      MakeHead(length, static_cast<uint32_t>(entries.size()), body.Value(), index_size, data_size, FCounter, FHeaderHash);
  FBlocks[0] = {head.data(), head.size()};
  // One write: a kill in it leaves the flag unset, and the journal stale.
  if (!FFile.WriteAt(0, FBlocks)) return false;
  // The state is updated only after the write succeeded.
  FBodyLength = length;
  FCount = static_cast<uint32_t>(entries.size());
  FIndexSize = index_size;
  FDataSize = data_size;
  FBroken = false;
  return true;
}

bool Writer::Add(const std::vector<Entry>& entries, int32_t data_size) {
  if (!FFile.IsOpen() || FBroken) return false;
  // The body's hash goes on; a failure leaves it unusable until a new Begin.
  FBroken = true;
  platform::Hash64Stream& body = FBody;
  uint32_t length = FBodyLength;
  // New entries go directly after the existing body; length grows in a local and is committed only
  // on success.
  if (!Write(kHeadSize + static_cast<int64_t>(FBodyLength), entries, body, &length)) return false;
  // A negative FDataSize means no data size was recorded yet. The first Add supplies one, and
  // later values are ignored.
  const int32_t new_data_size = FDataSize < 0 ? data_size : FDataSize;
  const uint32_t count = FCount + static_cast<uint32_t>(entries.size());
  const Head head = MakeHead(length, count, body.Value(), FIndexSize, new_data_size, FCounter, FHeaderHash);
  // Counted only now, once they are whole.
  if (!FFile.WriteAt(0, {{head.data(), head.size()}})) return false;
  FBodyLength = length;
  FCount = count;
  FDataSize = new_data_size;
  FBroken = false;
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
  if (U64(head.data() + kHeadHashOffset) != platform::Hash64(head.data(), kHeadHashOffset))
    return refuse("Pruefsumme des Journalkopfs");
  for (int i = 48; i < kHeadHashOffset; ++i)
    if (head[static_cast<size_t>(i)] != 0) return refuse("Journalkopf");
  const uint32_t body_length = U32(head.data() + 8);
  const uint32_t count = U32(head.data() + 12);
  const uint64_t body_hash = U64(head.data() + 16);
  plan->index_size = GetInt32LE(head.data() + 24);
  plan->data_size = GetInt32LE(head.data() + 28);
  const uint8_t* counter = head.data() + 32;
  const uint64_t header_hash = U64(head.data() + 40);

  // The header as the file holds it: for a change to be put back it is the
  // one the change began with (checked below), and it must be sound.
  idx::IdxHeader now;
  now.Load(facts.header);
  // The files it would restore bound it. An index size 0 marks the journal
  // of a re-creation.
  const bool rebuild_head = plan->index_size == 0;
  // Outside a re-creation, the size to restore must be at least two pages, whole pages, and no
  // larger than the index file now is.
  if (!rebuild_head && (plan->index_size < 2 * idx::kPageSize || plan->index_size % idx::kPageSize != 0 ||
                        plan->index_size > facts.index_size))
    return refuse("Indexgroesse " + std::to_string(plan->index_size));
  // A data size of -1 means none was recorded. Any other value needs an existing data file no
  // smaller than it.
  if (plan->data_size < -1 || (plan->data_size >= 0 && (facts.data_size < 0 || plan->data_size > facts.data_size)))
    return refuse("Datengroesse " + std::to_string(plan->data_size));
  if (!rebuild_head) {
    AnsiString reason;
    if (!ValidateHeader(now, plan->index_size, &reason)) return refuse("Kopf der Datei ungueltig: " + reason);
  }
  const int64_t data_limit = plan->data_size >= 0 ? plan->data_size : std::max<int32_t>(facts.data_size, 0);
  // The largest body that can make sense: one re-creation entry, one entry per index page, and at
  // worst one entry per data byte. With index_size 8192 the page part is 4 entry heads plus 4 ×
  // 2048 bytes.
  const int64_t bound = kEntryHeadSize + idx::kHeaderCopySize +
                        static_cast<int64_t>(plan->index_size / idx::kPageSize) * (kEntryHeadSize + idx::kPageSize) +
                        data_limit * (kEntryHeadSize + 1);
  if (static_cast<int64_t>(body_length) > bound || kHeadSize + static_cast<int64_t>(body_length) > size)
    return refuse("Journallaenge " + std::to_string(body_length));
  // Every entry needs at least its own head inside the body.
  if (static_cast<int64_t>(count) * kEntryHeadSize > body_length) return refuse("Eintraege " + std::to_string(count));

  std::set<int32_t> pages;
  std::vector<std::pair<int32_t, int32_t>> ranges;  // data: (position, end)
  platform::Hash64Stream body;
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
    // Padding must be zero, and the bytes must be non-empty and lie within the body.
    if (eh[1] != 0 || eh[2] != 0 || eh[3] != 0 || e.length < 1 || e.offset + e.length > end) return refuse(which);
    switch (e.kind) {
      case kPage:
        // A page entry must be a whole, aligned page other than the header, lie inside the
        // restored size, and appear once. It is refused in a re-creation journal.
        if (rebuild_head || e.length != idx::kPageSize || e.position < idx::kPageSize ||
            e.position % idx::kPageSize != 0 || e.position > plan->index_size - idx::kPageSize ||
            !pages.insert(e.position).second)
          return refuse(which);
        break;
      case kData: {
        const int64_t limit = plan->data_size >= 0 ? plan->data_size : facts.data_size;
        // A data entry needs a data file and is at most max(rec_len, 4) bytes, capped at 1 MiB. It
        // must end within the recorded data size, or within the current one when none was
        // recorded.
        if (rebuild_head || facts.data_size < 0 || e.position < 0 ||
            e.length > std::min<int32_t>(std::max<int32_t>(now.rec_len, 4), kMaxDataEntry) ||
            static_cast<int64_t>(e.position) + e.length > limit)
          return refuse(which);
        ranges.emplace_back(e.position, e.position + e.length);
        break;
      }
      case kRebuild:
        // A re-creation entry must be the only entry, carry position 0 or 1, and hold a full
        // header copy. Position 1 marks that the data file is emptied, so it needs a data file.
        if (!rebuild_head || count != 1 || (e.position != 0 && e.position != 1) || e.length != idx::kHeaderCopySize ||
            (e.position == 1 && facts.data_size < 0))
          return refuse(which);
        plan->rebuild = true;
        plan->empties_data = e.position == 1;
        break;
      default:
        return refuse(which);
    }
    // The bytes: read for the hash, and a new header kept for its checks.
    bytes.resize(static_cast<size_t>(e.length));
    if (!file.ReadAt(e.offset, bytes.data(), bytes.size())) return refuse(which + " nicht lesbar");
    body.Add(eh.data(), eh.size());
    body.Add(bytes.data(), bytes.size());
    if (e.kind == kRebuild) {
      idx::IdxHeader fresh;
      fresh.Load(bytes.data());
      AnsiString reason;
      // The new header must describe a freshly built file, not just any valid header.
      if (!FreshLayout(fresh, &reason)) return refuse(reason);
      plan->new_header = bytes;
    }
    plan->entries.push_back(e);
    at = e.offset + e.length;
  }
  // The entries must fill the body exactly, with no bytes left over.
  if (at != end) return refuse("Journallaenge passt nicht zu den Eintraegen");
  // Catches an index size of 0 that comes without a re-creation entry. The reverse case was
  // already refused in the switch.
  if (rebuild_head != plan->rebuild) return refuse("Neuanlage ohne neuen Kopf");
  if (body.Value() != body_hash) return refuse("Pruefsumme der Eintraege");
  std::sort(ranges.begin(), ranges.end());
  // Ranges that merely touch, where one ends at the next one's start, pass; only real overlap is
  // refused.
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) return refuse("Datenbereiche ueberlappen");
  // It belongs to the change in progress only while the file's header is
  // still the one it began with (a re-creation may have written its new one).
  const bool same_header = std::memcmp(counter, facts.header, 8) == 0 &&
                           platform::Hash64(facts.header, idx::kHeaderCopySize) == header_hash;
  // Comparing only the counter bytes detects that the re-creation's new header is already in the
  // file.
  const bool rebuild_begun = plan->rebuild && std::memcmp(plan->new_header.data(), facts.header, 8) == 0;
  if (!same_header && !rebuild_begun) return refuse("Journal gehoert nicht zum Stand der Datei");
  return true;
}

bool WrittenByAWriterOf(const platform::FileRights& journal, const std::vector<platform::FileRights>& files,
                        AnsiString* why) {
  auto rights = [&journal] {
    return " (Besitzer " + std::to_string(journal.owner) + ", Gruppe " + std::to_string(journal.group) +
           ", Rechte " + engine_text::IntToBase(static_cast<int32_t>(journal.mode), 8, 4) + ")";
  };
  // The journal must be a regular file with exactly one name.
  if (!journal.regular || journal.links != 1) {
    *why = "Journal mit " + std::to_string(journal.links) + " Namen";
    return false;
  }
  // Its writer must be one who may write every file it would restore, and
  // nobody may write it who may not write each of them (an extended access
  // control list of any of them judged by its entries).
  for (const platform::FileRights& file : files) {
    switch (platform::JudgeSideFile(journal, file)) {
      case platform::SideVerdict::kWriterFile:
        continue;
      case platform::SideVerdict::kNotOneName:
        *why = "Journal mit " + std::to_string(journal.links) + " Namen";
        return false;
      case platform::SideVerdict::kOwnerMayNotWrite:
        *why = "Journal eines Benutzers, der die Datei nicht schreiben darf" + rights();
        return false;
      case platform::SideVerdict::kOthersMayWrite:
        *why = "Journal fuer Benutzer schreibbar, die die Datei nicht schreiben duerfen" + rights();
        return false;
    }
  }
  return true;
}

}  // namespace idxjournal
