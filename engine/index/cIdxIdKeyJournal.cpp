// The journal side of a key identity: what a change keeps beside the index
// file before it overwrites anything (engine/index/IdxJournal.h has the
// format and the reasons).
//
// A change begins at its first write to either file: the journal is written
// with the header as the file holds it, every page the change has altered
// so far as the file holds it, and what that write overwrites; then the
// modify flag is set. Later writes add what is not kept yet (pages altered
// since, other records, a first growth of the data file). The change ends
// with the header write that clears the flag (WriteHeader), or it is taken
// back from its journal (DiscardPendingHeaderChanges).
#include <algorithm>
#include <climits>
#include <map>
#include <mutex>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/KillPoints.h"
#include "engine/index/IdxFile.h"
#include "engine/index/cIdxIdKey.h"
#include "engine/io/FileErrors.h"
#include "platform/path.h"
#include "platform/win/win_error.h"

namespace {

engine_log::cScriboLogger* Log() { return engine_log::GetLogger("qel.vornixs.uidxfile.journal"); }

// The native paths of the journals of the index files this process wrote,
// by the index file's name: resolved once, not at every opening (the record
// lock file is opened for every lock). A name may come to name a file
// elsewhere (its drive mapped to another folder, its folder replaced), so a
// path kept is used only while it still names the file open under the name
// (one look-up instead of a resolution).
std::mutex g_paths_mutex;
std::map<AnsiString, std::pair<std::string, std::string>>* g_paths = nullptr;

bool ResolvedJournalPaths(const AnsiString& name, const platform::FileIdentity& file, std::string* journal,
                          std::string* index) {
  bool kept = false;
  {
    std::lock_guard<std::mutex> lock(g_paths_mutex);
    if (g_paths != nullptr) {
      auto it = g_paths->find(name);
      if (it != g_paths->end()) {
        *journal = it->second.first;
        *index = it->second.second;
        kept = true;
      }
    }
  }
  platform::FileIdentity now;
  if (kept && platform::GetFileIdentity(*index, &now) && now == file) return true;
  if (!platform::ResolvePath(AnsiToUtf8(idxjournal::JournalName(name)), journal) ||
      !platform::ResolvePath(AnsiToUtf8(name), index))
    return false;
  std::lock_guard<std::mutex> lock(g_paths_mutex);
  if (g_paths == nullptr) g_paths = new std::map<AnsiString, std::pair<std::string, std::string>>();
  if (g_paths->size() > 512) g_paths->clear();
  (*g_paths)[name] = {*journal, *index};
  return true;
}

}  // namespace

void FreeJournalPaths() {
  std::lock_guard<std::mutex> lock(g_paths_mutex);
  delete g_paths;
  g_paths = nullptr;
}

bool cIdxIdKey::JournalPaths(std::string* journal, std::string* index) {
  if (FJournalPath.empty() && !FFiles.empty()) {
    std::string j, i;
    if (ResolvedJournalPaths(FFiles.back()->FileName(), FFileId, &j, &i)) {
      FJournalPath = j;
      FIndexNative = i;
    }
  }
  *journal = FJournalPath;
  *index = FIndexNative;
  return !FJournalPath.empty();
}

bool cIdxIdKey::JournalRightsFor(const std::string& journal, platform::FileRights* rights) {
  // Only a journal to be opened looks at them (once, not at every change).
  if (FJournalWriter->OpenAt(journal)) return true;
  if (!FFiles.empty() && MulFileRights(FFiles.back()->FileVar(), rights)) return true;
  if (platform::GetLastError() == 0) platform::SetLastError(platform::kErrorInvalidHandle);
  return false;
}

