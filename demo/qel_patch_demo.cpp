// The patcher's part of `make demo`: a small installation whose article
// files the record engine creates, patched by the database patcher the way
// a program calls it on a new release, then checked.
//
//   qel_patch_demo <program folder> <data folder>
//
// The program folder holds the engine ("VORNIX32.DLL", libVORNIX32.so) and
// the patcher (libMendra32.so); both are loaded by path. The data folder
// becomes drive C: of the installation (the platform root is the caller's,
// QEL_PLATFORM_ROOT): "C:\DORNAKE\BLDAT\BLINIT.INI" names the program folder
// C:\PROG, the offer folder C:\OFF and the tariff years 21 and 22, each with
// an article file of 50-byte records. The patch script C:\PROG\DEMO.INI
// rebuilds each year's file with 60-byte records and a new currency field:
// a save copy (action 12), a temporary file with the new layout that
// replaces the file (10), the records copied (2) and the field set (4).
// A second run changes nothing (the item is in "PATCHINF.INI").
//
// It runs without windows and ends by itself; the exit code is 0 when every
// check held.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/api/export_binder.h"
#include "include/vornix32.h"
#include "include/mendra32.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/win/registry.h"
#include "platform/win/win_error.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kTask = 4343;
constexpr int32_t kOldLength = 50, kNewLength = 60, kFileNo = 1200;
const char* const kYears[] = {"21", "22"};

struct Engine {
  decltype(&::IdxVorxSetDoMsgBoxLogSilent) IdxVorxSetDoMsgBoxLogSilent = nullptr;
  decltype(&::InitIdxForProcess) InitIdxForProcess = nullptr;
  decltype(&::QuitIdxForProcess) QuitIdxForProcess = nullptr;
  decltype(&::IdxCreate) IdxCreate = nullptr;
  decltype(&::IdxOpen) IdxOpen = nullptr;
  decltype(&::IdxClose) IdxClose = nullptr;
  decltype(&::IdxWrite) IdxWrite = nullptr;
  decltype(&::IdxStartGroeGleich) IdxStartGroeGleich = nullptr;
  decltype(&::IdxReadNext) IdxReadNext = nullptr;
  decltype(&::IdxGetRecLength) IdxGetRecLength = nullptr;
  decltype(&::IdxGetFileNo) IdxGetFileNo = nullptr;

  bool Load(const std::string& path) {
    platform::ModuleHandle module = platform::LoadModule(path);
    if (module == nullptr) return false;
    vornix32::ExportBinder bind(module);
    bind(IdxVorxSetDoMsgBoxLogSilent, "IdxVorxSetDoMsgBoxLogSilent");
    bind(InitIdxForProcess, "InitIdxForProcess");
    bind(QuitIdxForProcess, "QuitIdxForProcess");
    bind(IdxCreate, "IdxCreate");
    bind(IdxOpen, "IdxOpen");
    bind(IdxClose, "IdxClose");
    bind(IdxWrite, "IdxWrite");
    bind(IdxStartGroeGleich, "IdxStartGroeGleich");
    bind(IdxReadNext, "IdxReadNext");
    bind(IdxGetRecLength, "IdxGetRecLength");
    bind(IdxGetFileNo, "IdxGetFileNo");
    return bind.Complete();
  }
};

// What one article file holds.
struct FileView {
  int32_t recLen = 0, fileNo = 0, records = 0;
  std::string first;  // the first record's number, description and currency
};

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Without trailing blanks and zero bytes.
std::string Trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(std::string(" \0", 2)) + 1); }

