// Fuzz target: the rollback journal beside an index file
// (engine/index/IdxJournal.h), as a killed writer, a damaged disk or
// someone else may have left it.
//
// Three record files are made once, each caught in the middle of a change
// as a writer killed there leaves it (the files copied at the moment the
// change reached a point of the test seam): a delete after its first page
// was written, an insert that split a page (pages appended, its journal
// grown) after its second page, and a re-creation after the data file was
// emptied. The first input byte chooses one (bits 1..), and whether the
// target seals the rest (bit 0): its head and body hashes put right, so
// that the checks behind them are reached. The rest is the journal beside
// that file. The next transaction (a read) must then either refuse the
// journal whole and leave both files exactly as they are (the modify flag
// still set, and a change refused with report 107), or take it (the flag
// cleared); the journal the writer itself wrote must give the file as it was
// before the change (the re-creation: an empty file). Whatever was taken,
// the file is used on: work errors and reports, never a crash, a read or
// write outside a buffer or an endless walk.
//
// With the environment variable QEL_FUZZ_WRITE_SEEDS set to a folder, the
// target writes the three journals there as corpus seeds.
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/text/codec.h"
#include "engine/cache/cIdxCache.h"
#include "engine/data/DataFile.h"
#include "engine/data/DefFile.h"
#include "engine/io/FileErrors.h"
#include "engine/keys/KeyHelpers.h"
#include "fuzz/fuzz_support.h"
#include "platform/codec/checksum.h"