bool cIdxIdKey::Cover(const std::vector<idxjournal::Entry>& extra, int32_t data_size) {
  if (FModifyState != kModifyAllowed && !BeginModification()) return false;
  const bool begin = !FModifySet;
  if (begin) {
    FChangeIndexSize = FFileSize;
    FCoveredPages.clear();
    FCoveredData.clear();
  }
  auto failed = [this](const AnsiString& what) {
    const uint32_t error = platform::GetLastError();
    Log()->error("Journal nicht geschrieben (" + what + ", Fehler " + std::to_string(error) + ") - " + FName);
    const int32_t code = MapDosError(error);
    if (PeekWorkError(Task()) == 0) SetErrorSilently(Task(), kFnAbsWrite, code != 0 ? code : kWeWriteError);
    return false;
  };
  std::string journal, index;
  if (!JournalPaths(&journal, &index)) return failed("Name");
  std::vector<idxjournal::Entry>& entries = FEntries;
  entries.clear();
  // Every page the change has altered and the file still holds as before
  // (pages appended by the change need nothing: the rollback cuts them off).
  std::vector<cCacheSeite*>& changed = FChangedScratch;
  FCache->List().ChangedPagesOf(this, &changed);
  std::vector<std::array<uint8_t, idx::kPageSize>> read;
  size_t unread = 0;
  for (cCacheSeite* page : changed) unread += page->DiskImage() == nullptr ? 1 : 0;
  read.reserve(unread);
  for (cCacheSeite* page : changed) {
    const int32_t at = page->Position();
    if (at >= FChangeIndexSize || PageCovered(at)) continue;
    const uint8_t* before = page->DiskImage();
    if (before == nullptr) {
      // A page made new over a free one without reading it: as the file has it.
      read.emplace_back();
      if (FFiles.empty() || MulReadAt(FFiles.back()->FileVar(), at, idx::kPageSize, read.back().data()) != idx::kPageSize)
        return failed("Seite " + std::to_string(at));
      before = read.back().data();
    }
    entries.push_back({idxjournal::kPage, at, before, idx::kPageSize});
  }
  const size_t pages_kept = entries.size();
  entries.insert(entries.end(), extra.begin(), extra.end());
  if (begin) {
    platform::FileRights rights;
    if (!JournalRightsFor(journal, &rights)) return failed(index);
    if (!FJournalWriter->Begin(journal, rights, FHeaderOnDisk.data(), FChangeIndexSize, data_size, entries))
      return failed(journal);
    engine_kill_points::Reach("journal written");
    // Only now the flag: a change begun is one whose journal is whole. The
    // header copy of the mark no longer is the file's from here on.
    if (FGenMark.IsOpen()) FGenMark.ForgetHeader();
    IdxFile* io = IoFile(true);
    if (!io->WriteByteAt(idx::kModifyFlagOffset, 1)) {
      FModifyState = kModifyRefused;
      ErrorPair pair = GetErrorPair(Task());
      FRefusal = pair.code != 0 ? pair : ErrorPair{kWeWriteError, kFnAbsWrite};
      io->FatalReport(115, 1, 0);  // "Set DirtyByte"
      SetErrorPair(Task(), pair);
      return false;
    }
    FModifySet = true;
    FFlagOnDisk = true;
    FModify.FModified = true;
    engine_kill_points::Reach("flag set");
  } else if (!entries.empty() || (data_size >= 0 && FJournalWriter->DataSize() < 0)) {
    if (!FJournalWriter->Add(entries, data_size)) return failed(journal);
    engine_kill_points::Reach("journal grown");
  }
  for (size_t i = 0; i < pages_kept; ++i)
    FCoveredPages.insert(std::lower_bound(FCoveredPages.begin(), FCoveredPages.end(), entries[i].position),
                         entries[i].position);
  return true;
}

bool cIdxIdKey::PageCovered(int32_t position) const {
  return std::binary_search(FCoveredPages.begin(), FCoveredPages.end(), position);
}

bool cIdxIdKey::CoverPages(const std::vector<cCacheSeite*>& pages) {
  bool all = FModifySet;
  for (size_t i = 0; all && i < pages.size(); ++i)
    all = pages[i]->Position() >= FChangeIndexSize || PageCovered(pages[i]->Position());
  FExtraScratch.clear();
  if (all || Cover(FExtraScratch, -1)) return true;
  // Not written, so the header must not be either: it would name them.
  FStoreFailed = true;
  return false;
}

bool cIdxIdKey::CoverIndexGrowth() {
  if (FModifySet) return true;
  FExtraScratch.clear();
  return Cover(FExtraScratch, -1);
}

bool cIdxIdKey::CoverDataGrowth(int32_t old_size) {
  if (FModifySet && FJournalWriter->DataSize() >= 0) return true;
  FExtraScratch.clear();
  return Cover(FExtraScratch, old_size);
}