// The article file of a year: keys article number (0, 8), description (8,
// 30) and price (38, 4); ten articles.
bool MakeArticles(Engine& e, const fs::path& file) {
  std::string def = "0,8,A,Artikelnummer\r\n8,30,G,Bezeichnung\r\n38,4,N,Preis\r\n";
  for (int k = 4; k <= 60; ++k) def += "0,0,A\r\n";
  def += std::to_string(kOldLength) + ", RecLen\r\n3, KeysNo\r\n" + std::to_string(kFileNo) +
         ", FileNo\r\nI, Fileart\r\n1, Version\r\n";
  Write(fs::path(file).replace_extension(".def"), def);
  if (e.IdxCreate(kTask, file.c_str()) != idxResOk) return false;
  fs::remove(fs::path(file).replace_extension(".def"));
  const int32_t handle = e.IdxOpen(kTask, file.c_str());
  if (handle <= 0) return false;
  static const char* const kNames[] = {"Rohr Kupfer",  "Bogen Stahl", "Muffe Messing", "Ventil", "Pumpe",
                                       "Thermostat",   "Kessel",      "Dichtung",      "Fitting", "Heizkoerper"};
  for (int i = 0; i < 10; ++i) {
    std::string r(kOldLength, ' ');
    char number[9];
    std::snprintf(number, sizeof number, "A%07d", 1000 + i);
    r.replace(0, 8, number);
    r.replace(8, std::string(kNames[i]).size(), kNames[i]);
    const uint32_t price = 150u + 37u * static_cast<uint32_t>(i);
    for (int b = 0; b < 4; ++b) r[38 + b] = static_cast<char>(price >> (8 * b) & 0xFF);
    if (e.IdxWrite(kTask, handle, r.data()) != idxResOk) return false;
  }
  e.IdxClose(kTask, handle);
  return true;
}

