// Fuzz target: a record file whose data file is damaged. The first input
// byte chooses the kind (I, J, V or W) of a sound record file of 40 records
// made once; the rest of the input replaces its data file, while the index
// stays as it was. The file is then used in every way: reads by key, walks
// over both keys in both directions, counts, rewrites, deletes and writes.
// A damaged data file must give work errors and reports, never a crash, a
// read or write outside a buffer or an endless walk.
#include <array>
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
#include "fuzz/fuzz_support.h"

namespace {

constexpr int32_t kTask = 0x0F022003;
constexpr int kRecords = 40;
constexpr const char kKinds[] = "IJVW";

bool Variable(char kind) { return kind == 'V' || kind == 'W'; }
int32_t RecLen(char kind) { return Variable(kind) ? 40 : 24; }
int Key1Offset(char kind) { return Variable(kind) ? 4 : 0; }

// Record i of a file of that kind (version v): key 1 eight digits, key 2
// four letters shared by several records.
std::string MakeRecord(char kind, int i, int v) {
  std::string r(static_cast<size_t>(RecLen(kind)), '\0');
  size_t at = static_cast<size_t>(Key1Offset(kind));
  std::string key1 = std::to_string(10000000 + i);
  std::memcpy(&r[at], key1.data(), 8);
  const char* key2[] = {"abcd", "ABCD", "    ", "zzzz"};
  std::memcpy(&r[at + 8], key2[(i + v) % 4], 4);
  for (size_t x = at + 12; x < r.size(); ++x) r[x] = static_cast<char>('a' + (i + v + x) % 26);
  if (Variable(kind)) {
    int used = 16 + (i * 7 + v) % 25;  // 16..40
    r[0] = static_cast<char>(used & 0xFF);
    r[1] = static_cast<char>(used >> 8);
    r[2] = 0;
    r[3] = 0;
  }
  return r;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The index file of the sound record file of each kind.
std::array<std::string, 4> g_index;

void MakeTemplates() {
  static bool made = false;
  if (made) return;
  made = true;
  for (int n = 0; n < 4; ++n) {
    char kind = kKinds[n];
    DefFileValues v;
    int at = Key1Offset(kind);
    v.keys[0].Set(static_cast<uint16_t>(at), 8, 1);
    v.keys[1].Set(static_cast<uint16_t>(at + 8), 4, 2);
    v.rec_len = RecLen(kind);
    v.keys_used = 2;
    v.file_no = 31;
    v.file_type = static_cast<uint8_t>(kind);
    std::string base = qelfuzz::WorkFolder() + "/TPL" + kind;
    AnsiString def = FormatDefFile(v);
    qelfuzz::WriteInput(std::string("TPL") + kind + ".def", reinterpret_cast<const uint8_t*>(def.data()), def.size());
    cIdxCache cache(kTask);
    DataFile maker(&cache, nullptr);
    qelfuzz::Check(maker.CreateFromDef(Utf8ToAnsi(base + ".DAT")), "cannot create a template");
    DataFile f(&cache, nullptr);
    qelfuzz::Check(f.Open(Utf8ToAnsi(base + ".DAT")), "cannot open a template");
    for (int i = 0; i < kRecords; ++i) {
      std::string r = MakeRecord(kind, i, 0);
      qelfuzz::Check(f.Write(r.data(), nullptr), "cannot write a template record");
    }
    f.Close();
    qelfuzz::Check(TakeWorkError(kTask) == 0, "template work error");
    g_index[static_cast<size_t>(n)] = ReadAll(base + ".IDX");
    if (g_index[static_cast<size_t>(n)].empty()) g_index[static_cast<size_t>(n)] = ReadAll(base + ".idx");
    qelfuzz::Check(!g_index[static_cast<size_t>(n)].empty(), "template index not found");
  }
}

}  // namespace

int fuzz_data_file(const uint8_t* data, size_t size) {
  qelfuzz::Setup();
  MakeTemplates();
  if (size == 0) return 0;
  const char kind = kKinds[data[0] % 4];
  const std::string& index = g_index[data[0] % 4];
  const std::string base = qelfuzz::WorkFolder() + "/FUZZDTA";
  qelfuzz::WriteInput("FUZZDTA.IDX", reinterpret_cast<const uint8_t*>(index.data()), index.size());
  qelfuzz::WriteInput("FUZZDTA.DAT", data + 1, size - 1);
  const size_t step_limit = 4 * kRecords + 10;
  {
    cIdxCache cache(kTask);
    DataFile f(&cache, nullptr);
    if (f.Open(Utf8ToAnsi(base + ".DAT"))) {
      const int32_t rec_len = f.RecLength();
      std::string buffer(static_cast<size_t>(rec_len), '\0');
      const auto step = [](const std::function<void()>& body) { qelfuzz::EngineStep(kTask, body); };
      for (int i = 0; i < kRecords; i += 3)
        step([&] {
          std::string r = MakeRecord(kind, i, 0);
          std::memcpy(buffer.data(), r.data(), r.size());
          int32_t position = -1;
          f.Read(buffer.data(), &position);
        });
      for (int key = 1; key <= 2; ++key)
        for (bool forward : {true, false})
          step([&] {
            std::memset(buffer.data(), forward ? 0 : 0xFF, buffer.size());
            if (!(forward ? f.StartGroeGleich(buffer.data(), key) : f.StartGroesser(buffer.data(), key))) {
              TakeWorkError(kTask);
              if (forward) return;
            }
            size_t steps = 0;
            while (forward ? f.ReadNext(buffer.data(), nullptr) : f.ReadPrev(buffer.data(), false, nullptr))
              qelfuzz::Check(++steps <= step_limit, "endless walk");
          });
      step([&] { f.GetRecCount(); });
      step([&] {
        std::string low = MakeRecord(kind, 5, 0), high = MakeRecord(kind, 30, 0);
        int32_t ordinal = 0;
        f.GetRecCountInRange(1, low.data(), high.data() + Key1Offset(kind), -1, &ordinal);
      });
      for (int i = 0; i < kRecords; i += 4)
        step([&] {
          std::string r = MakeRecord(kind, i, 1);
          std::memcpy(buffer.data(), r.data(), r.size());
          f.ReWrite(buffer.data(), false, nullptr);
        });
      for (int i = 1; i < kRecords; i += 5)
        step([&] {
          std::string r = MakeRecord(kind, i, 0);
          std::memcpy(buffer.data(), r.data(), r.size());
          f.Delete(buffer.data());
        });
      for (int i = kRecords; i < kRecords + 5; ++i)
        step([&] {
          std::string r = MakeRecord(kind, i, 0);
          std::memcpy(buffer.data(), r.data(), r.size());
          f.Write(buffer.data(), nullptr);
        });
      step([&] {
        std::string r = MakeRecord(kind, 2, 0);
        std::memcpy(buffer.data(), r.data(), r.size());
        f.ChangeKey(2, "qqqq", buffer.data());
      });
      qelfuzz::Check(buffer.size() == static_cast<size_t>(rec_len), "buffer");
      f.Close();
    }
    TakeWorkError(kTask);
  }
  qelfuzz::RemoveInput(base + ".DAT");
  qelfuzz::RemoveInput(base + ".IDX");
  return 0;
}
