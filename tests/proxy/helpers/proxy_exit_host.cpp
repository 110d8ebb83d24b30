// A program that ends its engine session from an exit handler it registered
// before it loaded the proxy, as a program does whose dataset layer was made
// before its first engine call: at the program's end that handler runs after
// the proxy's own static objects are gone.
//
//   proxy_exit_host <proxy> <work folder>
//
// Registers task 7 with "<work folder>/LOCK.DAT", creates KUNDEN.DAT there
// from a definition file and prints "session <register> <file ident>"; then
// ends. The exit handler closes the file and ends the task through the
// proxy and prints "at exit <IdxClose> <QuitIdxForProcess>".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "include/vornix32.h"
#include "platform/module.h"
#include "platform/win/win_error.h"

namespace {

constexpr int32_t kTask = 7;

decltype(&::IdxClose) g_close = nullptr;
decltype(&::QuitIdxForProcess) g_quit = nullptr;
int32_t g_file = 0;

void EndSessionAtExit() {
  if (g_close == nullptr || g_quit == nullptr) return;
  const int32_t closed = g_close(kTask, g_file);
  const int32_t quit = g_quit(kTask);
  std::printf("at exit %d %d\n", closed, quit);
  std::fflush(stdout);
}

// 40-byte records of kind I, key 1 a 6-byte number.
std::string Definition() {
  std::string text = "0,6,A,Nummer\r\n";
  for (int k = 2; k <= 60; ++k) text += "0,0,A\r\n";
  return text + "40,Recordlaenge\r\n1,Anz. verwendete Keys\r\n4711,Filenummer\r\nI,Dateityp\r\n1,Fileversion\r\n";
}

template <typename F>
F Export(platform::ModuleHandle proxy, const char* name) {
  return reinterpret_cast<F>(platform::GetModuleSymbol(proxy, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::atexit(&EndSessionAtExit);
  platform::ModuleHandle proxy = platform::LoadModule(argv[1]);
  if (proxy == nullptr) {
    std::printf("fail cannot load the proxy: %u\n", platform::GetLastError());
    return 1;
  }
  auto init = Export<decltype(&::InitIdxForProcess)>(proxy, "InitIdxForProcess");
  auto create = Export<decltype(&::IdxCreate)>(proxy, "IdxCreate");
  auto open = Export<decltype(&::IdxOpen)>(proxy, "IdxOpen");
  g_close = Export<decltype(&::IdxClose)>(proxy, "IdxClose");
  g_quit = Export<decltype(&::QuitIdxForProcess)>(proxy, "QuitIdxForProcess");
  if (init == nullptr || create == nullptr || open == nullptr || g_close == nullptr || g_quit == nullptr) {
    std::printf("fail an export is missing\n");
    return 1;
  }
  const std::string folder = argv[2];
  std::ofstream(folder + "/KUNDEN.def", std::ios::binary) << Definition();
  const int32_t registered = init(kTask, (folder + "/LOCK.DAT").c_str(), 0);
  const std::string data = folder + "/KUNDEN.DAT";
  if (create(kTask, data.c_str()) == 0) g_file = open(kTask, data.c_str());
  std::printf("session %d %d\n", registered, g_file);
  std::fflush(stdout);
  return 0;
}