FileView View(Engine& e, const fs::path& file) {
  FileView view;
  const int32_t handle = e.IdxOpen(kTask, file.c_str());
  if (handle <= 0) return view;
  view.recLen = e.IdxGetRecLength(kTask, handle);
  view.fileNo = e.IdxGetFileNo(kTask, handle);
  std::string r(static_cast<size_t>(view.recLen > 0 ? view.recLen : 1), ' ');
  e.IdxStartGroeGleich(kTask, handle, r.data(), 1);
  while (e.IdxReadNext(kTask, handle, r.data()) == idxResOk) {
    if (view.records++ == 0)
      view.first = r.substr(0, 8) + " \"" + Trimmed(r.substr(8, 30)) + "\"" +
                   (view.recLen >= kNewLength ? " currency \"" + Trimmed(r.substr(50, 10)) + "\"" : "");
  }
  e.IdxClose(kTask, handle);
  return view;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int g_failures = 0;
void Check(bool ok, const std::string& what) {
  std::printf("  [%s] %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++g_failures;
}

void Show(Engine& e, const fs::path& offer, const char* when) {
  std::printf("%s:\n", when);
  for (const char* year : kYears) {
    const FileView v = View(e, offer / year / "ARTIKEL.DAT");
    std::printf("  OFF\\%s\\ARTIKEL.DAT: record length %d, file number %d, %d records; first: %s\n", year, v.recLen,
                v.fileNo, v.records, v.first.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: qel_patch_demo <program folder> <data folder>\n");
    return 2;
  }
  const fs::path program = fs::absolute(argv[1]), data = fs::absolute(argv[2]);
  const fs::path offer = data / "OFF";

  // The installation on drive C:.
  fs::create_directories(data / "PROG");
  if (!platform::SetDriveMapping("C", data.string()) ||
      !platform::RegSetString(platform::RegHive::kCurrentUser, "Software\\Qelmont Systems\\Config", "Dir",
                              "C:\\DORNAKE\\BLDAT")) {
    std::printf("cannot lay out the installation in %s\n", data.c_str());
    return 1;
  }
  Write(data / "DORNAKE/BLDAT/BLINIT.INI",
        "[Login]\r\nUserKuerz=AB\r\nEXEPfad=C:\\PROG\r\nOffPfad=C:\\OFF\r\nAdrPfad=C:\\ADR\r\n"
        "[TarifJahr]\r\nJahr1=21\r\nJahr2=22\r\n");
  Write(data / "DORNAKE/BLDAT/BLINITAB.INI", "[Login]\r\nOffTarifJahr=22\r\n");

  Engine e;
  if (!e.Load((program / "libVORNIX32.so").string())) {
    std::printf("cannot load the engine of %s\n", program.c_str());
    return 1;
  }
  e.IdxVorxSetDoMsgBoxLogSilent(1);
  const std::string lock = (data / "LOCK.DAT").string();
  if (e.InitIdxForProcess(kTask, lock.c_str(), 0) != idxResOk) return 1;
  for (const char* year : kYears) {
    fs::create_directories(offer / year);
    if (!MakeArticles(e, offer / year / "ARTIKEL.DAT")) {
      std::printf("cannot create the article file of tariff year %s\n", year);
      return 1;
    }
  }
  Show(e, offer, "The engine made the article files of two tariff years");

  const std::string script =
      "[Patch0]\r\nTestVal=ARTIKEL-WAEHRUNG\r\nComment=Articles get a currency field (record length 50 -> 60)\r\n"
      "InpFile=ARTIKEL.DAT,1,0,0\r\nOutFile=ARTIKEL.DAT,5,0,0\r\n"
      "Action0=12,0,0\r\n"
      "Action1=10,0,0,60,0,0,1,3,0,8,1,8,30,2,38,4,0,\r\n"
      "Action2=2\r\n"
      "Action3=4,1,2,0,50,3,'EUR',\r\n";
  Write(data / "PROG/DEMO.INI", script);
  std::printf("\nThe patch script C:\\PROG\\DEMO.INI:\n%s", script.c_str());

  platform::ModuleHandle patcher = platform::LoadModule((program / "libMendra32.so").string());
  auto* doExtExtPatch = patcher != nullptr ? reinterpret_cast<decltype(&::DoExtExtPatch)>(
                                                 platform::GetModuleSymbol(patcher, "DoExtExtPatch"))
                                           : nullptr;
  if (doExtExtPatch == nullptr) {
    std::printf("cannot load the patcher of %s\n", program.c_str());
    return 1;
  }

  std::printf("\nDoExtExtPatch(0, 0, \"C:\\PROG\\DEMO.INI\", 0) on the patcher's own engine task ...\n");
  doExtExtPatch(0, 0, "C:\\PROG\\DEMO.INI", 0);
  Show(e, offer, "After the patch");
  for (const char* year : kYears) {
    const FileView v = View(e, offer / year / "ARTIKEL.DAT");
    const std::string where = std::string("tariff year ") + year;
    Check(v.recLen == kNewLength && v.records == 10 && v.fileNo == kFileNo,
          where + ": new record length, every record and the file number kept");
    Check(v.first.find("currency \"EUR\"") != std::string::npos, where + ": the new field is set");
  }
  std::vector<std::string> leftovers;
  for (const auto& entry : fs::directory_iterator(offer / "21"))
    if (entry.path().filename() != "ARTIKEL.DAT" && entry.path().filename() != "ARTIKEL.idx")
      leftovers.push_back(entry.path().filename().string());
  Check(leftovers.empty(), "no temporary or backup file left beside the article file");
  std::vector<std::string> saved;
  if (fs::exists(offer / "PATCHSAVE"))
    for (const auto& entry : fs::directory_iterator(offer / "PATCHSAVE")) saved.push_back(entry.path().filename());
  std::sort(saved.begin(), saved.end());
  for (const std::string& name : saved) std::printf("  OFF\\PATCHSAVE\\%s\n", name.c_str());
  Check(saved.size() == 5, "save copies of both years' files (data file and index) with their overview");
  const std::string done = ReadText(data / "PROG/PATCHINF.INI");
  std::printf("C:\\PROG\\PATCHINF.INI:\n%s", done.c_str());
  Check(done.find("ARTIKEL-WAEHRUNG=1") != std::string::npos, "the item is recorded as done");
  Check(!fs::exists(data / "PROG/patchfai.txt"), "no failure report (patchfai.txt)");

  std::printf("\nThe same call again ...\n");
  doExtExtPatch(0, 0, "C:\\PROG\\DEMO.INI", 0);
  for (const char* year : kYears) {
    const FileView v = View(e, offer / year / "ARTIKEL.DAT");
    Check(v.recLen == kNewLength && v.records == 10, std::string("tariff year ") + year + ": unchanged");
  }

  e.QuitIdxForProcess(kTask);
  platform::FreeModule(patcher);
  std::printf("\nPatcher demo: %s\n", g_failures == 0 ? "every check held" : "some checks FAILED");
  return g_failures == 0 ? 0 : 1;
}
