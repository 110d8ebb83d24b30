// The program Tolvane run whole: it unpacks the package and restarts the
// menu the package brought (a stub that records how it was started).
#include <gtest/gtest.h>
#include <sys/stat.h>


#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/update_journal.h"
#include "tests/testsupport/arg_record.h"
#include "tests/testsupport/run_quiet.h"
#include "tests/testsupport/scoped_environment.h"
#include "tests/testsupport/temp_dir.h"
#include "tests/testsupport/x_display.h"
#include "tests/testsupport/zip_fixture.h"

namespace {

using qeltest::ReadFileBytes;
using qeltest::WriteFileBytes;

const std::string kTolvane = std::string(QEL_BUILD_DIR) + "/program/Tolvane";
const std::string kStubMenu = std::string(QEL_BUILD_DIR) + "/tests/platform/arg_recorder";

class TolvaneProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ForceDirectories(dest_));
    platform::SetEnvironmentVariable("QEL_RECORD_FILE", &record_);
  }
  void TearDown() override {
    platform::SetEnvironmentVariable("QEL_RECORD_FILE", nullptr);
  }

  // Runs Tolvane to its end, its stderr (the headless boxes) in stderr_;
  // answers its exit code.
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kTolvane};
    argv.insert(argv.end(), args.begin(), args.end());
    return qeltest::RunWithStderr(argv, stderr_);
  }

  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::string dest_ = dir_.file("QEL Menu");
  std::string zip_ = dir_.file("menu-update.zip");
  std::string record_ = dir_.file("record");
  std::string stderr_ = dir_.file("stderr");
};

// "--help" and "-h" print the command line Tolvane reads and end with 0
// before anything else: no usage box, no wait, and no menu started.
TEST_F(TolvaneProgramTest, HelpPrintsTheParametersAndDoesNothingElse) {
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(::chmod((dest_ + "/menu").c_str(), 0755), 0);
  for (const char* help : {"--help", "-h"}) {
    const qeltest::ShellOutcome run =
        qeltest::RunShell("'" + kTolvane + "' runas " + help + " 'destDir=" + dest_ + "'");
    const std::string& text = run.output;
    EXPECT_EQ(run.exit_code, 0) << help << ": " << text;
    for (const char* parameter : {"Usage: Tolvane [runas] zipFile=<package> destDir=<menu folder> "
                                  "[embedded=<parameters>]",
                                  "zipFile=<package>", "destDir=<menu folder>", "embedded=<parameters>"})
      EXPECT_NE(text.find(parameter), std::string::npos) << parameter << " in " << text;
    EXPECT_EQ(text.find("Tolvane.exe runas <zipFileName>"), std::string::npos) << "no usage box: " << text;
  }
  EXPECT_FALSE(qeltest::FileAppearsWithin(record_, 300)) << "the menu was not started";
}

TEST_F(TolvaneProgramTest, UnpacksDeletesThePackageAndRestartsTheNewMenuWithItsParameters) {
  WriteFileBytes(dest_ + "/menu", "old menu");
  ASSERT_TRUE(qeltest::WriteZip(zip_, {{"MENU.EXE", ""}, {"menu", ReadFileBytes(kStubMenu)}, {"NEWS/", ""}}));
  // The package's first item names the program by its Windows name: it is a
  // file of its own beside "menu" on this platform; the second is the menu.
  EXPECT_EQ(Run({"runas", "zipFile=" + zip_, "destDir=" + dest_,
                 "embedded=G:\\ vorschlagCheckFileName=\"a b.txt\" doUpdate=1"}),
            0);
  EXPECT_EQ(qeltest::AwaitArgRecord(record_),
            (std::vector<std::string>{dest_, "G:\\", "vorschlagCheckFileName=a b.txt", "doUpdate=0"}));
  platform::FileAttributes a;
  EXPECT_FALSE(platform::GetFileAttributes(zip_, &a));
  EXPECT_TRUE(platform::GetFileAttributes(dest_ + "/NEWS", &a) && a.is_directory);
  EXPECT_EQ(ReadFileBytes(stderr_), "");
}

TEST_F(TolvaneProgramTest, WithoutAPackageItShowsItsUsageAndStartsTheMenuAllTheSame) {
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(chmod((dest_ + "/menu").c_str(), 0755), 0);
  WriteFileBytes(zip_, "kept");
  EXPECT_EQ(Run({"runas", "destDir=" + dest_}), 0);
  EXPECT_EQ(qeltest::AwaitArgRecord(record_), (std::vector<std::string>{dest_, "doUpdate=0"}));
  EXPECT_EQ(ReadFileBytes(zip_), "kept");
  EXPECT_NE(ReadFileBytes(stderr_).find("Tolvane.exe runas <zipFileName> <pathToBrellock>"), std::string::npos);
}