namespace {

constexpr int32_t kTask = 0x0F022004;
constexpr int32_t kRecLen = 24;

// Record i (version v): key 1 eight digits, key 2 four letters.
std::string MakeRecord(int i, int v = 0) {
  std::string r(static_cast<size_t>(kRecLen), '\0');
  const std::string key1 = std::to_string(10000000 + i);
  std::memcpy(&r[0], key1.data(), 8);
  const char* key2[] = {"abcd", "ABCD", "efgh", "zzzz"};
  std::memcpy(&r[8], key2[(i + v) % 4], 4);
  for (size_t x = 12; x < r.size(); ++x) r[x] = static_cast<char>('a' + (i + v + x) % 26);
  return r;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A record file caught in a change, and what it held before the change.
struct Caught {
  std::string index, data, journal;  // at the kill point
  std::string index_before, data_before;
  bool rebuild = false;
};
std::array<Caught, 3> g_caught;

// The kill point the change is caught at, and the files to copy there.
std::string g_point;
int g_left = 0;
std::string g_base;
Caught* g_target = nullptr;

void CopyAtPoint(const char* point) {
  if (g_target == nullptr || g_point != point || --g_left != 0) return;
  g_target->index = ReadAll(g_base + ".IDX");
  if (g_target->index.empty()) g_target->index = ReadAll(g_base + ".idx");
  g_target->data = ReadAll(g_base + ".DAT");
  g_target->journal = ReadAll(g_base + ".JNL");
  g_target = nullptr;
}

void Catch(int n, int records, const char* point, int occurrence, const std::function<void(DataFile&)>& change) {
  const std::string name = "TPLJ" + std::to_string(n);
  g_base = qelfuzz::WorkFolder() + "/" + name;
  DefFileValues v;
  v.keys[0].Set(0, 8, 1);
  v.keys[1].Set(8, 4, 1);
  v.rec_len = kRecLen;
  v.keys_used = 2;
  v.file_no = 32;
  v.file_type = 'I';
  AnsiString def = FormatDefFile(v);
  qelfuzz::WriteInput(name + ".def", reinterpret_cast<const uint8_t*>(def.data()), def.size());
  cIdxCache cache(kTask);
  DataFile maker(&cache, nullptr);
  qelfuzz::Check(maker.CreateFromDef(Utf8ToAnsi(g_base + ".DAT")), "cannot create a template");
  DataFile f(&cache, nullptr);
  qelfuzz::Check(f.Open(Utf8ToAnsi(g_base + ".DAT")), "cannot open a template");
  for (int i = 0; i < records; ++i) {
    std::string r = MakeRecord(i);
    qelfuzz::Check(f.Write(r.data(), nullptr), "cannot write a template record");
  }
  Caught& c = g_caught[static_cast<size_t>(n)];
  c.index_before = ReadAll(g_base + ".IDX");
  if (c.index_before.empty()) c.index_before = ReadAll(g_base + ".idx");
  c.data_before = ReadAll(g_base + ".DAT");
  c.rebuild = std::string(point) == "data file emptied";
  g_point = point;
  g_left = occurrence;
  g_target = &c;
  DataFile::SetKillPointHookForTests(CopyAtPoint);
  change(f);
  DataFile::SetKillPointHookForTests(nullptr);
  f.Close();
  qelfuzz::Check(TakeWorkError(kTask) == 0, "template work error");
  qelfuzz::Check(g_target == nullptr && !c.journal.empty(), "the change did not reach its point");
}

void MakeTemplates() {
  static bool made = false;
  if (made) return;
  made = true;
  Catch(0, 40, "page written", 1, [](DataFile& f) {
    std::string r = MakeRecord(5);
    qelfuzz::Check(f.Delete(r.data()), "template delete");
  });
  // Key 1 of 8 bytes holds 102 entries a page: the 103rd splits the root.
  Catch(1, 102, "page written", 2, [](DataFile& f) {
    std::string r = MakeRecord(102);
    qelfuzz::Check(f.Write(r.data(), nullptr), "template split");
  });
  Catch(2, 40, "data file emptied", 1, [](DataFile& f) { qelfuzz::Check(f.ReCreate(), "template re-creation"); });
  if (const char* folder = std::getenv("QEL_FUZZ_WRITE_SEEDS")) {
    for (size_t n = 0; n < g_caught.size(); ++n) {
      std::ofstream out(std::string(folder) + "/journal_" + std::to_string(n), std::ios::binary);
      out.put(static_cast<char>(n << 1));
      out.write(g_caught[n].journal.data(), static_cast<std::streamsize>(g_caught[n].journal.size()));
    }
  }
}

// The head's and the body's hashes put right (the format's offsets).
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Seal(std::string& journal) {
  if (journal.size() < 64) return;
  auto* bytes = reinterpret_cast<uint8_t*>(journal.data());
  const uint32_t body = static_cast<uint32_t>(GetInt32LE(bytes + 8));
  if (body <= journal.size() - 64) PutU64(bytes + 16, platform::Hash64(bytes + 64, body));
  PutU64(bytes + 56, platform::Hash64(bytes, 56));
}

}  // namespace

int fuzz_index_journal(const uint8_t* data, size_t size) {
  qelfuzz::Setup();
  MakeTemplates();
  if (size == 0) return 0;
  const Caught& caught = g_caught[(data[0] >> 1) % g_caught.size()];
  std::string journal(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) != 0) Seal(journal);
  const std::string base = qelfuzz::WorkFolder() + "/FUZZJNL";
  qelfuzz::WriteInput("FUZZJNL.IDX", reinterpret_cast<const uint8_t*>(caught.index.data()), caught.index.size());
  qelfuzz::WriteInput("FUZZJNL.DAT", reinterpret_cast<const uint8_t*>(caught.data.data()), caught.data.size());
  qelfuzz::WriteInput("FUZZJNL.JNL", reinterpret_cast<const uint8_t*>(journal.data()), journal.size());
  {
    cIdxCache cache(kTask);
    DataFile f(&cache, nullptr);
    qelfuzz::Check(f.Open(Utf8ToAnsi(base + ".DAT")), "the caught file does not open");
    std::string buffer(static_cast<size_t>(kRecLen), '\0');
    const auto step = [](const std::function<void()>& body) { qelfuzz::EngineStep(kTask, body); };
    // The next transaction: it puts the change back, or refuses the journal.
    step([&] {
      std::string r = MakeRecord(1);
      f.Read(r.data(), nullptr);
    });
    const std::string index_now = ReadAll(base + ".IDX"), data_now = ReadAll(base + ".DAT");
    qelfuzz::Check(index_now.size() > 2041, "the index is gone");
    if (index_now[2041] != 0) {
      qelfuzz::Check(index_now == caught.index && data_now == caught.data, "a refused journal changed the file");
      bool written = true;
      step([&] {
        std::string r = MakeRecord(500);
        written = f.Write(r.data(), nullptr);
      });
      qelfuzz::Check(!written, "a change of a file with a refused journal went through");
      qelfuzz::Check(ReadAll(base + ".IDX") == caught.index && ReadAll(base + ".DAT") == caught.data,
                     "a refused change wrote into the file");
      qelfuzz::Check(journal != caught.journal, "the writer's own journal was refused");
    } else if (journal == caught.journal) {
      if (caught.rebuild)
        qelfuzz::Check(data_now.empty() && f.GetRecCount() == 0, "the re-creation was not finished");
      else
        qelfuzz::Check(index_now == caught.index_before && data_now == caught.data_before,
                       "the writer's own journal did not give the file as it was");
    }
    // The file used on, whatever it holds now.
    const size_t step_limit = 4 * 120;
    for (int key = 1; key <= 2; ++key)
      for (bool forward : {true, false})
        step([&] {
          std::memset(buffer.data(), forward ? 0 : 0xFF, buffer.size());
          if (!(forward ? f.StartGroeGleich(buffer.data(), key) : f.StartGroesser(buffer.data(), key))) return;
          size_t steps = 0;
          while (forward ? f.ReadNext(buffer.data(), nullptr) : f.ReadPrev(buffer.data(), false, nullptr))
            qelfuzz::Check(++steps <= step_limit, "endless walk");
        });
    for (int i = 0; i < 8; ++i)
      step([&] {
        std::string r = MakeRecord(i * 3, 1);
        if (i % 2 == 0) f.ReWrite(r.data(), true, nullptr);
        else f.Delete(r.data());
      });
    qelfuzz::Check(buffer.size() == static_cast<size_t>(kRecLen), "buffer");
    f.Close();
    TakeWorkError(kTask);
  }
  qelfuzz::RemoveInput(base + ".DAT");
  qelfuzz::RemoveInput(base + ".IDX");
  qelfuzz::RemoveInput(base + ".JNL");
  return 0;
}
