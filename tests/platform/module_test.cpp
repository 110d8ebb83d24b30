#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/module.h"
#include "platform/path.h"
#include "platform/win/win_error.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/temp_dir.h"

namespace {

TEST(ModuleNames, WindowsNamesMapToPlatformFileNames) {
  struct Case {
    const char* windows;
    const char* platform;
  };
  const Case cases[] = {
      {"VORNIX32.DLL", "libVORNIX32.so"},   {"vornix32.dll", "libVORNIX32.so"},
      {"VORNIX32MT.DLL", "libVORNIX32MT.so"}, {"Vornix32.dll", "libVORNIX32.so"},
      {"QELLogDLL.dll", "libQELLogDLL.so"}, {"QELLOGDLL.DLL", "libQELLogDLL.so"},
      {"Tarnwick.dll", "libTarnwick.so"},   {"Mendra32.dll", "libMendra32.so"},
      {"MENU.EXE", "menu"},                 {"Menu.exe", "menu"},
      {"TOLVANE.EXE", "Tolvane"},           {"Setup.Dll", "libSetup.so"},
      {"ROSTA32.EXE", "ROSTA32"},           {"readme.txt", "readme.txt"},
      {"libVORNIX32.so", "libVORNIX32.so"}, {".DLL", ".DLL"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::MapModuleName(c.windows), c.platform) << c.windows;
  EXPECT_EQ(platform::MapModulePath("C:\\DORNAKE\\BRELLOCK\\VORNIX32.DLL"), "C:\\DORNAKE\\BRELLOCK\\libVORNIX32.so");
  EXPECT_EQ(platform::MapModulePath("/opt/qel/TOLVANE.EXE"), "/opt/qel/Tolvane");
  EXPECT_EQ(platform::MapModulePath("MENU.EXE"), "menu");
}

class ModuleLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dir_.file("libQELTESTMOD.so");
    qeltest::WriteFileBytes(library_, qeltest::ReadFileBytes(QEL_TEST_MODULE_FILE));
    ASSERT_EQ(chmod(library_.c_str(), 0755), 0);
  }
  qeltest::TempDir dir_;
  std::string library_;
};