TEST_F(TolvaneProgramTest, ADamagedPackageReplacesNothingAndTheOldMenuStarts) {
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(chmod((dest_ + "/menu").c_str(), 0755), 0);
  ASSERT_TRUE(qeltest::WriteZipStored(zip_, {{"menu", "broken DAMAGEME menu"}}));
  ASSERT_TRUE(qeltest::DamageFileBytes(zip_, "DAMAGEME"));
  EXPECT_EQ(Run({"runas", "zipFile=" + zip_, "destDir=" + dest_}), 0);
  EXPECT_EQ(qeltest::AwaitArgRecord(record_), (std::vector<std::string>{dest_, "doUpdate=0"}));
  EXPECT_EQ(ReadFileBytes(dest_ + "/menu"), ReadFileBytes(kStubMenu));
  EXPECT_NE(ReadFileBytes(stderr_).find("Cannot open zipFileName " + zip_), std::string::npos);
}

// Where no display answers (none named, or one nobody serves) the boxes go
// to stderr, each once as "Tolvane: <caption>: <text>" with native paths,
// and Tolvane ends as always: with 0, the menu restarted.
TEST_F(TolvaneProgramTest, WithoutADisplayThatAnswersItsBoxesGoToStderrOnce) {
  ASSERT_TRUE(platform::SetDriveMapping("C", dir_.path()));
  WriteFileBytes(dest_ + "/menu", ReadFileBytes(kStubMenu));
  ASSERT_EQ(chmod((dest_ + "/menu").c_str(), 0755), 0);
  const std::string displays[] = {"", qeltest::UnservedDisplay()};
  for (const std::string& display : displays) {
    SCOPED_TRACE("DISPLAY=" + display);
    ASSERT_TRUE(qeltest::WriteZip(zip_, {{"..\\x.exe", "evil"}, {"ok.txt", "fine"}}));
    qeltest::ScopedEnvironment noPlatform("QT_QPA_PLATFORM", nullptr), noWayland("WAYLAND_DISPLAY", nullptr),
        x("DISPLAY", display.empty() ? nullptr : &display);
    // The menu names both paths the Windows way.
    EXPECT_EQ(Run({"runas", "zipFile=C:\\menu-update.zip", "destDir=C:\\QEL Menu"}), 0);
    EXPECT_EQ(qeltest::AwaitArgRecord(record_), (std::vector<std::string>{dest_, "doUpdate=0"}));
    EXPECT_EQ(ReadFileBytes(stderr_), "Tolvane: " + zip_ + ": Cannot extract file 0 to " + dest_ + "/../x.exe\n");
    EXPECT_EQ(ReadFileBytes(dest_ + "/ok.txt"), "fine");
    platform::DeleteFile(record_);
  }
}

}  // namespace

// Tolvane killed during an update (a test hook stops it after its n-th rename
// or staged item; the test then kills it with SIGKILL), and the next start
// that finishes or undoes that update.
class TolvaneKilledTest : public TolvaneProgramTest {
 protected:
  using Outcome = platform::InterruptedUpdate::Outcome;
  static constexpr int kItems = 5;
  std::string Name(int i) { return i == 0 ? "menu" : "lib" + std::to_string(i) + ".so"; }

  // An installation of old files and a package of new ones in "TMPUpdate".
  void Prepare() {
    std::filesystem::remove_all(dest_);
    ASSERT_TRUE(platform::ForceDirectories(dest_ + "/TMPUpdate"));
    std::vector<qeltest::ZipFixtureItem> items;
    // The libraries first, the menu last.
    for (int j = 1; j <= kItems; ++j) {
      const int i = j % kItems;
      WriteFileBytes(dest_ + "/" + Name(i), "old " + Name(i));
      items.push_back({Name(i), "new " + Name(i)});
    }
    ASSERT_TRUE(qeltest::WriteZip(package_, items));
  }

