// engine_road: the engine's road through a shared data folder, as one
// program of a member or of root: the record file T.DAT created from its
// definition, opened, written, a record deleted, closed and opened again.
// It also makes the record file among the planter's sentinels.
//
//   engine_road define <data file>        writes the definition file beside it
//   engine_road make <data file> <mark>   a record file holding the mark (a sentinel)
//   engine_road road <folder>             the road; one line a step:
//                                                 "<step> <result>", then "boxes: <texts>"
//                                                 and "done" when every step succeeded
//
// Records are 64 bytes: a 16-byte main key, then text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/text/codec.h"
#include "include/vornix32.h"
#include "engine/data/DefFile.h"
#include "engine/keys/KeyDescriptor.h"
#include "platform/ui_hooks.h"
#include "platform/utf8.h"

namespace {

constexpr int32_t kTask = 6301;
constexpr int32_t kRecLen = 64;

// The engine's boxes (answered at once), for the road's output.
std::string g_boxes;
void KeepBoxes() {
  platform::SetMessageBoxHandler([](const std::u16string& text, const std::u16string&, uint32_t flags) {
    std::string message = platform::Utf16ToUtf8(text);
    for (char& c : message)
      if (c == '\n' || c == '\r') c = ' ';
    g_boxes += (g_boxes.empty() ? "" : " | ") + message;
    return platform::DefaultMessageBoxAnswer(flags);
  });
}

void Define(const std::string& data) {
  DefFileValues v;
  v.keys[0].Set(0, 16, kaAlphaNumerisch);
  v.rec_len = kRecLen;
  v.keys_used = 1;
  v.file_no = 63;
  const std::string def = data.substr(0, data.rfind('.')) + ".def";
  const AnsiString text = FormatDefFile(v);
  std::ofstream(def, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string Record(const std::string& key, const std::string& text) {
  std::string rec(kRecLen, ' ');
  rec.replace(0, key.size() < 16 ? key.size() : 16, key.substr(0, 16));
  rec.replace(16, text.size() < 48 ? text.size() : 48, text.substr(0, 48));
  return rec;
}

int Step(const char* name, int32_t result, int32_t ok, bool* all) {
  std::printf("%s %d\n", name, result);
  if (result != ok) *all = false;
  return result;
}

int Road(const std::string& folder) {
  bool all = true;
  const std::string data = folder + "/T.DAT";
  Step("register", InitIdxForProcessExt(kTask, (folder + "/LOCK.DAT").c_str(), 0, "MEMBER", "PC", "ROAD"), 0, &all);
  Step("create", IdxCreate(kTask, data.c_str()), 0, &all);
  int32_t file = IdxOpen(kTask, data.c_str());
  std::printf("open %d\n", file);
  std::fflush(stdout);
  all = all && file > 0;
  for (int i = 1; i <= 3 && file > 0; ++i) {
    std::string rec = Record("WRITTEN-" + std::to_string(i), "RECORD-WRITTEN by the road");
    Step("write", IdxWrite(kTask, file, rec.data()), 0, &all);
  }
  if (file > 0) {
    std::string rec = Record("WRITTEN-2", "");
    Step("delete", IdxDelete(kTask, file, rec.data()), 0, &all);
    Step("close", IdxClose(kTask, file), 0, &all);
  }
  file = IdxOpen(kTask, data.c_str());
  std::printf("reopen %d\n", file);
  all = all && file > 0;
  if (file > 0) {
    Step("count", IdxGetRecCount(kTask, file), 2, &all);
    Step("close", IdxClose(kTask, file), 0, &all);
  }
  QuitIdxForProcess(kTask);
  std::printf("boxes: %s\n", g_boxes.c_str());
  if (all) std::printf("done\n");
  return all ? 0 : 1;
}

int Make(const std::string& data, const std::string& mark) {
  Define(data);
  const std::string folder = data.substr(0, data.rfind('/'));
  bool all = true;
  Step("register", InitIdxForProcessExt(kTask, (folder + "/LOCK.DAT").c_str(), 0, "ROOT", "PC", "MAKE"), 0, &all);
  Step("create", IdxCreate(kTask, data.c_str()), 0, &all);
  const int32_t file = IdxOpen(kTask, data.c_str());
  for (int i = 1; i <= 3 && file > 0; ++i) {
    std::string rec = Record(mark.substr(0, 14) + std::to_string(i), mark);
    Step("write", IdxWrite(kTask, file, rec.data()), 0, &all);
  }
  if (file > 0) IdxClose(kTask, file);
  QuitIdxForProcess(kTask);
  return all && file > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Each step's line out at once: a run killed at its bound shows where it
  // stood.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  KeepBoxes();
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "define" && argc == 3) {
    Define(argv[2]);
    return 0;
  }
  if (command == "make" && argc == 4) return Make(argv[2], argv[3]);
  if (command == "road" && argc == 3) return Road(argv[2]);
  std::fprintf(stderr, "usage: engine_road define|make|road ...\n");
  return 2;
}