TEST_F(ModuleLoad, LoadsByWindowsNameAndResolvesSymbols) {
  platform::ModuleHandle module = platform::LoadModule(dir_.path() + "/QELTESTMOD.DLL");
  ASSERT_NE(module, nullptr) << platform::GetLastError();
  using AddFn = int (*)(int, int);
  auto add = reinterpret_cast<AddFn>(platform::GetModuleSymbol(module, "QelTestAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);
  EXPECT_EQ(platform::GetModuleSymbol(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorProcNotFound);
  EXPECT_EQ(platform::ModuleFileName(module), library_);

  // Loading the same file again gives the same handle; the library knows
  // itself by an address inside it.
  platform::ModuleHandle again = platform::LoadModule(library_);
  EXPECT_EQ(again, module);
  EXPECT_EQ(platform::ModuleHandleOfAddress(reinterpret_cast<const void*>(add)), module);
  EXPECT_NE(platform::ModuleHandleOfAddress(reinterpret_cast<const void*>(&platform::LoadModule)), module);
  // Its load address holds its code, and differs from the program's.
  const uintptr_t base = platform::ModuleLoadAddress(reinterpret_cast<const void*>(add));
  ASSERT_NE(base, 0u);
  EXPECT_LE(base, reinterpret_cast<uintptr_t>(add));
  EXPECT_EQ(platform::ModuleLoadAddress(platform::GetModuleSymbol(module, "QelTestName")), base);
  const uintptr_t program = platform::ModuleLoadAddress(reinterpret_cast<const void*>(&platform::LoadModule));
  ASSERT_NE(program, 0u);
  EXPECT_NE(program, base);
  EXPECT_EQ(platform::ModuleLoadAddress(nullptr), 0u);
  EXPECT_TRUE(platform::FreeModule(again));
  EXPECT_TRUE(platform::FreeModule(module));
}

// A library loaded a second time (one more use) and then used once less
// stays itself; a different library loaded afterwards is that library, not
// the one loaded before (whatever descriptor it is opened on).
TEST_F(ModuleLoad, AnotherLibraryLoadedAfterASecondLoadIsItself) {
  const std::string other = dir_.file("other/libQELTESTMOD.so");
  std::filesystem::create_directory(dir_.file("other"));
  qeltest::WriteFileBytes(other, qeltest::ReadFileBytes(QEL_TEST_MODULE_FILE));
  ASSERT_EQ(chmod(other.c_str(), 0755), 0);
  platform::ModuleHandle first = platform::LoadModule(library_);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(platform::LoadModule(library_), first);
  EXPECT_TRUE(platform::FreeModule(first));
  platform::ModuleHandle second = platform::LoadModule(other);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(platform::ModuleFileName(second), other);
  EXPECT_TRUE(platform::FreeModule(second));
  EXPECT_TRUE(platform::FreeModule(first));
  // Unloaded, a library is loaded anew from its file.
  first = platform::LoadModule(library_);
  EXPECT_EQ(platform::ModuleFileName(first), library_);
  EXPECT_TRUE(platform::FreeModule(first));
}

TEST_F(ModuleLoad, WindowsPathsResolveThroughTheDriveTable) {
  qeltest::ScopedPlatformRoot root;
  ASSERT_TRUE(platform::SetDriveMapping("C", dir_.path()));
  platform::ModuleHandle module = platform::LoadModule("C:\\qeltestmod.dll");
  ASSERT_NE(module, nullptr) << platform::GetLastError();
  EXPECT_EQ(platform::ModuleFileName(module), library_);
  EXPECT_TRUE(platform::FreeModule(module));
  EXPECT_EQ(platform::LoadModule("Q:\\QELTESTMOD.DLL"), nullptr);
  EXPECT_EQ(platform::GetLastError(), 15u);
}

TEST_F(ModuleLoad, RefusesRelativeMissingWritableAndNonLibraryFiles) {
  struct Case {
    std::string path;
    uint32_t error;
  };
  const std::string writable = dir_.file("libWRITABLE.so");
  qeltest::WriteFileBytes(writable, qeltest::ReadFileBytes(library_));
  ASSERT_EQ(chmod(writable.c_str(), 0757), 0);
  const std::string group_writable = dir_.file("libGROUPW.so");
  qeltest::WriteFileBytes(group_writable, qeltest::ReadFileBytes(library_));
  ASSERT_EQ(chmod(group_writable.c_str(), 0775), 0);
  const std::string text = dir_.file("libTEXT.so");
  qeltest::WriteFileBytes(text, "not a library");
  ASSERT_EQ(chmod(text.c_str(), 0644), 0);

  const Case cases[] = {
      {"QELTESTMOD.DLL", platform::kErrorInvalidParameter},             // bare name: no search path
      {"./libQELTESTMOD.so", platform::kErrorInvalidParameter},         // relative: no working folder
      {dir_.file("MISSING.DLL"), platform::kErrorModNotFound},
      {dir_.path(), platform::kErrorModNotFound},                       // a folder
      {dir_.file("WRITABLE.DLL"), platform::kErrorAccessDenied},
      {dir_.file("GROUPW.DLL"), platform::kErrorAccessDenied},
      {dir_.file("TEXT.DLL"), platform::kErrorBadExeFormat},
  };
  for (const Case& c : cases) {
    platform::SetLastError(0);
    EXPECT_EQ(platform::LoadModule(c.path), nullptr) << c.path;
    EXPECT_EQ(platform::GetLastError(), c.error) << c.path;
  }
}

// Engine code is loaded only when nobody but root and the user can change
// it: the file and every folder up to "/".
TEST_F(ModuleLoad, RefusesAFileOrFolderThatOthersCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files and folders to another user";
  constexpr uid_t kOther = 41001;
  // A copy of the library in a folder of the given rights and owner.
  auto place = [&](const std::string& folder, mode_t mode, uid_t owner) {
    std::filesystem::create_directories(folder);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    EXPECT_EQ(::chown(folder.c_str(), owner, 0), 0);
    const std::string file = folder + "/libQELTESTMOD.so";
    qeltest::WriteFileBytes(file, qeltest::ReadFileBytes(library_));
    EXPECT_EQ(::chmod(file.c_str(), 0755), 0);
    return file;
  };
  struct Case {
    const char* what;
    std::string file;
    bool loads;
  };
  const std::string other_owned = place(dir_.file("own"), 0755, 0);
  ASSERT_EQ(::chown(other_owned.c_str(), kOther, kOther), 0);
  const std::string nested = dir_.file("open") + "/inner";
  place(nested, 0755, 0);
  ASSERT_EQ(::chmod(dir_.file("open").c_str(), 0777), 0);
  const Case cases[] = {
      {"a file another user owns", other_owned, false},
      {"a folder everybody may write", place(dir_.file("world"), 0777, 0), false},
      {"a folder above that everybody may write", nested + "/libQELTESTMOD.so", false},
      {"a folder another user owns", place(dir_.file("theirs"), 0755, kOther), false},
      {"a sticky folder everybody may write, owned by root", place(dir_.file("sticky"), 01777, 0), true},
      {"a folder the group may write", place(dir_.file("group"), 0775, 0), true},
  };
  for (const Case& c : cases) {
    platform::SetLastError(0);
    platform::ModuleHandle module = platform::LoadModule(c.file);
    if (c.loads) {
      EXPECT_NE(module, nullptr) << c.what << ": " << platform::GetLastError();
      if (module != nullptr) {
        EXPECT_EQ(platform::ModuleFileName(module), c.file) << c.what;
        EXPECT_TRUE(platform::FreeModule(module));
      }
    } else {
      EXPECT_EQ(module, nullptr) << c.what;
      EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied) << c.what;
    }
  }
  // A link in a folder everybody may write to a library in a safe one: what
  // is loaded is the file the link led to when it was opened, checked as it
  // is (its own folders).
  const std::string link = dir_.file("world") + "/libLINKED.so";
  std::filesystem::create_symlink(library_, link);
  platform::ModuleHandle module = platform::LoadModule(link);
  ASSERT_NE(module, nullptr) << platform::GetLastError();
  EXPECT_EQ(platform::ModuleFileName(module), library_);
  EXPECT_TRUE(platform::FreeModule(module));
}

// A library that loaded and freed a library the program holds as well (which
// so stays loaded) keeps that library's descriptor open, the name it was
// loaded under; unloaded itself, it leaves no memory of that behind. The
// helper program is watched by the sanitizer it was built with, else by
// valgrind.
TEST_F(ModuleLoad, ALibraryThatFreedALibraryStillLoadedLeavesNoMemoryAtItsUnload) {
  const std::string user = dir_.file("libQELTESTUSER.so");
  qeltest::WriteFileBytes(user, qeltest::ReadFileBytes(QEL_TEST_MODULE_USER_FILE));
  ASSERT_EQ(chmod(user.c_str(), 0755), 0);
  const std::string command = qeltest::MemoryCheckedCommand(
      std::string(QEL_TEST_HELPER_DIR) + "/module_unload_host " + library_ + " " + user, true);
  if (command.empty()) GTEST_SKIP() << "neither AddressSanitizer nor valgrind to watch the helper";
  const qeltest::ShellOutcome outcome = qeltest::RunShell(command);
  EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "loaded and freed 1\n");
}

}  // namespace