bool cIdxIdKey::CoverDataBytes(DosFileVar& data, int32_t position, const uint8_t* old, int32_t known, int32_t n) {
  if (FModifyState != kModifyAllowed && !BeginModification()) return false;
  // Bytes at and after the data file's size when the change began go with
  // the cut back to that size.
  const int32_t limit = FModifySet && FJournalWriter->DataSize() >= 0 ? FJournalWriter->DataSize() : INT32_MAX;
  const int32_t end = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(position) + n, limit));
  // The parts not kept yet: a range kept is kept as the change found it.
  std::vector<std::pair<int32_t, int32_t>>& gaps = FGapsScratch;
  gaps.clear();
  int32_t from = position;
  auto it = std::upper_bound(FCoveredData.begin(), FCoveredData.end(), std::make_pair(position, INT32_MAX));
  if (it != FCoveredData.begin() && std::prev(it)->second > from) from = std::prev(it)->second;
  for (; from < end; ++it) {
    const int32_t next = it == FCoveredData.end() ? end : std::min(it->first, end);
    if (next > from) gaps.emplace_back(from, next);
    if (it == FCoveredData.end()) break;
    from = std::max(from, it->second);
  }
  if (gaps.empty()) return true;
  std::vector<idxjournal::Entry>& entries = FExtraScratch;
  entries.clear();
  std::vector<std::vector<uint8_t>> read;
  for (const auto& [a, b] : gaps) {
    const uint8_t* bytes;
    if (b <= position + known) {
      bytes = old + (a - position);
    } else {
      if (read.capacity() < gaps.size()) read.reserve(gaps.size());
      // What the caller did not have is read as the file holds it.
      read.emplace_back(static_cast<size_t>(b - a));
      if (MulReadAt(data, a, b - a, read.back().data()) != b - a) {
        if (PeekWorkError(Task()) == 0) SetErrorSilently(Task(), kFnAbsRead, kWeReadError);
        return false;
      }
      bytes = read.back().data();
    }
    entries.push_back({idxjournal::kData, a, bytes, b - a});
  }
  if (!Cover(entries, -1)) return false;
  // Kept now: merged into the ranges kept.
  int32_t a = position, b = end;
  auto first = std::lower_bound(FCoveredData.begin(), FCoveredData.end(), std::make_pair(a, INT32_MIN));
  if (first != FCoveredData.begin() && std::prev(first)->second >= a) --first;
  auto last = first;
  for (; last != FCoveredData.end() && last->first <= b; ++last) {
    a = std::min(a, last->first);
    b = std::max(b, last->second);
  }
  first = FCoveredData.erase(first, last);
  FCoveredData.insert(first, {a, b});
  return true;
}

bool cIdxIdKey::CoverRebuild(const idx::IdxHeader& header, bool empties_data) {
  if (FModifyState != kModifyAllowed && !BeginModification(true)) return false;
  std::string journal, index;
  if (!JournalPaths(&journal, &index)) {
    SetErrorSilently(Task(), kFnAbsWrite, kWeWriteError);
    return false;
  }
  std::array<uint8_t, idx::kHeaderCopySize> fresh;
  header.Store(fresh.data());
  // A journal of its own, also inside a change: the re-creation replaces
  // whatever that change wrote. The index size 0 marks a re-creation.
  const std::vector<idxjournal::Entry> entries = {
      {idxjournal::kRebuild, empties_data ? 1 : 0, fresh.data(), idx::kHeaderCopySize}};
  platform::FileRights rights;
  if (!JournalRightsFor(journal, &rights) ||
      !FJournalWriter->Begin(journal, rights, FHeaderOnDisk.data(), 0, -1, entries)) {
    const uint32_t error = platform::GetLastError();
    Log()->error("Journal nicht geschrieben (Fehler " + std::to_string(error) + ") - " + FName);
    SetErrorSilently(Task(), kFnAbsWrite, MapDosError(error) != 0 ? MapDosError(error) : kWeWriteError);
    return false;
  }
  engine_kill_points::Reach("journal written");
  if (!FModifySet) {
    IdxFile* io = IoFile(true);
    if (!io->WriteByteAt(idx::kModifyFlagOffset, 1)) return false;
    FModifySet = true;
    FFlagOnDisk = true;
    FModify.FModified = true;
  }
  FCoveredPages.clear();
  FCoveredData.clear();
  return true;
}

bool cIdxIdKey::FinishRebuild() {
  IdxFile* io = IoFile(true);
  if (!io->WriteByteAt(idx::kModifyFlagOffset, 0)) return false;
  FFlagOnDisk = false;
  EndChange();
  return true;
}

void cIdxIdKey::EndChange() {
  FModifySet = false;
  FChangeIndexSize = 0;
  FCoveredPages.clear();
  FCoveredData.clear();
}