  // Runs Tolvane until the hook stops it (its process in *process).
  void RunUntilStopped(const std::string& hook, int steps, platform::ProcessId* process) {
    const std::string value = std::to_string(steps);
    platform::SetEnvironmentVariable(hook.c_str(), &value);
    // sh -c: $0 is the stderr file, $1 Tolvane, the rest its arguments.
    std::vector<std::string> shell = {"-c", "f=$0; exec \"$@\" 2>\"$f\"", stderr_, kTolvane, "runas",
                                      "zipFile=" + package_, "destDir=" + dest_};
    ASSERT_TRUE(platform::StartProcess("/bin/sh", shell, "", process));
    platform::SetEnvironmentVariable(hook.c_str(), nullptr);
    int status = 0;
    ASSERT_EQ(::waitpid(*process, &status, WUNTRACED), *process);
    ASSERT_TRUE(WIFSTOPPED(status)) << "Tolvane ended before the hook: " << ReadFileBytes(stderr_);
  }
  void Kill(platform::ProcessId process) {
    int status = 0;
    ::kill(process, SIGKILL);
    ASSERT_EQ(::waitpid(process, &status, 0), process);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  // Runs Tolvane until the hook stops it, then kills it.
  void RunAndKill(const std::string& hook, int steps) {
    platform::ProcessId process = 0;
    ASSERT_NO_FATAL_FAILURE(RunUntilStopped(hook, steps, &process));
    Kill(process);
  }

  // How many of the files are new; the others must be old.
  int NewFiles() {
    int fresh = 0;
    for (int i = 0; i < kItems; ++i) {
      const std::string bytes = ReadFileBytes(dest_ + "/" + Name(i));
      if (bytes == "new " + Name(i)) ++fresh;
      else EXPECT_EQ(bytes, "old " + Name(i));
    }
    return fresh;
  }
  // The names in the folder that `wanted` accepts, in the folder's order.
  template <typename Wanted>
  static std::vector<std::string> NamesIn(const std::string& folder, Wanted wanted) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (wanted(name)) names.push_back(name);
    }
    return names;
  }
  // The names in the folder that are not the installation's own files.
  std::vector<std::string> Leftovers() {
    return NamesIn(dest_, [](const std::string& name) {
      return name != "TMPUpdate" && name.rfind("lib", 0) != 0 && name != "menu";
    });
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  // The names in "TMPUpdate" that begin with ".update.journal.".
  std::vector<std::string> JournalTemporaries() {
    return NamesIn(dest_ + "/TMPUpdate", [](const std::string& name) { return name.rfind(".update.journal.", 0) == 0; });
  }

  // The next start's recovery (of the menu or of Tolvane).
  platform::InterruptedUpdate NextStart() {
    return platform::FinishInterruptedUpdate(dest_ + "/TMPUpdate", dest_, kMaxPackageBytes);
  }

  // The next start finishes the update: every item new, nothing staged
  // left, the journal and the package gone.
  void ExpectTheNextStartCompletesTheUpdate() {
    EXPECT_EQ(NextStart().outcome, Outcome::kFinished);
    EXPECT_EQ(NewFiles(), kItems);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_FALSE(Exists(journal_));
    EXPECT_FALSE(Exists(package_));
  }

  static constexpr int64_t kMaxPackageBytes = int64_t{4096} << 20;
  std::string package_ = dest_ + "/TMPUpdate/MENUUPD.ZIP";
  std::string journal_ = dest_ + "/TMPUpdate/update.journal";
};

TEST_F(TolvaneKilledTest, AnUpdateKilledAfterAnyRenameIsCompletedByTheNextStart) {
  for (int renamed = 1; renamed <= kItems; ++renamed) {
    SCOPED_TRACE(renamed);
    Prepare();
    RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", renamed);
    // Killed: partly new, the staged rest and the journal left.
    EXPECT_EQ(NewFiles(), renamed);
    EXPECT_EQ(Leftovers().size(), static_cast<size_t>(kItems - renamed));
    EXPECT_TRUE(Exists(journal_));
    ExpectTheNextStartCompletesTheUpdate();
  }
}

TEST_F(TolvaneKilledTest, AnUpdateKilledWhileStagingIsUndoneByTheNextStart) {
  Prepare();
  RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_STAGE", 3);
  EXPECT_EQ(NewFiles(), 0);
  EXPECT_EQ(Leftovers().size(), 3u);  // the staged files
  EXPECT_EQ(NextStart().outcome, Outcome::kUndone);
  EXPECT_EQ(NewFiles(), 0);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(Exists(journal_));
  EXPECT_TRUE(Exists(package_));  // kept for the next attempt
}

