// The demo of `make demo`: a small program that uses the record engine the
// way the family's programs do. It loads the engine library ("VORNIX32.DLL",
// the file libVORNIX32.so) by its path, registers a task, creates an article
// catalogue from a definition file, writes a few hundred articles, reads
// them by article number and by description, forwards and backwards, counts
// and filters a range, changes and locks a record, and ends its task,
// printing what it did; last it lists the data folder, each file with what
// it holds.
//
//   qel_demo <engine library> <data folder>
//
// scripts/run-demo lays out the data folder and runs it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/text/codec.h"
#include "engine/api/export_binder.h"
#include "include/vornix32.h"
#include "platform/module.h"
#include "platform/win/win_error.h"

namespace {

constexpr int32_t kTask = 4242;
constexpr int kArticles = 300;

// ARTIKEL records, 50 bytes: article number (8 bytes, key 1, as stored),
// description (30 bytes, key 2, upper-cased), price in cents (int32, key 3,
// numeric), stock (int32), unit (4 bytes).
constexpr int32_t kRecLen = 50;
constexpr size_t kNumber = 0, kText = 8, kPrice = 38, kStock = 42, kUnit = 46;

// The engine's exports the demo calls, bound by name.
struct Engine {
  decltype(&::GetDLLVersion) GetDLLVersion = nullptr;
  decltype(&::IdxGetVersionsInfo) IdxGetVersionsInfo = nullptr;
  decltype(&::InitIdxForProcess) InitIdxForProcess = nullptr;
  decltype(&::QuitIdxForProcess) QuitIdxForProcess = nullptr;
  decltype(&::GetAnzActiveApp) GetAnzActiveApp = nullptr;
  decltype(&::IdxCreate) IdxCreate = nullptr;
  decltype(&::IdxOpen) IdxOpen = nullptr;
  decltype(&::IdxClose) IdxClose = nullptr;
  decltype(&::IdxWrite) IdxWrite = nullptr;
  decltype(&::IdxRead) IdxRead = nullptr;
  decltype(&::IdxRewrite) IdxRewrite = nullptr;
  decltype(&::IdxStartGroeGleich) IdxStartGroeGleich = nullptr;
  decltype(&::IdxReadNext) IdxReadNext = nullptr;
  decltype(&::IdxReadPrev) IdxReadPrev = nullptr;
  decltype(&::IdxGetRecCount) IdxGetRecCount = nullptr;
  decltype(&::IdxGetRecCountInRange) IdxGetRecCountInRange = nullptr;
  decltype(&::IdxSetFilter) IdxSetFilter = nullptr;
  decltype(&::IdxClearFilters) IdxClearFilters = nullptr;
  decltype(&::IdxLockRec) IdxLockRec = nullptr;
  decltype(&::IdxUnlockRec) IdxUnlockRec = nullptr;

