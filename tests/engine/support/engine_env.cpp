/*
 * Records what the engine shows and logs during a test and cleans up the machine-wide objects that
 * tests leave behind. EngineEnv sends message boxes and log lines into process-wide lists, which
 * Reported and Logged search. Its destructor unbinds both, frees the process's lock object and
 * removes the objects of the platform namespace and of every file under the test folder. The free
 * functions find object names through SharedFileObjectScope, and LockTableHandles shows which lock
 * table objects this process still has open or mapped.
 */
#include "tests/engine/support/engine_env.h"

#include <filesystem>
#include <fstream>

#include "core/text/codec.h"
#include "engine/base/EngineLog.h"
#include "engine/base/EngineMessages.h"
#include "engine/index/IdxFile.h"
#include "engine/locking/cGenerationMark.h"
#include "platform/ipc/named_object.h"
#include "platform/root.h"
#include "platform/ui_hooks.h"

namespace enginetest {

namespace {

// The handlers below capture nothing and write here, so all EngineEnv instances share these lists;
// each new EngineEnv clears them.
std::vector<Box> g_boxes;
std::vector<LogLine> g_log;

void Record(const char* level, const char* category, const char* message) {
  g_log.push_back(LogLine{level, category, message});
}

engine_log::LogLibraryEntryPoints Recorder() {
  engine_log::LogLibraryEntryPoints e;
  e.LogFatal = [](const char* c, const char* m) { Record("fatal", c, m); };
  e.LogError = [](const char* c, const char* m) { Record("error", c, m); };
  e.LogWarn = [](const char* c, const char* m) { Record("warn", c, m); };
  e.LogInfo = [](const char* c, const char* m) { Record("info", c, m); };
  e.LogDebug = [](const char* c, const char* m) { Record("debug", c, m); };
  // The error number follows the message after a blank, e.g. "open failed 5".
  e.LogWin32ErrNo = [](const char* c, const char* m, int32_t n) { Record("win32", c, (std::string(m) + " " + std::to_string(n)).c_str()); };
  return e;
}

}  // namespace

EngineEnv::EngineEnv() {
  g_boxes.clear();
  g_log.clear();
  SetEngineSilent(false);
  platform::SetMessageBoxHandler([](const std::u16string& text, const std::u16string& caption, uint32_t flags) {
    g_boxes.push_back(Box{UnicodeToUtf8(text), UnicodeToUtf8(caption)});
    // Each box gets the platform's default answer for its flags, so the engine carries on without
    // anyone pressing a button.
    return platform::DefaultMessageBoxAnswer(flags);
  });
  engine_log::cScriboLoggers::Instance().Bind(Recorder());
  std::filesystem::create_directory(root_.objects_folder());
}

void EngineEnv::UseFallBackFolder() {
  // The lock object is freed first, so that the process holds nothing from the folder that is
  // removed next.
  FreeLockObject();
  std::error_code ec;
  std::filesystem::remove_all(root_.objects_folder(), ec);
}

EngineEnv::~EngineEnv() {
  // Binding empty entry points stops the recorder before the lists can outlive the test.
  engine_log::cScriboLoggers::Instance().Bind(engine_log::LogLibraryEntryPoints());
  platform::SetMessageBoxHandler(nullptr);
  // The process's lock table belongs to this root: the next test's peers
  // meet the table of their own root, so this process must open that one.
  FreeLockObject();
  RemoveMachineObjects();
  RemoveMachineObjectsOfFiles(dir_.path());
}

const std::vector<Box>& EngineEnv::boxes() const { return g_boxes; }
const std::vector<LogLine>& EngineEnv::log() const { return g_log; }

void EngineEnv::Clear() {
  g_boxes.clear();
  g_log.clear();
}

bool EngineEnv::Reported(const std::string& text) const {
  for (const Box& b : g_boxes)
    if (b.text.find(text) != std::string::npos || b.caption.find(text) != std::string::npos) return true;
  // A text that is neither in a box's text nor in its caption still counts when a fatal log line
  // holds it.
  return Logged("fatal", text);
}

bool EngineEnv::Logged(const std::string& level, const std::string& text) const {
  for (const LogLine& l : g_log)
    if (l.level == level && Utf8ToAnsi(text).empty() == false && l.message.find(Utf8ToAnsi(text)) != std::string::npos)
      return true;
  return false;
}

namespace {

void RemoveMachineObjectsIn(const std::string& space) {
  // An empty namespace returns before anything is removed.
  if (space.empty()) return;  // never touch the default objects
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(platform::MachineObjectFolder(), ec)) {
    std::string name = entry.path().filename().string();
    // Only names that begin with the namespace and an underscore go, e.g. space "ab" removes
    // "ab_Mut_x" but not "abc_Mut_x".
    if (name.rfind(space + "_", 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace

void RemoveMachineObjects() { RemoveMachineObjectsIn(platform::MachineNamespace()); }

void RemoveMachineObjectsOfFiles(const std::string& folder) {
  std::error_code ec;
  // The walk stops at the first error; files without a shared object scope are passed over.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    platform::MachineObjectScope scope;
    // Each file's namespace is cleared once per file, so files that share one namespace clear it
    // more than once, which does no harm.
    if (platform::SharedFileObjectScope(it->path().string(), &scope)) RemoveMachineObjectsIn(scope.name_space);
  }
}

void RemoveFileAndItsObjects(const std::string& path) {
  platform::MachineObjectScope scope;
  if (platform::SharedFileObjectScope(path, &scope)) RemoveMachineObjectsIn(scope.name_space);
  // A failure to remove the file is ignored.
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

std::string GenerationMarkPath(const std::string& index_path) {
  platform::MachineObjectScope scope;
  // Each of these path functions returns an empty string when the file has no shared object scope.
  if (!platform::SharedFileObjectScope(index_path, &scope)) return "";
  return platform::MachineObjectFolder() + cGenerationMark::ObjectName(scope);
}

std::string LockTablePath(const std::string& lock_file) {
  platform::MachineObjectScope scope;
  if (!platform::SharedFileObjectScope(lock_file, &scope)) return "";
  return platform::MachineObjectFolder() + platform::MachineObjectName("QELMap_QELVornixsLock", scope);
}

std::vector<std::string> LockTableHandles() {
  // The object names in any namespace (the platform root's, or that of the
  // lock file of the process's tasks): the shared memory, the mutex file and
  // the mark file all carry one of them.
  const std::string names[] = {"_QELMap_QELVornixsLock", "_Mut_QELVornixsLock", "/QELMap_QELVornixsLock",
                               "/Mut_QELVornixsLock"};
  // A match anywhere in the text counts, whether it is a link target or a line of the map list.
  auto ours = [&](const std::string& text) {
    for (const std::string& name : names)
      if (text.find(name) != std::string::npos) return true;
    return false;
  };
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_error;
    const std::string target = std::filesystem::read_symlink(entry.path(), link_error).string();
    // Open descriptors are prefixed "fd " so that they can be told apart from the mapped regions
    // in a failure message.
    if (!link_error && ours(target)) found.push_back("fd " + target);
  }
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (ours(line)) found.push_back(line);
  return found;
}

// QEL_TEST_HELPER_DIR is set when the tests are built; the name is appended without any check that
// the program exists.
std::string Helper(const std::string& name) { return std::string(QEL_TEST_HELPER_DIR) + "/" + name; }

}  // namespace enginetest
