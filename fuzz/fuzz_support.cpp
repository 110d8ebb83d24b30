/*
 * Holds the process-wide surroundings of the fuzz targets. Setup makes the work folder and the
 * platform root once and registers RemoveFolder, which clears at exit what the run left behind.
 * Inputs pass through WriteInput and RemoveInput, Check aborts when a promise breaks, and
 * EngineStep runs one engine call that is allowed to refuse.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/base/VornixsExceptions.h"
#include "engine/io/FileErrors.h"
#include "engine/locking/cGenerationMark.h"
#include "platform/ipc/named_object.h"
#include "platform/root.h"
#include "platform/ui_hooks.h"

namespace qelfuzz {

namespace {
std::string g_folder;

// The work folder and the machine-wide objects (lock table, mutex) of the
// process's own platform root.
void RemoveFolder() {
  std::error_code ec;
  std::string space = platform::MachineNamespace();
  // Objects are matched by this process's namespace prefix, so objects in other namespaces stay.
  if (!space.empty())
    for (const auto& entry : std::filesystem::directory_iterator(platform::MachineObjectFolder(), ec))
      if (entry.path().filename().string().rfind(space + "_", 0) == 0) std::filesystem::remove(entry.path(), ec);
  if (g_folder.empty()) return;
  // Each file goes through RemoveInput so that its generation mark goes with it.
  for (const auto& entry : std::filesystem::directory_iterator(g_folder, ec)) RemoveInput(entry.path().string());
  std::filesystem::remove_all(g_folder, ec);
}
}  // namespace

void Setup() {
  // Later calls do nothing, so the folder, the root and the exit handler exist once per process.
  if (!g_folder.empty()) return;
  std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/qelfuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("qelfuzz: mkdtemp");
    std::abort();
  }
  g_folder = pattern;
  std::filesystem::create_directories(g_folder + "/root");
  // The final 1 overwrites any root already set in the environment.
  setenv("QEL_PLATFORM_ROOT", (g_folder + "/root").c_str(), 1);
  std::atexit(RemoveFolder);
  SetEngineSilent(true);
  // Each message box answers at once with its default, so no engine dialog waits.
  platform::SetMessageBoxHandler([](const std::u16string&, const std::u16string&, uint32_t flags) {
    return platform::DefaultMessageBoxAnswer(flags);
  });
  engine_log::cScriboLoggers::Instance().Bind(engine_log::LogLibraryEntryPoints());
}

const std::string& WorkFolder() { return g_folder; }

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = g_folder + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  // A failed write aborts, since the target would otherwise run on a different input.
  Check(static_cast<bool>(out), "cannot write the input file");
  return path;
}

void RemoveInput(const std::string& path) {
  platform::MachineObjectScope scope;
  std::error_code ec;
  if (platform::SharedFileObjectScope(path, &scope))
    std::filesystem::remove("/dev/shm" + cGenerationMark::ObjectName(scope), ec);
  std::filesystem::remove(path, ec);
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "qelfuzz: %s\n", what);
  std::abort();
}

void EngineStep(int32_t task, const std::function<void()>& body) {
  try {
    body();
  } catch (const EVornixs&) {
  }
  TakeWorkError(task);
}

}  // namespace qelfuzz