  bool Load(const std::string& path) {
    platform::ModuleHandle module = platform::LoadModule(path);
    if (module == nullptr) {
      std::printf("cannot load %s (error %u)\n", path.c_str(), platform::GetLastError());
      return false;
    }
    vornix32::ExportBinder bind(module);
    bind(GetDLLVersion, "GetDLLVersion");
    bind(IdxGetVersionsInfo, "IdxGetVersionsInfo");
    bind(InitIdxForProcess, "InitIdxForProcess");
    bind(QuitIdxForProcess, "QuitIdxForProcess");
    bind(GetAnzActiveApp, "GetAnzActiveApp");
    bind(IdxCreate, "IdxCreate");
    bind(IdxOpen, "IdxOpen");
    bind(IdxClose, "IdxClose");
    bind(IdxWrite, "IdxWrite");
    bind(IdxRead, "IdxRead");
    bind(IdxRewrite, "IdxRewrite");
    bind(IdxStartGroeGleich, "IdxStartGroeGleich");
    bind(IdxReadNext, "IdxReadNext");
    bind(IdxReadPrev, "IdxReadPrev");
    bind(IdxGetRecCount, "IdxGetRecCount");
    bind(IdxGetRecCountInRange, "IdxGetRecCountInRange");
    bind(IdxSetFilter, "IdxSetFilter");
    bind(IdxClearFilters, "IdxClearFilters");
    bind(IdxLockRec, "IdxLockRec");
    bind(IdxUnlockRec, "IdxUnlockRec");
    for (const std::string& name : bind.Missing()) std::printf("%s has no export %s\n", path.c_str(), name.c_str());
    return bind.Complete();
  }
};

// The definition file: 60 key lines, record length, keys used, file number,
// file kind, version (CR LF, Windows-1252).
std::string Definition() {
  std::string text = "0,8,A,Artikelnummer\r\n8,30,G,Bezeichnung\r\n38,4,N,Preis\r\n";
  for (int k = 4; k <= 60; ++k) text += "0,0,A\r\n";
  return text + "50,Recordl\xE4nge\r\n3,Anz. verwendete Keys\r\n1200,Filenummer\r\nI,Dateityp\r\n1,Fileversion\r\n";
}

void PutInt(std::string& r, size_t at, int32_t v) {
  for (int b = 0; b < 4; ++b)
    r[at + static_cast<size_t>(b)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
}

int32_t GetInt(const std::string& r, size_t at) {
  uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(r[at + static_cast<size_t>(b)]);
  return static_cast<int32_t>(v);
}

std::string Field(const std::string& r, size_t at, size_t length) {
  std::string s = r.substr(at, length);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The 300 articles of a heating installer's catalogue.
std::string Article(int i) {
  static const char* const kKinds[] = {"Rohr",
                                       "Bogen",
                                       "Muffe",
                                       "T-St\374ck",
                                       "Ventil",
                                       "Pumpe",
                                       "Thermostat",
                                       "Heizk\xF6rper",
                                       "Kessel",
                                       "Dichtung"};
  static const char* const kMaterials[] = {"Kupfer", "Stahl", "Messing", "Edelstahl", "PE-X", "Guss"};
  std::string r(kRecLen, ' ');
  char number[16];
  std::snprintf(number, sizeof number, "A%07d", 1000 + i * 37 % 9000);
  r.replace(kNumber, 8, number);
  std::string text =
      std::string(kKinds[i % 10]) + " " + kMaterials[(i / 10) % 6] + " DN" + std::to_string(10 + 5 * (i % 9));
  r.replace(kText, std::min<size_t>(30, text.size()), text.substr(0, 30));
  PutInt(r, kPrice, 150 + (i * 7919) % 250000);
  PutInt(r, kStock, (i * 13) % 120);
  r.replace(kUnit, 4, i % 10 == 0 ? "m   " : "Stk ");
  return r;
}

std::string Show(const std::string& r) {
  char line[160];
  const int32_t price = GetInt(r, kPrice);
  std::snprintf(line, sizeof line, "%s  %-30s %7d,%02d EUR  %3d %s", Field(r, kNumber, 8).c_str(),
                Field(r, kText, 30).c_str(), price / 100, price % 100, GetInt(r, kStock), Field(r, kUnit, 4).c_str());
  return AnsiToUtf8(line);  // the Windows-1252 umlauts for a UTF-8 terminal
}

// What each file the demo leaves in the data folder holds.
const std::map<std::string, const char*> kFolderFiles = {
    {"ARTIKEL.def", "the definition file ARTIKEL.DAT was created from"},
    {"ARTIKEL.DAT", "the article records, 50 bytes each"},
    {"ARTIKEL.idx", "the index of ARTIKEL.DAT: its header and the B-trees of the three keys"},
    {"LOCK.DAT", "the record lock file named at registration (an index file)"},
    {"LOCK.idx", "the index of the record lock file"},
    {"LOCK.ALK", "the slots of the locked records, one byte-range lock each"},
    {"LOCK.JNL", "the journal of the record lock file, kept since every lock opens it"},
    {"VORNIXS.APP", "the number of active applications"},
    {"VORNIXS.LOK", "the only-one-app lock"},
    {"curusers.lok", "the logged-in users, a 308-byte slot each"},
};

// Lists the files of the folder, each with its size and what it holds.
void ListFolder(const std::string& folder) {
  std::map<std::string, uintmax_t> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = entry.is_regular_file() ? entry.file_size() : 0;
  std::printf("The data folder %s now holds:\n", folder.c_str());
  for (const auto& [name, size] : files) {
    const auto known = kFolderFiles.find(name);
    std::printf("  %-13s %7ju bytes  %s\n", name.c_str(), size,
                known != kFolderFiles.end() ? known->second : "(not made by the demo)");
  }
}

int Fail(const char* what, int32_t result) {
  std::printf("FAILED: %s answered %d\n", what, result);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: qel_demo <engine library> <data folder>\n");
    return 2;
  }
  const std::string library = argv[1], folder = argv[2];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // its lines in order with the engine's messages, also in a pipe
  Engine e;
  if (!e.Load(library)) return 1;
  char versions[16];
  e.IdxGetVersionsInfo(versions, sizeof versions);
  std::printf("Engine %s loaded (GetDLLVersion %d, \"%s\")\n", library.c_str(), e.GetDLLVersion(), versions);
  // What needs a person (a refused objects folder, a damaged file) the
  // engine writes to standard error: the demo has no window system.

  // 1. The task, with the lock file of the data folder.
  const std::string lock = folder + "/LOCK.DAT";
  int32_t rc = e.InitIdxForProcess(kTask, lock.c_str(), 0);
  if (rc != idxResOk) return Fail("InitIdxForProcess", rc);
  std::printf("Task %d registered with lock file %s; active applications: %d\n", kTask, lock.c_str(),
              e.GetAnzActiveApp(kTask));

  // 2. The record file from its definition file.
  const std::string data = folder + "/ARTIKEL.DAT";
  std::ofstream(folder + "/ARTIKEL.def", std::ios::binary) << Definition();
  if ((rc = e.IdxCreate(kTask, data.c_str())) != idxResOk) return Fail("IdxCreate", rc);
  const int32_t file = e.IdxOpen(kTask, data.c_str());
  if (file <= 0) return Fail("IdxOpen", file);
  std::printf("Created %s from ARTIKEL.def (keys: article number, description, price) and opened it as file %d\n",
              data.c_str(), file);

  // 3. A few hundred records.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kArticles; ++i) {
    std::string r = Article(i);
    if ((rc = e.IdxWrite(kTask, file, r.data())) != idxResOk) return Fail("IdxWrite", rc);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::string again = Article(5);
  std::printf("Wrote %d articles in %.1f ms; IdxGetRecCount: %d\n", kArticles, ms, e.IdxGetRecCount(kTask, file));
  // A second record with a main key (key 1) that exists is refused.
  const int32_t twice = e.IdxWrite(kTask, file, again.data());
  std::string probe = Article(5);
  const bool exists = e.IdxRead(kTask, file, probe.data()) == idxResOk;
  std::printf("Writing article %s again: %d%s\n", Field(again, kNumber, 8).c_str(), twice,
              twice != idxResOk && exists ? " (refused: an article with that number, key 1, exists)" : "");

  // 4. Reading by two keys, forwards and backwards.
  auto read = [&](int32_t key, bool forward, size_t how_many, const char* title) {
    std::string buffer(kRecLen, forward ? '\0' : '\xFF');
    e.IdxStartGroeGleich(kTask, file, buffer.data(), key);
    std::printf("%s\n", title);
    size_t n = 0;
    while ((forward ? e.IdxReadNext(kTask, file, buffer.data()) : e.IdxReadPrev(kTask, file, buffer.data())) ==
           idxResOk) {
      if (n++ < how_many) std::printf("  %s\n", Show(buffer).c_str());
    }
    std::printf("  ... %zu records in all\n", n);
  };
  read(1, true, 4, "By article number, from the first:");
  read(1, false, 3, "By article number, from the last:");
  read(2, true, 4, "By description (upper-cased key), from A:");
  read(2, false, 3, "By description, from Z:");

  // 5. A range of the description key: counted, then read through a filter.
  std::string from(kRecLen, ' ');
  from.replace(kText, 30, std::string("VENTIL") + std::string(24, '\0'));
  const std::string to = "ventil" + std::string(24, '\xFF');
  const int32_t in_range = e.IdxGetRecCountInRange(kTask, file, 2, from.data(), to.data());
  e.IdxSetFilter(kTask, file, 1, from.data() + kText, to.data(), static_cast<int32_t>(kText), 30, 'A');
  std::string buffer = from;
  e.IdxStartGroeGleich(kTask, file, buffer.data(), 2);
  int read_in_range = 0;
  while (e.IdxReadNext(kTask, file, buffer.data()) == idxResOk) ++read_in_range;
  e.IdxClearFilters(kTask, file);
  std::printf(
      "Descriptions from \"VENTIL\" to \"ventil\": IdxGetRecCountInRange counts %d, a filtered read returns %d\n",
      in_range, read_in_range);

  // 6. A price range by the numeric key.
  std::string cheap(kRecLen, ' ');
  PutInt(cheap, kPrice, 0);
  std::string limit(4, '\0');
  PutInt(limit, 0, 5000);
  std::printf("Articles up to 50,00 EUR (by the price key): %d\n",
              e.IdxGetRecCountInRange(kTask, file, 3, cheap.data(), limit.data()));

  // 7. One article by its number: changed, and locked.
  std::string one = Article(7);
  if ((rc = e.IdxRead(kTask, file, one.data())) != idxResOk) return Fail("IdxRead", rc);
  std::printf("Read by number:   %s\n", Show(one).c_str());
  PutInt(one, kStock, GetInt(one, kStock) + 50);
  if ((rc = e.IdxRewrite(kTask, file, one.data())) != idxResOk) return Fail("IdxRewrite", rc);
  e.IdxRead(kTask, file, one.data());
  std::printf("After a delivery: %s\n", Show(one).c_str());
  rc = e.IdxLockRec(kTask, file, one.data());
  std::printf("IdxLockRec: %d, IdxUnlockRec: %d\n", rc, e.IdxUnlockRec(kTask, file, one.data()));

  // 8. The end.
  e.IdxClose(kTask, file);
  e.QuitIdxForProcess(kTask);
  std::printf("File closed and task %d ended.\n\n", kTask);
  ListFolder(folder);
  return 0;
}