// Killed with its journal's header written aside (the rename not yet done):
// no journal, nothing replaced, and the temporary stays only while its run
// lives.
TEST_F(TolvaneKilledTest, AJournalHeaderLeftAsideIsRemovedOnceItsRunIsDead) {
  Prepare();
  platform::ProcessId process = 0;
  ASSERT_NO_FATAL_FAILURE(RunUntilStopped("QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_RENAME", 1, &process));
  const std::vector<std::string> aside = JournalTemporaries();
  EXPECT_EQ(aside.size(), 1u);
  EXPECT_FALSE(Exists(journal_));
  EXPECT_EQ(NextStart().outcome, Outcome::kNone);
  EXPECT_EQ(JournalTemporaries(), aside) << "held by a living run";
  Kill(process);
  EXPECT_EQ(NextStart().outcome, Outcome::kNone);  // no journal to finish
  EXPECT_TRUE(JournalTemporaries().empty());
  EXPECT_EQ(NewFiles(), 0);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_TRUE(Exists(package_));
}

// Another start's clean-up that runs between the making of the journal's
// temporary and its hold takes the temporary for a dead run's: the update
// goes on with a temporary of another name.
TEST_F(TolvaneKilledTest, AJournalTemporaryRemovedBeforeItsHoldIsMadeAgain) {
  Prepare();
  platform::ProcessId process = 0;
  ASSERT_NO_FATAL_FAILURE(RunUntilStopped("QEL_TEST_TOLVANE_STOP_BEFORE_JOURNAL_HOLD", 1, &process));
  ASSERT_EQ(JournalTemporaries().size(), 1u);
  EXPECT_EQ(NextStart().outcome, Outcome::kNone);
  ASSERT_TRUE(JournalTemporaries().empty());
  ::kill(process, SIGCONT);
  int status = 0;
  ASSERT_EQ(::waitpid(process, &status, 0), process);
  ASSERT_TRUE(WIFEXITED(status)) << ReadFileBytes(stderr_);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileBytes(stderr_);
  EXPECT_EQ(NewFiles(), kItems);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_TRUE(JournalTemporaries().empty());
  EXPECT_FALSE(Exists(journal_));
  EXPECT_FALSE(Exists(package_));
}

TEST_F(TolvaneKilledTest, TheNextTolvaneCompletesTheEarlierUpdateBeforeItsOwn) {
  Prepare();
  RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", 2);
  ASSERT_EQ(NewFiles(), 2);
  // A second package of the same name brings a newer lib1.so only.
  ASSERT_TRUE(qeltest::WriteZip(package_, {{"lib1.so", "newer lib1.so"}}));
  EXPECT_EQ(Run({"runas", "zipFile=" + package_, "destDir=" + dest_}), 0u);
  EXPECT_EQ(ReadFileBytes(dest_ + "/lib1.so"), "newer lib1.so");
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(ReadFileBytes(dest_ + "/" + Name(i)), "new " + Name(i));
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(Exists(journal_));
  EXPECT_FALSE(Exists(package_));
}

// A running menu holds its program file (read access, read sharing only), so
// the move of the new menu over it cannot be done while it runs.
class MenuHold {
 public:
  explicit MenuHold(const std::string& program)
      : handle_(platform::CreateFile(program, platform::kGenericRead, platform::kFileShareRead,
                                     platform::kOpenExisting, platform::kFileAttributeNormal)) {}
  ~MenuHold() { Release(); }
  bool held() const { return handle_ != platform::kInvalidFileHandle; }
  void Release() {
    if (held()) platform::CloseHandle(handle_);
    handle_ = platform::kInvalidFileHandle;
  }

 private:
  platform::FileHandle handle_;
};

// Tolvane killed after any of its moves while a menu runs: each start while
// it runs moves what it can, keeps the journal, the staged menu and the
// package, and says so; the first start after it ended completes the update.
TEST_F(TolvaneKilledTest, ACommittedUpdateWhoseMoveCannotBeDoneNowStaysForTheNextStart) {
  for (int renamed = 1; renamed < kItems; ++renamed) {  // the menu, last, is not moved yet
    SCOPED_TRACE(renamed);
    Prepare();
    RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", renamed);
    MenuHold menu(dest_ + "/menu");
    ASSERT_TRUE(menu.held());
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      const platform::InterruptedUpdate next = NextStart();
      EXPECT_EQ(next.outcome, Outcome::kPending);
      EXPECT_EQ(next.message, "The update of " + dest_ + " is not complete: " + dest_ +
                                  "/menu cannot be replaced now (in use). Its new files wait beside their targets; "
                                  "the next start completes the update.");
      EXPECT_EQ(NewFiles(), kItems - 1);  // the libraries
      EXPECT_EQ(Leftovers().size(), 1u);  // the staged menu
      EXPECT_TRUE(Exists(journal_));
      EXPECT_TRUE(Exists(package_));
    }
    menu.Release();
    const platform::InterruptedUpdate next = NextStart();
    EXPECT_EQ(next.outcome, Outcome::kFinished);
    EXPECT_EQ(next.message, "");
    EXPECT_EQ(NewFiles(), kItems);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_FALSE(Exists(journal_));
    EXPECT_FALSE(Exists(package_));
  }
}

// Tolvane as that next start while the menu runs: one box says so, and its
// own package (fetched again by the old menu) is neither unpacked nor
// deleted, so the two updates never mix; once the menu has ended, the next
// Tolvane completes the earlier update and unpacks its own.
TEST_F(TolvaneKilledTest, TolvaneKeepsItsPackageWhileAnEarlierUpdateCannotBeCompleted) {
  const std::string offscreen = "offscreen";
  qeltest::ScopedEnvironment headless("QT_QPA_PLATFORM", &offscreen);
  Prepare();
  RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", 3);
  MenuHold menu(dest_ + "/menu");
  ASSERT_TRUE(menu.held());
  EXPECT_EQ(Run({"runas", "zipFile=" + package_, "destDir=" + dest_}), 0);
  const std::string said = "Tolvane: The update of " + dest_ + " is not complete: " + dest_ +
                           "/menu cannot be replaced now (in use). Its new files wait beside their targets; the next "
                           "start completes the update. The package " + package_ + " was not unpacked and stays.\n";
  EXPECT_EQ(ReadFileBytes(stderr_), "Tolvane: Cannot write to menu.exe\n" + said);
  EXPECT_EQ(NewFiles(), kItems - 1);
  EXPECT_EQ(Leftovers().size(), 1u);
  EXPECT_TRUE(Exists(journal_));
  EXPECT_TRUE(Exists(package_));
  menu.Release();
  EXPECT_EQ(Run({"runas", "zipFile=" + package_, "destDir=" + dest_}), 0);
  EXPECT_EQ(ReadFileBytes(stderr_), "");
  EXPECT_EQ(NewFiles(), kItems);
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_FALSE(Exists(journal_));
  EXPECT_FALSE(Exists(package_));
}

// The recovery itself killed after any of its moves: the journal still
// stands, and the start after it completes the update.
TEST_F(TolvaneKilledTest, ARecoveryKilledAfterAnyOfItsMovesIsCompletedByTheNextStart) {
  constexpr int kMovedBefore = 2;
  for (int moved = 1; moved <= kItems - kMovedBefore; ++moved) {
    SCOPED_TRACE(moved);
    Prepare();
    RunAndKill("QEL_TEST_TOLVANE_STOP_AFTER_RENAME", kMovedBefore);
    RunAndKill("QEL_TEST_STOP_AFTER_RECOVERY_RENAME", moved);
    EXPECT_EQ(NewFiles(), kMovedBefore + moved);
    EXPECT_TRUE(Exists(journal_));
    ExpectTheNextStartCompletesTheUpdate();
  }
}

TEST_F(TolvaneProgramTest, ItemsWhoseNamesDifferOnlyInCaseAreOneFile) {
  // The later item replaces the earlier, under the name of the earlier (and
  // in the folder as it exists).
  ASSERT_TRUE(platform::ForceDirectories(dest_ + "/Docs"));
  ASSERT_TRUE(qeltest::WriteZip(zip_, {{"NewDir/Readme.txt", "first"},
                                       {"NEWDIR/README.TXT", "second"},
                                       {"DOCS/Hilfe.txt", "erste"},
                                       {"docs/HILFE.TXT", "zweite"}}));
  EXPECT_EQ(Run({"runas", "zipFile=" + zip_, "destDir=" + dest_}), 0u);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dest_)) {
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(dest_).string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Docs/Hilfe.txt", "NewDir/Readme.txt"}));
  EXPECT_EQ(ReadFileBytes(dest_ + "/NewDir/Readme.txt"), "second");
  EXPECT_EQ(ReadFileBytes(dest_ + "/Docs/Hilfe.txt"), "zweite");
  EXPECT_EQ(ReadFileBytes(stderr_), "");
}
